#pragma once

#include <driftfield/Platform/GL/RenderContextClippingInfo.h>
#include <driftfield/Platform/Math/VectorTypes.h>

namespace driftfield {

class TGLMaterialLibrary;
class TStateCache;
class TTexCoordRouting;

/// Everything an object needs while the viewer draws the scene: where the camera stands, the
/// clipping information, the GL state caches and the material context of the pass.
struct TRenderContextInfo {
  TVector CameraPosition{0, 0, 0, 1};
  TVector CameraDirection{0, 0, -1, 0};
  TVector CameraUp{0, 1, 0, 0};
  TRenderContextClippingInfo RcClippingInfo;
  int ViewportWidth = 0;
  int ViewportHeight = 0;

  TStateCache *GLStates = nullptr;
  TTexCoordRouting *TexCoordRouting = nullptr;

  /// The library whose materials the face groups of the object being drawn use, or null.
  TGLMaterialLibrary *PassMaterialLibrary = nullptr;
  /// The library whose textures serve as lightmaps for the object being drawn, or null.
  TGLMaterialLibrary *PassLightmapLibrary = nullptr;
  /// The pass draws no colours: no material of any kind is applied.
  bool WithoutMaterials = false;
  /// An enclosing object is compiling its display list: objects emit their commands directly.
  bool CompilingGroupList = false;
  /// The scene draws the objects whose materials blend after the others (see TScene::Render).
  bool DeferBlended = false;
  /// The viewer culls back faces by default.
  bool FaceCulling = true;

  bool IsOutside(const TVector &center, float radius) const {
    return RcClippingInfo.IsVolumeClipped(center, radius);
  }
};

} // namespace driftfield
