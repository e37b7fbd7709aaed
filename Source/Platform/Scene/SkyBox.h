#pragma once

#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Scene/SceneObject.h>

#include <cstdint>

namespace driftfield {

/// The six faces of a sky box, by the axis of its own frame each one lies across.
enum class TSkyBoxFace : std::uint8_t {
  sbPositiveX,
  sbNegativeX,
  sbPositiveY,
  sbNegativeY,
  sbPositiveZ,
  sbNegativeZ
};

/// A sky of six pictures on the faces of a cube around the camera, each seen from inside with
/// its top towards +Y (the top face's towards +Z, the bottom face's towards -Z). Like the sky
/// dome it turns with the camera's direction, never comes nearer, lies behind everything and
/// takes no light and no fog. A face without a picture is left out.
class TGLSkyBox : public TBaseSceneObject {
public:
  explicit TGLSkyBox(TComponent *owner);
  std::string ClassName() const override { return "TGLSkyBox"; }

  /// The face's texture: give it a picture (SetImage, LoadImageFromFile) and enable it.
  TTexture &Face(TSkyBoxFace face) { return faces_[static_cast<int>(face)]; }
  void ReleaseGLResources() override;

protected:
  void DrawSelf(TRenderContextInfo &rci) override;

private:
  TTexture faces_[6];
};

/// Enters TGLSkyBox in the component registry and publishes its faces' pictures (PositiveX.Image,
/// ... NegativeZ.Image: a picture file's bytes) to the form description.
void PublishSkyBox();

} // namespace driftfield
