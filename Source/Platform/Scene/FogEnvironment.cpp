/*
 * Holds the fog settings of a viewer and loads them into GL's fixed-function fog. Numeric settings
 * are checked before they are stored, so a refused value leaves the old one in place and announces
 * nothing. Apply writes all parameters whatever the mode; GL itself reads start and end for linear
 * fog and density for the exponential modes.
 */
#include <driftfield/Platform/Scene/FogEnvironment.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/StateCache.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace driftfield {

namespace {
float Checked(const char *property, float value) {
  // Written as a negated condition around isfinite, so NaN and infinity are refused along with
  // negative numbers; 0 passes.
  if (!(std::isfinite(value) && value >= 0))
    throw EInvalidArgument(std::string("fog ") + property + " must be a finite number of at least 0, not " +
                           std::to_string(value));
  return value;
}
} // namespace

void TGLFogEnvironment::SetFogMode(TFogMode mode) {
  // The mode is checked before it is stored because Apply uses it as an index into its table of GL
  // modes.
  RequireEnumMember("TGLFogEnvironment", "FogMode", mode, {"fmLinear", "fmExp", "fmExp2"});
  mode_ = mode;
  Changed();
}

void TGLFogEnvironment::SetFogColor(const TColorVector &color) {
  color_ = color;
  Changed();
}

void TGLFogEnvironment::SetFogStart(float start) {
  start_ = Checked("FogStart", start);
  Changed();
}

void TGLFogEnvironment::SetFogEnd(float end) {
  end_ = Checked("FogEnd", end);
  Changed();
}

void TGLFogEnvironment::SetFogDensity(float density) {
  density_ = Checked("FogDensity", density);
  Changed();
}

// Setters call this even when the new value equals the old one; without a handler it does nothing.
void TGLFogEnvironment::Changed() const {
  if (OnChange)
    OnChange();
}

void TGLFogEnvironment::Apply(TStateCache &states) const {
  // The order must match TFogMode: fmLinear is 0, fmExp 1 and fmExp2 2. A new mode needs an entry
  // at its own position.
  static constexpr GLint modes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
  glFogi(GL_FOG_MODE, modes[static_cast<int>(mode_)]);
  glFogfv(GL_FOG_COLOR, color_.Data());
  glFogf(GL_FOG_START, start_);
  // GL divides by end - start: an end at the start would leave the fog undefined.
  glFogf(GL_FOG_END, end_ > start_ ? end_ : std::nextafter(start_, std::numeric_limits<float>::max()));
  glFogf(GL_FOG_DENSITY, density_);
  states.Enable(GL_FOG);
}

void PublishFogEnvironment(const std::string &className, const std::string &prefix, TFogEnvironmentOf fog) {
  // The property setters act on the fog, but the form description hands over the component, so
  // each published property goes through this step first.
  auto reach = [fog](TComponent &o) -> TGLFogEnvironment & { return fog(o); };
  PublishEnum<TComponent>(
      className, prefix + ".FogMode", &TGLFogEnvironment::SetFogMode,
      {{"fmLinear", TFogMode::fmLinear}, {"fmExp", TFogMode::fmExp}, {"fmExp2", TFogMode::fmExp2}}, reach);
  PublishSetter<TComponent>(className, prefix + ".FogColor", &TGLFogEnvironment::SetFogColor, reach);
  PublishSetter<TComponent>(className, prefix + ".FogStart", &TGLFogEnvironment::SetFogStart, reach);
  PublishSetter<TComponent>(className, prefix + ".FogEnd", &TGLFogEnvironment::SetFogEnd, reach);
  PublishSetter<TComponent>(className, prefix + ".FogDensity", &TGLFogEnvironment::SetFogDensity, reach);
}

} // namespace driftfield
