/*
 * Draws a wireframe cube centred on the object's origin, in immediate mode and without lighting or
 * texture. The setters ignore a value equal to the current one and otherwise mark the structure as
 * changed. DrawSelf leaves early unless the cube is being designed or is visible at run time.
 */
#include <driftfield/Platform/Scene/DummyCube.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>

namespace driftfield {

void TGLDummyCube::SetCubeSize(float size) {
  if (cubeSize_ == size)
    return;
  cubeSize_ = size;
  StructureChanged();
}

void TGLDummyCube::SetVisibleAtRunTime(bool visible) {
  if (visibleAtRunTime_ == visible)
    return;
  visibleAtRunTime_ = visible;
  StructureChanged();
}

void TGLDummyCube::SetEdgeColor(const TColorVector &color) {
  if (edgeColor_ == color)
    return;
  edgeColor_ = color;
  StructureChanged();
}

void TGLDummyCube::DrawSelf(TRenderContextInfo &rci) {
  if (!visibleAtRunTime_ && !IsDesigning())
    return;
  // Outlines are drawn unlit in their edge colour; lighting comes back as it was.
  const bool lit = rci.GLStates && rci.GLStates->IsEnabled(GL_LIGHTING);
  if (rci.GLStates) {
    rci.GLStates->Disable(GL_LIGHTING);
    rci.GLStates->Disable(GL_TEXTURE_2D);
  }
  // The cube is centred, so a CubeSize of 1 puts its faces at -0.5 and 0.5.
  const float h = cubeSize_ * 0.5f;
  glColor4fv(edgeColor_.Data());
  glBegin(GL_LINES);
  // The twelve edges: four along each axis.
  for (int axis = 0; axis < 3; ++axis)
    for (int corner = 0; corner < 4; ++corner) {
      float a[3], b[3];
      // u and v are the two axes across the edge, and the bits of corner choose their signs. With
      // axis 0 and corner 1, u is 1 and v is 2, giving the edge from (-h, h, -h) to (h, h, -h).
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      a[axis] = -h;
      b[axis] = h;
      a[u] = b[u] = (corner & 1) ? h : -h;
      a[v] = b[v] = (corner & 2) ? h : -h;
      glVertex3fv(a);
      glVertex3fv(b);
    }
  glEnd();
  // lit can be true only when GLStates is set, so the pointer needs no second test.
  if (lit)
    rci.GLStates->Enable(GL_LIGHTING);
}

void PublishDummyCube() {
  const std::string d = "TGLDummyCube";
  PublishedClasses().Class(d, "TBaseSceneObject");
  RegisterComponentClass<TGLDummyCube>(d);
  PublishSetter(d, "CubeSize", &TGLDummyCube::SetCubeSize);
  PublishSetter(d, "VisibleAtRunTime", &TGLDummyCube::SetVisibleAtRunTime);
  PublishSetter(d, "EdgeColor", &TGLDummyCube::SetEdgeColor);
}

} // namespace driftfield
