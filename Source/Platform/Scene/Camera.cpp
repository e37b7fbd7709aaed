/*
 * Checks a camera's settings and turns them into GL matrices and a render context. The setters
 * refuse bad values, ignore unchanged ones and report the rest through NotifyChange. Apply takes
 * the view's half sizes from ViewExtents, loads the projection and then the view matrix, and hands
 * the same numbers to the context so that clipping agrees with what GL draws. It needs a current
 * GL context.
 */
#include <driftfield/Platform/Scene/Camera.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>
#include <GL/glu.h>

namespace driftfield {

namespace {

// A camera's distances and scales come from a form description or a caller: one that is not
// positive (or not a number) is refused with the property's name.
void RequirePositive(const char *property, float value) {
  // Written as a negation because NaN fails every comparison: "value <= 0" would let it through.
  if (!(value > 0))
    throw EInvalidArgument(std::string(property) + " must be positive");
}

} // namespace

void TGLCamera::SetCameraStyle(TCameraStyle style) {
  RequireEnumMember(ClassName() + " " + Name(), "CameraStyle", style, {"csPerspective", "csOrthogonal"});
  // Setting the current value again returns before NotifyChange, so it causes no needless update;
  // the other setters do likewise.
  if (cameraStyle_ == style)
    return;
  cameraStyle_ = style;
  NotifyChange();
}

void TGLCamera::SetDepthOfView(float depth) {
  RequirePositive("DepthOfView", depth);
  if (depthOfView_ == depth)
    return;
  depthOfView_ = depth;
  NotifyChange();
}

void TGLCamera::SetFocalLength(float focalLength) {
  RequirePositive("FocalLength", focalLength);
  if (focalLength_ == focalLength)
    return;
  focalLength_ = focalLength;
  NotifyChange();
}

void TGLCamera::SetNearPlane(float nearPlane) {
  RequirePositive("NearPlane", nearPlane);
  if (nearPlane_ == nearPlane)
    return;
  nearPlane_ = nearPlane;
  NotifyChange();
}

void TGLCamera::SetSceneScale(float scale) {
  RequirePositive("SceneScale", scale);
  if (sceneScale_ == scale)
    return;
  sceneScale_ = scale;
  NotifyChange();
}

void TGLCamera::ViewExtents(int width, int height, float &halfWidth, float &halfHeight) const {
  // A height of 0 would divide by zero, and a width of 0 gives an aspect of 0 that the last line
  // must not divide by; both fall back to 1.
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  // In perspective this is the half width at distance 1; in orthogonal style it is in scene units
  // at any distance. A focal length of 48 in an 800 by 400 window gives 1 and 0.5, a horizontal
  // view of 90 degrees. The width is fixed first, so a window's shape changes only the height
  // seen.
  halfWidth = cameraStyle_ == TCameraStyle::csPerspective ? 48.0f / focalLength_ : sceneScale_;
  halfHeight = halfWidth / (aspect > 0 ? aspect : 1.0f);
}

void TGLCamera::Apply(TRenderContextInfo &rci, int width, int height) const {
  float halfWidth, halfHeight;
  ViewExtents(width, height, halfWidth, halfHeight);
  // The far plane lies DepthOfView from the eye; a near plane beyond it leaves a thin slab.
  const float farDistance = depthOfView_;
  // With NearPlane 5 and DepthOfView 2, near becomes 0.002, since GL needs the two distances to
  // differ.
  const float nearDistance = nearPlane_ < farDistance ? nearPlane_ : farDistance * 0.001f;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // glFrustum takes its sides at the near plane, so the extents at distance 1 are multiplied by
  // nearDistance. Moving the near plane therefore leaves the angle of view alone.
  if (cameraStyle_ == TCameraStyle::csPerspective)
    glFrustum(-halfWidth * nearDistance, halfWidth * nearDistance, -halfHeight * nearDistance,
              halfHeight * nearDistance, nearDistance, farDistance);
  else
    glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearDistance, farDistance);
  // Without this switch the view matrix below would overwrite the projection.
  glMatrixMode(GL_MODELVIEW);

  const TVector eye = AbsolutePosition(), direction = AbsoluteDirection();
  // The view's up must be perpendicular to the direction for the clipping planes.
  const TAffineVector d = AffineVectorMake(direction);
  // Crossing twice removes the part of up that lies along d: direction (0, 0, -1) with up (0, 1,
  // 1) gives right (1, 0, 0) and up (0, 1, 0). The two inputs must not be parallel, or right is
  // zero.
  const TAffineVector right = VectorNormalize(VectorCrossProduct(d, AffineVectorMake(AbsoluteUp())));
  const TVector up = VectorMake(VectorCrossProduct(right, d));
  // gluLookAt multiplies the current matrix, so that must be the identity first. It takes a point
  // to look at, hence eye plus direction.
  glLoadIdentity();
  gluLookAt(eye.X, eye.Y, eye.Z, eye.X + direction.X, eye.Y + direction.Y, eye.Z + direction.Z, up.X, up.Y,
            up.Z);

  rci.CameraPosition = eye;
  rci.CameraDirection = direction;
  rci.CameraUp = up;
  rci.ViewportWidth = width;
  rci.ViewportHeight = height;
  // Each half size keeps its meaning from ViewExtents: per unit of distance for Perspective, scene
  // units for Orthogonal.
  rci.RcClippingInfo = cameraStyle_ == TCameraStyle::csPerspective
                           ? TRenderContextClippingInfo::Perspective(eye, direction, up, halfWidth,
                                                                     halfHeight, nearDistance, farDistance)
                           : TRenderContextClippingInfo::Orthogonal(eye, direction, up, halfWidth, halfHeight,
                                                                    nearDistance, farDistance);
}

void PublishCamera() {
  const std::string c = "TGLCamera";
  PublishedClasses().Class(c, "TBaseSceneObject");
  RegisterComponentClass<TGLCamera>(c);
  // A style added here must also go into the list in SetCameraStyle, which holds the names
  // separately.
  PublishEnum(c, "CameraStyle", &TGLCamera::SetCameraStyle,
              {{"csPerspective", TCameraStyle::csPerspective}, {"csOrthogonal", TCameraStyle::csOrthogonal}});
  // Publishing setters rather than fields means values given by name pass the same checks and
  // notify as well.
  PublishSetter(c, "DepthOfView", &TGLCamera::SetDepthOfView);
  PublishSetter(c, "FocalLength", &TGLCamera::SetFocalLength);
  PublishSetter(c, "NearPlane", &TGLCamera::SetNearPlane);
  PublishSetter(c, "SceneScale", &TGLCamera::SetSceneScale);
}

} // namespace driftfield
