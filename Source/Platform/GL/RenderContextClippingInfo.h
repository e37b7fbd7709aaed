#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

namespace driftfield {

/// What the camera sees, for visibility tests: the eye, the viewing direction, the viewport
/// radius (half the diagonal of the view at unit distance from the eye), the clipping
/// distances and the six planes of the view volume (normals pointing inwards).
struct TRenderContextClippingInfo {
  TVector Origin{0, 0, 0, 1};
  TVector ClippingDirection{0, 0, -1, 0};
  float ViewPortRadius = 1;
  float NearClippingDistance = 0.1f;
  float FarClippingDistance = 100;
  /// Plane i holds (a, b, c, d): a point p is inside when a p.X + b p.Y + c p.Z + d >= 0.
  TVector FrustumPlanes[6];

  /// The clipping information of a perspective view from eye along direction (unit) with up
  /// (unit, perpendicular to direction), whose half width and half height at unit distance
  /// are halfWidth and halfHeight.
  static TRenderContextClippingInfo Perspective(const TVector &eye, const TVector &direction,
                                                const TVector &up, float halfWidth, float halfHeight,
                                                float nearDistance, float farDistance);
  /// The same for an orthogonal view whose half width and half height are given in scene units.
  static TRenderContextClippingInfo Orthogonal(const TVector &eye, const TVector &direction,
                                               const TVector &up, float halfWidth, float halfHeight,
                                               float nearDistance, float farDistance);

  /// True when the sphere is certainly outside the view volume.
  bool IsVolumeClipped(const TVector &center, float radius) const;
};

} // namespace driftfield
