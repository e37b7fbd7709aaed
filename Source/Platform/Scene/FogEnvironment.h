#pragma once

#include <driftfield/Platform/Math/Color.h>

#include <cstdint>
#include <functional>
#include <string>

namespace driftfield {

class TComponent;
class TStateCache;

/// How fog thickens with the distance d from the eye: linearly from FogStart (none) to FogEnd
/// (all fog), or as 1 - e^(-FogDensity d), or 1 - e^(-(FogDensity d)^2).
enum class TFogMode : std::uint8_t { fmLinear, fmExp, fmExp2 };

/// The fog a viewer draws its scene in: every lit or unlit face, of the terrain, of meshes and
/// of shapes alike, fades into FogColor with its distance.
class TGLFogEnvironment {
public:
  TFogMode FogMode() const { return mode_; }
  void SetFogMode(TFogMode mode);
  const TColorVector &FogColor() const { return color_; }
  void SetFogColor(const TColorVector &color);
  float FogStart() const { return start_; }
  void SetFogStart(float start);
  /// A linear fog whose end does not lie beyond its start is all fog from its start on.
  float FogEnd() const { return end_; }
  void SetFogEnd(float end);
  float FogDensity() const { return density_; }
  void SetFogDensity(float density);

  /// Sets the fog up in GL and turns it on.
  void Apply(TStateCache &states) const;

  /// Called after every change.
  std::function<void()> OnChange;

private:
  void Changed() const;
  TFogMode mode_ = TFogMode::fmLinear;
  TColorVector color_{0.5f, 0.5f, 0.5f, 1};
  float start_ = 10, end_ = 1000, density_ = 0.01f;
};

/// How a published class reaches its fog from the object.
using TFogEnvironmentOf = TGLFogEnvironment &(*)(TComponent &object);
/// Publishes the fog's properties as prefix.FogMode, prefix.FogColor, ... of className.
void PublishFogEnvironment(const std::string &className, const std::string &prefix, TFogEnvironmentOf fog);

} // namespace driftfield
