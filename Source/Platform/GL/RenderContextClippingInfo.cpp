/*
 * Builds the six planes of a perspective or orthogonal view volume and tests spheres against them.
 * Both builders derive a right vector from direction and up, fill planes 0 to 3 in the order
 * right, left, top, bottom, and share the code for near (4) and far (5). The planes have unit
 * normals, so the sphere test can compare a plane's value directly with a radius.
 */
#include <driftfield/Platform/GL/RenderContextClippingInfo.h>

#include <driftfield/Platform/Math/VectorGeometry.h>

#include <cmath>

namespace driftfield {

namespace {

// The plane through point p with the inward normal n.
TVector PlaneMake(const TAffineVector &n, const TAffineVector &p) {
  // The unit normal turns the plane's value into a distance: n = (0, 0, -2) and p = (0, 0, -1)
  // give (0, 0, -1, -1), so a point at z = -3 yields 2, its depth behind p.
  const TAffineVector u = VectorNormalize(n);
  return {u.X, u.Y, u.Z, -VectorDotProduct(u, p)};
}

void BaseInfo(TRenderContextClippingInfo &info, const TVector &eye, const TVector &direction,
              float nearDistance, float farDistance) {
  info.Origin = eye;
  info.ClippingDirection = direction;
  info.NearClippingDistance = nearDistance;
  info.FarClippingDistance = farDistance;
}

void NearFarPlanes(TRenderContextClippingInfo &info, const TAffineVector &e, const TAffineVector &d) {
  // Reads the distances from info, so BaseInfo must have run first. The far normal is reversed to
  // point back towards the eye.
  info.FrustumPlanes[4] = PlaneMake(d, e + d * info.NearClippingDistance);
  info.FrustumPlanes[5] = PlaneMake(-d, e + d * info.FarClippingDistance);
}

} // namespace

TRenderContextClippingInfo TRenderContextClippingInfo::Perspective(const TVector &eye,
                                                                   const TVector &direction,
                                                                   const TVector &up, float halfWidth,
                                                                   float halfHeight, float nearDistance,
                                                                   float farDistance) {
  TRenderContextClippingInfo info;
  BaseInfo(info, eye, direction, nearDistance, farDistance);
  info.ViewPortRadius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
  const TAffineVector e = AffineVectorMake(eye), d = AffineVectorMake(direction), u = AffineVectorMake(up);
  // Points to the viewer's right: direction (0, 0, -1) and up (0, 1, 0) give (1, 0, 0).
  const TAffineVector r = VectorCrossProduct(d, u);
  // Each side plane passes through the eye; its inward normal is perpendicular to the edge
  // direction of the view pyramid on that side.
  info.FrustumPlanes[0] = PlaneMake(VectorCrossProduct(u, d + r * halfWidth), e);  // right
  // The operands trade places between opposite sides; in the same order, one of the two normals
  // would point outwards.
  info.FrustumPlanes[1] = PlaneMake(VectorCrossProduct(d - r * halfWidth, u), e);  // left
  info.FrustumPlanes[2] = PlaneMake(VectorCrossProduct(d + u * halfHeight, r), e); // top
  info.FrustumPlanes[3] = PlaneMake(VectorCrossProduct(r, d - u * halfHeight), e); // bottom
  NearFarPlanes(info, e, d);
  return info;
}

TRenderContextClippingInfo TRenderContextClippingInfo::Orthogonal(const TVector &eye,
                                                                  const TVector &direction, const TVector &up,
                                                                  float halfWidth, float halfHeight,
                                                                  float nearDistance, float farDistance) {
  TRenderContextClippingInfo info;
  BaseInfo(info, eye, direction, nearDistance, farDistance);
  info.ViewPortRadius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
  const TAffineVector e = AffineVectorMake(eye), d = AffineVectorMake(direction), u = AffineVectorMake(up);
  const TAffineVector r = VectorCrossProduct(d, u);
  // The sides are parallel to the view, so the normals are the axes themselves and each plane is
  // shifted from the eye by its half extent.
  info.FrustumPlanes[0] = PlaneMake(-r, e + r * halfWidth);
  info.FrustumPlanes[1] = PlaneMake(r, e - r * halfWidth);
  info.FrustumPlanes[2] = PlaneMake(-u, e + u * halfHeight);
  info.FrustumPlanes[3] = PlaneMake(u, e - u * halfHeight);
  NearFarPlanes(info, e, d);
  return info;
}

// One plane with the whole sphere behind it is enough to reject. A sphere near a corner can be
// outside and still pass every plane, so false means only that it may be visible. For a
// perspective view from the origin along -z with half width 1, a centre at (3, 0, -1) lies about
// 1.41 beyond the right plane: radius 1 is clipped, radius 2 is not.
bool TRenderContextClippingInfo::IsVolumeClipped(const TVector &center, float radius) const {
  for (const TVector &plane : FrustumPlanes)
    if (plane.X * center.X + plane.Y * center.Y + plane.Z * center.Z + plane.W < -radius)
      return true;
  return false;
}

} // namespace driftfield
