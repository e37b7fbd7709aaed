#include <driftfield/Platform/Scene/SkyDome.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>

#include <cmath>
#include <numbers>
#include <string>

namespace driftfield {

namespace {

void CheckCount(const char *property, int value, int least) {
  if (value < least || value > 256)
    throw EInvalidArgument(std::string("TGLSkyDome: ") + property + " lies from " + std::to_string(least) +
                           " to 256, not " + std::to_string(value));
}

// The dome's colour at angle theta from the zenith: zenith to horizon over the upper half,
// horizon to ground over the lower.
TColorVector ColourAt(float theta, const TColorVector &zenith, const TColorVector &horizon,
                      const TColorVector &ground) {
  const float half = std::numbers::pi_v<float> / 2;
  const float f = theta < half ? theta / half : (theta - half) / half;
  const TColorVector &a = theta < half ? zenith : horizon, &b = theta < half ? horizon : ground;
  return {a.R + (b.R - a.R) * f, a.G + (b.G - a.G) * f, a.B + (b.B - a.B) * f, 1};
}

} // namespace

void TGLSkyDome::SetZenithColor(const TColorVector &color) {
  zenith_ = color;
  StructureChanged();
}

void TGLSkyDome::SetHorizonColor(const TColorVector &color) {
  horizon_ = color;
  StructureChanged();
}

void TGLSkyDome::SetGroundColor(const TColorVector &color) {
  ground_ = color;
  StructureChanged();
}

void TGLSkyDome::SetSlices(int slices) {
  CheckCount("Slices", slices, 3);
  slices_ = slices;
  StructureChanged();
}

void TGLSkyDome::SetStacks(int stacks) {
  CheckCount("Stacks", stacks, 2);
  stacks_ = stacks;
  StructureChanged();
}

void TGLSkyDome::DrawSelf(TRenderContextInfo &) {
  // The view's turn without its translation: the dome stays centred on the eye.
  GLfloat view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  view[12] = view[13] = view[14] = 0;
  glPushMatrix();
  glLoadMatrixf(view);
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // At the far end of the depth range, written nowhere: only what nothing else covers shows
  // it, whether it is drawn before or after the rest. Depth clamping keeps the unit dome from
  // the near and far planes' clipping.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_DEPTH_CLAMP);
  glDepthMask(GL_FALSE);
  glDepthRange(1, 1);
  const float pi = std::numbers::pi_v<float>;
  for (int j = 0; j < stacks_; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices_; ++i) {
      const float phi = 2 * pi * static_cast<float>(i) / static_cast<float>(slices_);
      for (int k = j; k <= j + 1; ++k) {
        const float theta = pi * static_cast<float>(k) / static_cast<float>(stacks_);
        glColor4fv(ColourAt(theta, zenith_, horizon_, ground_).Data());
        // Local Y is up: the zenith at theta 0.
        glVertex3f(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      }
    }
    glEnd();
  }
  glPopAttrib();
  glPopMatrix();
}

void PublishSkyDome() {
  const std::string s = "TGLSkyDome";
  PublishedClasses().Class(s, "TBaseSceneObject");
  RegisterComponentClass<TGLSkyDome>(s);
  PublishSetter(s, "ZenithColor", &TGLSkyDome::SetZenithColor);
  PublishSetter(s, "HorizonColor", &TGLSkyDome::SetHorizonColor);
  PublishSetter(s, "GroundColor", &TGLSkyDome::SetGroundColor);
  PublishSetter(s, "Slices", &TGLSkyDome::SetSlices);
  PublishSetter(s, "Stacks", &TGLSkyDome::SetStacks);
}

} // namespace driftfield
