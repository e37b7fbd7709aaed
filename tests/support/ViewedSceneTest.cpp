/*
 * Shows a scene through a camera and viewer on the test form, and reads single pixels back through
 * OpenGL.
 */
#include "ViewedSceneTest.h"

#include <GL/gl.h>

using namespace driftfield;

TFramePixel FramePixelAt(int x, int y) {
  unsigned char rgb[3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

void ViewedSceneTest::SetUp() {
  BlackFormTest::SetUp();
  // A fatal failure leaves only the base SetUp, so this one must stop too.
  if (HasFatalFailure())
    return;
  viewer = new TGLViewer(form.get());
  viewer->SetBounds(0, 0, 64, 64);
  viewer->SetBackgroundColor(background_);
  scene = new TScene(form.get());
  camera = scene->Objects().AddNewChild<TGLCamera>();
  camera->Position().SetPoint(0, 0, 5);
  camera->Direction().SetVector(0, 0, -1);
  viewer->SetCamera(camera);
  form->Show();
}
