#pragma once

#include <driftfield/Platform/Scene/SceneObject.h>

namespace driftfield {

enum class TCameraStyle : std::uint8_t { csPerspective, csOrthogonal };

/// The eye of a viewer: it looks along its absolute Direction with its absolute Up as the
/// view's up. A FocalLength of f gives a horizontal field of view of 2 atan(48 / f) (about 88
/// degrees for 50); the vertical field follows the viewport's aspect. Everything from
/// NearPlane to DepthOfView in front of the eye is drawn; DepthOfView is also the
/// far clipping distance that visibility tests use.
class TGLCamera : public TBaseSceneObject {
public:
  explicit TGLCamera(TComponent *owner) : TBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLCamera"; }

  TCameraStyle CameraStyle() const { return cameraStyle_; }
  void SetCameraStyle(TCameraStyle style);
  float DepthOfView() const { return depthOfView_; }
  void SetDepthOfView(float depth);
  float FocalLength() const { return focalLength_; }
  void SetFocalLength(float focalLength);
  float NearPlane() const { return nearPlane_; }
  void SetNearPlane(float nearPlane);
  /// Half the width of the orthogonal view, in scene units.
  float SceneScale() const { return sceneScale_; }
  void SetSceneScale(float scale);

  /// Half width and half height of the view at unit distance (perspective) or in scene units
  /// (orthogonal), for a viewport of width x height pixels.
  void ViewExtents(int width, int height, float &halfWidth, float &halfHeight) const;
  /// Loads the projection of this camera for the viewport and the view transform on the
  /// modelview matrix, and fills the camera and clipping fields of rci.
  void Apply(TRenderContextInfo &rci, int width, int height) const;

private:
  TCameraStyle cameraStyle_ = TCameraStyle::csPerspective;
  float depthOfView_ = 100;
  float focalLength_ = 50;
  float nearPlane_ = 0.05f;
  float sceneScale_ = 10;
};

/// Enters TGLCamera in the component registry and publishes its properties to the form
/// description.
void PublishCamera();

} // namespace driftfield
