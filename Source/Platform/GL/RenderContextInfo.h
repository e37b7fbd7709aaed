#pragma once

#include "VectorTypes.h"

class TScene;
class TGLCamera;
class TGLMaterialLibrary;
class TStateCache;
class TTexCoordRouting;

// What the camera sees, for visibility tests: the eye, the viewing direction, the viewport
// radius (half the diagonal of the view at unit distance from the eye), the clipping
// distances and the six planes of the view volume (normals pointing inwards).
struct TRenderContextClippingInfo {
  TVector Origin{0, 0, 0, 1};
  TVector ClippingDirection{0, 0, -1, 0};
  float ViewPortRadius = 1;
  float NearClippingDistance = 0.1f;
  float FarClippingDistance = 100;
  // Plane i holds (a, b, c, d): a point p is inside when a p.X + b p.Y + c p.Z + d >= 0.
  TVector FrustumPlanes[6];

  // The clipping information of a perspective view from eye along direction (unit) with up
  // (unit, perpendicular to direction), whose half width and half height at unit distance
  // are halfWidth and halfHeight.
  static TRenderContextClippingInfo Perspective(const TVector &eye, const TVector &direction,
                                                const TVector &up, float halfWidth, float halfHeight,
                                                float nearDistance, float farDistance);
  // The same for an orthogonal view whose half width and half height are given in scene units.
  static TRenderContextClippingInfo Orthogonal(const TVector &eye, const TVector &direction,
                                               const TVector &up, float halfWidth, float halfHeight,
                                               float nearDistance, float farDistance);

  // True when the sphere is certainly outside the view volume.
  bool IsVolumeClipped(const TVector &center, float radius) const;
};

// Everything an object needs while the viewer draws the scene: the camera, the clipping
// information, the GL state caches and the material context of the pass.
struct TRenderContextInfo {
  TScene *Scene = nullptr;
  TGLCamera *Camera = nullptr;
  TVector CameraPosition{0, 0, 0, 1};
  TVector CameraDirection{0, 0, -1, 0};
  TVector CameraUp{0, 1, 0, 0};
  TRenderContextClippingInfo RcClippingInfo;
  int ViewportWidth = 0;
  int ViewportHeight = 0;

  TStateCache *GLStates = nullptr;
  TTexCoordRouting *TexCoordRouting = nullptr;

  // The library whose materials the face groups of the object being drawn use, or null.
  TGLMaterialLibrary *PassMaterialLibrary = nullptr;
  // The library whose textures serve as lightmaps for the object being drawn, or null.
  TGLMaterialLibrary *PassLightmapLibrary = nullptr;
  // The pass draws no colours: no material of any kind is applied.
  bool WithoutMaterials = false;
  // An enclosing object is compiling its display list: objects emit their commands directly.
  bool CompilingGroupList = false;
  // The viewer culls back faces by default.
  bool FaceCulling = true;

  bool IsOutside(const TVector &center, float radius) const {
    return RcClippingInfo.IsVolumeClipped(center, radius);
  }
};
