#pragma once

// A 64 x 64 black form whose viewer fills it with a scene seen from a camera at (0, 0, 5)
// looking down -Z at the origin, for suites that draw a few objects and read back pixels.

#include "BlackFormTest.h"

#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <array>

// The red, green and blue of one pixel, 0 to 255 each.
using TFramePixel = std::array<int, 3>;
// The pixel at (x, y) of the frame just drawn, from the bottom left corner.
TFramePixel FramePixelAt(int x, int y);

class ViewedSceneTest : public BlackFormTest {
protected:
  explicit ViewedSceneTest(driftfield::TColor background) : BlackFormTest(64, 64), background_(background) {}
  // Makes the form, the viewer, the scene and its camera, and shows the form.
  void SetUp() override;

  driftfield::TGLViewer *viewer = nullptr;
  driftfield::TScene *scene = nullptr;
  driftfield::TGLCamera *camera = nullptr;

private:
  driftfield::TColor background_;
};
