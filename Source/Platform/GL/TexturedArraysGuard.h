#pragma once

/// \file
/// Positions and texture coordinates declared as client arrays for a scope, and taken back when
/// it ends, also when drawing raises, so that no array stays declared over storage that moves.

#include <driftfield/Platform/GL/TexCoordRouting.h>

namespace driftfield {

class TTexturedArraysGuard {
public:
  /// Enables the position array (three floats a vertex) and the texture-coordinate array (two
  /// floats a vertex) on every unit the routing offers, with colours and normals off.
  TTexturedArraysGuard(TTexCoordRouting &routing, const void *positions, const void *texCoords);
  /// Disables the position and texture-coordinate arrays on every unit the routing offers.
  ~TTexturedArraysGuard();
  /// Points the arrays at other storage (a buffer that grew and moved); nothing reaches GL
  /// when they point there already.
  void PointAt(const void *positions, const void *texCoords);
  TTexturedArraysGuard(const TTexturedArraysGuard &) = delete;
  TTexturedArraysGuard &operator=(const TTexturedArraysGuard &) = delete;

private:
  TTexCoordRouting &routing_;
  const void *positions_;
  const void *texCoords_;
};

} // namespace driftfield
