#pragma once

// Texture-coordinate calls routed to every unit that multitexturing offers for a scope; the
// routing asked for before comes back when the scope ends, also when it raises.

#include <driftfield/Platform/GL/TexCoordRouting.h>

#include <cstdint>

namespace driftfield {

class TRouteToAllUnits {
public:
  explicit TRouteToAllUnits(TTexCoordRouting &routing);
  ~TRouteToAllUnits();
  TRouteToAllUnits(const TRouteToAllUnits &) = delete;
  TRouteToAllUnits &operator=(const TRouteToAllUnits &) = delete;

private:
  TTexCoordRouting &routing_;
  std::uint8_t saved_;
};

} // namespace driftfield
