#pragma once

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/SceneObject.h>

#include <GL/gl.h>

namespace driftfield {

enum class TLightStyle : std::uint8_t { lsSpot, lsOmni, lsParallel };

/// A GL light placed at the object's absolute position. A spot light shines along
/// SpotDirection (in the light's own frame); a SpotCutOff of 180 makes it light every
/// direction. A parallel light shines along SpotDirection from infinitely far.
class TGLLightSource : public TBaseSceneObject {
public:
  explicit TGLLightSource(TComponent *owner) : TBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLLightSource"; }

  TLightStyle LightStyle() const { return lightStyle_; }
  void SetLightStyle(TLightStyle style) {
    RequireEnumMember(ClassName() + " " + Name(), "LightStyle", style, {"lsSpot", "lsOmni", "lsParallel"});
    Change(lightStyle_, style);
  }
  bool Shining() const { return shining_; }
  void SetShining(bool shining) { Change(shining_, shining); }
  const TColorVector &Ambient() const { return ambient_; }
  void SetAmbient(const TColorVector &c) { Change(ambient_, c); }
  const TColorVector &Diffuse() const { return diffuse_; }
  void SetDiffuse(const TColorVector &c) { Change(diffuse_, c); }
  const TColorVector &Specular() const { return specular_; }
  void SetSpecular(const TColorVector &c) { Change(specular_, c); }
  float ConstAttenuation() const { return constAttenuation_; }
  void SetConstAttenuation(float v) { Change(constAttenuation_, v); }
  float LinearAttenuation() const { return linearAttenuation_; }
  void SetLinearAttenuation(float v) { Change(linearAttenuation_, v); }
  float QuadraticAttenuation() const { return quadraticAttenuation_; }
  void SetQuadraticAttenuation(float v) { Change(quadraticAttenuation_, v); }
  /// Degrees from 0 to 90, or 180 for no cone.
  float SpotCutOff() const { return spotCutOff_; }
  void SetSpotCutOff(float degrees);
  float SpotExponent() const { return spotExponent_; }
  void SetSpotExponent(float v) { Change(spotExponent_, v); }
  TCoordinates &SpotDirection() { return spotDirection_; }

  /// Sets up the GL light from this light, in absolute coordinates (the view transform
  /// must be on the modelview matrix).
  void ApplyTo(GLenum light) const;

private:
  template <typename T> void Change(T &field, const T &value) {
    if (field == value)
      return;
    field = value;
    NotifyChange();
  }

  TLightStyle lightStyle_ = TLightStyle::lsSpot;
  bool shining_ = true;
  TColorVector ambient_{0, 0, 0, 1};
  TColorVector diffuse_{1, 1, 1, 1};
  TColorVector specular_{1, 1, 1, 1};
  float constAttenuation_ = 1;
  float linearAttenuation_ = 0;
  float quadraticAttenuation_ = 0;
  float spotCutOff_ = 180;
  float spotExponent_ = 0;
  TCoordinates spotDirection_{{0, 0, -1, 0}};
};

/// Enters TGLLightSource in the component registry and publishes its properties to the form
/// description.
void PublishLightSource();

} // namespace driftfield
