#pragma once

// A real window with a GL context for tests that draw (under Xvfb when there is no display).

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class TGLTestWindow {
public:
  explicit TGLTestWindow(int width = 64, int height = 64)
      : form_(std::make_unique<driftfield::TForm>(nullptr)) {
    form_->SetWidth(width);
    form_->SetHeight(height);
    form_->SetCaption("mesh test");
    form_->Show();
  }
  driftfield::TForm &Form() { return *form_; }
  void MakeCurrent() { form_->MakeCurrent(); }

  // A pass as the viewer starts it, with fresh state caches.
  driftfield::TRenderContextInfo Pass() {
    MakeCurrent();
    states_ = driftfield::TStateCache{};
    routing_ = driftfield::TTexCoordRouting{};
    driftfield::TRenderContextInfo rci;
    rci.GLStates = &states_;
    rci.TexCoordRouting = &routing_;
    return rci;
  }
  driftfield::TStateCache &States() { return states_; }

  // The first GL error since the last call, or GL_NO_ERROR.
  static GLenum TakeGLError() {
    GLenum first = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
  }

private:
  std::unique_ptr<driftfield::TForm> form_;
  driftfield::TStateCache states_;
  driftfield::TTexCoordRouting routing_;
};

// A window for the whole suite; drawing tests fail with a clear message without a display.
inline TGLTestWindow &SharedGLTestWindow() {
  static std::unique_ptr<TGLTestWindow> window;
  if (!window) {
    if (!std::getenv("DISPLAY"))
      ADD_FAILURE() << "GL tests need a display: run them under xvfb-run -a";
    window = std::make_unique<TGLTestWindow>();
  }
  window->MakeCurrent();
  return *window;
}
