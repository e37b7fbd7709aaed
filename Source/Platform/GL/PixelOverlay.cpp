/*
 * Sets up a projection of one unit per framebuffer pixel on construction and undoes it in reverse
 * on destruction. Attributes and the two matrices are kept on GL's own stacks, so pushes and pops
 * made in between must balance.
 */
#include <driftfield/Platform/GL/PixelOverlay.h>

#include <GL/gl.h>

namespace driftfield {

TPixelOverlay::TPixelOverlay(int framebufferWidth, int framebufferHeight, int x, int y, int width, int height,
                             const TColorVector &background) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, framebufferWidth, framebufferHeight);
  glEnable(GL_SCISSOR_TEST);
  // Set before the clear: glClear ignores the viewport but obeys the scissor box, without which it
  // would wipe the whole framebuffer.
  glScissor(x, y, width, height);
  glClearColor(background.R, background.G, background.B, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, framebufferWidth, 0, framebufferHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

TPixelOverlay::~TPixelOverlay() {
  // Expects the modelview mode that the constructor left selected.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

} // namespace driftfield
