/*
 * Draws six textured quads around the eye as a backdrop. DrawSelf readies the texture handles,
 * strips the translation from the current view, draws the active faces at the far end of the depth
 * range, then restores attributes and matrix. PublishSkyBox lets a form description load a picture
 * into a face, which also enables that face.
 */
#include <driftfield/Platform/Scene/SkyBox.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>

#include <string>

namespace driftfield {

TGLSkyBox::TGLSkyBox(TComponent *owner) : TBaseSceneObject(owner) {
  for (TTexture &face : faces_) {
    // No seams at the cube's edges.
    face.SetTextureWrap(TTextureWrap::twNone);
    face.SetTextureMode(TTextureMode::tmReplace);
    // Attached last, so the two settings above do not already call NotifyChange.
    face.OnChange = [this] { NotifyChange(); };
  }
}

void TGLSkyBox::ReleaseGLResources() {
  for (TTexture &face : faces_)
    face.DestroyHandles();
  TBaseSceneObject::ReleaseGLResources();
}

void TGLSkyBox::DrawSelf(TRenderContextInfo &rci) {
  // Each face's corners for (s, t) = (0, 0), (1, 0), (1, 1), (0, 1), in the order of TSkyBoxFace.
  static const float corners[6][4][3] = {
      {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}, {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
      {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
      {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}};
  static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (TTexture &face : faces_)
    face.PrepareHandle();
  GLfloat view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  // Elements 12 to 14 of the column-major matrix are its translation; at zero, the eye sits at the
  // cube's centre.
  view[12] = view[13] = view[14] = 0;
  glPushMatrix();
  glLoadMatrixf(view);
  // Everything changed here comes back with the attributes: the state cache stays right.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  // The cube's faces lie one unit from the eye, where the near plane could otherwise cut them
  // away.
  glEnable(GL_DEPTH_CLAMP);
  glDepthMask(GL_FALSE);
  glDepthRange(1, 1);
  glColor4f(1, 1, 1, 1);
  TRenderContextInfo plain = rci;
  // Without the cache pointer, the texture calls cannot record there what glPopAttrib then undoes.
  plain.GLStates = nullptr;
  for (int f = 0; f < 6; ++f) {
    if (!faces_[f].IsActive())
      continue;
    faces_[f].Apply(plain);
    glBegin(GL_QUADS);
    for (int c = 0; c < 4; ++c) {
      glTexCoord2fv(st[c]);
      glVertex3fv(corners[f][c]);
    }
    glEnd();
    faces_[f].UnApply(plain);
  }
  glPopAttrib();
  glPopMatrix();
}

void PublishSkyBox() {
  const std::string s = "TGLSkyBox";
  PublishedClasses().Class(s, "TBaseSceneObject");
  RegisterComponentClass<TGLSkyBox>(s);
  // In the order of TSkyBoxFace, since the index f is cast to it below.
  const char *names[6] = {"PositiveX", "NegativeX", "PositiveY", "NegativeY", "PositiveZ", "NegativeZ"};
  for (int f = 0; f < 6; ++f)
    PublishProperty<TGLSkyBox>(s, std::string(names[f]) + ".Image", [f](TGLSkyBox &box, const TFormValue &v) {
      TTexture &face = box.Face(static_cast<TSkyBoxFace>(f));
      face.LoadImageFromBytes(v.AsBytes(), v.BytesSource());
      face.SetDisabled(false);
    });
}

} // namespace driftfield
