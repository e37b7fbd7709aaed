// Blending, fog and the skies, pixel by pixel through a real GL context (under Xvfb when there is
// no display).
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Platform/Scene/Shapes.h>
#include <driftfield/Platform/Scene/SkyBox.h>
#include <driftfield/Platform/Scene/SkyDome.h>

#include "ViewedSceneTest.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace driftfield;

namespace {

using TPixel = TFramePixel;

TPixel EffectPixelAt(int x, int y) { return FramePixelAt(x, y); }

void ExpectPixelNear(const TPixel &actual, const std::array<double, 3> &expected, int tolerance) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(actual[c], expected[c] * 255, tolerance) << "channel " << c;
}

// A 64 x 64 form, its viewer on blue looking from (0, 0, 5) down -Z; no light, so that faces
// take their material's diffuse colour as it stands.
class SceneEffects : public ViewedSceneTest {
protected:
  SceneEffects() : ViewedSceneTest(clBlue) {}
  void SetUp() override {
    ViewedSceneTest::SetUp();
    if (HasFatalFailure())
      return;
    camera->SetDepthOfView(1000);
  }

  // A plane filling the view at height z, of the colour and blending given.
  TGLPlane *AddPlane(float z, const TColorVector &colour, TBlendingMode mode = TBlendingMode::bmOpaque) {
    auto *plane = scene->Objects().AddNewChild<TGLPlane>();
    plane->SetWidth(100), plane->SetHeight(100);
    plane->Position().SetZ(z);
    TFaceProperties paint = plane->Material().FrontProperties();
    paint.Diffuse = colour;
    plane->Material().SetFrontProperties(paint);
    plane->Material().SetBlendingMode(mode);
    return plane;
  }

  TPixel Draw() {
    form->PaintContents();
    return EffectPixelAt(32, 32);
  }
};

TEST_F(SceneEffects, AHalfTransparentRedOverBlueBlendsWhateverItsPlaceInTheTree) {
  // The red one comes first in the tree and writes no depth: drawn in tree order, the blue one
  // behind it would cover it.
  AddPlane(1, {1, 0, 0, 0.5f}, TBlendingMode::bmTransparency);
  // Over black: an alpha-tested face is drawn opaque, in its diffuse colour even unlit.
  viewer->SetBackgroundColor(clBlack);
  TGLPlane *blue = AddPlane(0, {0, 0, 1, 1}, TBlendingMode::bmAlphaTest);
  blue->Material().SetAlphaCutoff(0);
  ExpectPixelNear(Draw(), {0.5, 0, 0.5}, 2);
}

TEST_F(SceneEffects, BlendedObjectsAreDrawnFromTheFarthestToTheNearest) {
  // Nearest first in the tree.
  AddPlane(1, {1, 0, 0, 0.5f}, TBlendingMode::bmTransparency);
  AddPlane(0.5f, {0, 1, 0, 0.5f}, TBlendingMode::bmTransparency);
  // Green over blue, then red over that.
  ExpectPixelNear(Draw(), {0.5, 0.25, 0.25}, 3);
  // Turned round, the other one is the nearer.
  camera->Position().SetPoint(0, 0, -5);
  camera->Direction().SetVector(0, 0, 1);
  scene->Objects().Children(1)->Direction().SetVector(0, 0, -1); // the planes face the camera
  scene->Objects().Children(2)->Direction().SetVector(0, 0, -1);
  ExpectPixelNear(Draw(), {0.25, 0.5, 0.25}, 3);
}

TEST_F(SceneEffects, EachBlendingModeMixesAsItSays) {
  struct TCase {
    TBlendingMode Mode;
    float Alpha, Cutoff;
    std::array<double, 3> Expected;
  } cases[] = {
      {TBlendingMode::bmAdditive, 1, 0.5f, {1, 0, 1}},
      {TBlendingMode::bmAdditive, 0.5f, 0.5f, {0.5, 0, 1}},
      {TBlendingMode::bmAlphaTest, 0.4f, 0.5f, {0, 0, 1}},
      {TBlendingMode::bmAlphaTest, 0.4f, 0.3f, {1, 0, 0}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    TGLPlane *plane = AddPlane(1, {1, 0, 0, c.Alpha}, c.Mode);
    plane->Material().SetAlphaCutoff(c.Cutoff);
    ExpectPixelNear(Draw(), c.Expected, 2);
    scene->Objects().ExtractChild(plane);
  }
  // Nothing of the blending outlives the object: the depth buffer is cleared and written again.
  AddPlane(1, {1, 0, 0, 0.5f}, TBlendingMode::bmTransparency);
  Draw();
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_THROW(AddPlane(2, {1, 1, 1, 1})->Material().SetAlphaCutoff(1.5f), EInvalidArgument);
}

TEST_F(SceneEffects, AFarObjectTakesTheFogColourAndANearOneKeepsItsOwn) {
  TGLPlane *plane = AddPlane(-20, {1, 1, 1, 1});
  viewer->SetFogEnable(true);
  viewer->FogEnvironment().SetFogColor({0, 1, 0, 1});
  viewer->FogEnvironment().SetFogStart(2);
  viewer->FogEnvironment().SetFogEnd(10);
  ExpectPixelNear(Draw(), {0, 1, 0}, 2);
  plane->Position().SetZ(4); // one unit from the eye, before the fog starts
  ExpectPixelNear(Draw(), {1, 1, 1}, 2);
  plane->Position().SetZ(-1); // six units: half way through the fog
  ExpectPixelNear(Draw(), {0.5, 1, 0.5}, 3);

  viewer->FogEnvironment().SetFogMode(TFogMode::fmExp2);
  viewer->FogEnvironment().SetFogDensity(0.1f); // 1 - e^-(0.6^2)
  const double fog = 1 - std::exp(-0.36);
  ExpectPixelNear(Draw(), {1 - fog, 1, 1 - fog}, 3);

  viewer->SetFogEnable(false);
  ExpectPixelNear(Draw(), {1, 1, 1}, 0);
  EXPECT_THROW(viewer->FogEnvironment().SetFogDensity(-1), EInvalidArgument);
}

TEST_F(SceneEffects, TheSkyFillsTheBackgroundAndTurnsWithTheCameraButNeverComesNearer) {
  auto *sky = scene->Objects().AddNewChild<TGLSkyDome>();
  sky->SetZenithColor({1, 0, 0, 1});
  sky->SetHorizonColor({0, 1, 0, 1});
  sky->SetGroundColor({0, 0, 1, 1});
  // Looking along the horizon: green ahead, redder above, bluer below.
  camera->Direction().SetVector(0, 0, -1);
  camera->Up().SetVector(0, 1, 0);
  const TPixel ahead = Draw();
  EXPECT_GT(ahead[1], 230);
  EXPECT_GT(EffectPixelAt(32, 60)[0], EffectPixelAt(32, 60)[2]) << "the zenith's red above";
  EXPECT_GT(EffectPixelAt(32, 4)[2], EffectPixelAt(32, 4)[0]) << "the ground's blue below";
  // Far away, the same view.
  camera->Position().SetPoint(5000, -300, 800);
  EXPECT_EQ(Draw(), ahead);
  // Looking up: the zenith.
  camera->Direction().SetVector(0, 1, 0);
  camera->Up().SetVector(0, 0, 1);
  const TPixel up = Draw();
  EXPECT_GT(up[0], 230);
  EXPECT_LT(up[1], 40);

  // Anything in the scene lies before the sky, though the sky is drawn after it.
  camera->Position().SetPoint(0, 0, 5);
  camera->Direction().SetVector(0, 0, -1);
  camera->Up().SetVector(0, 1, 0);
  AddPlane(-500, {1, 1, 1, 1});
  ExpectPixelNear(Draw(), {1, 1, 1}, 0);
}

TEST_F(SceneEffects, TheSkyBoxShowsTheFaceTheCameraLooksAtFromAnywhere) {
  auto *box = scene->Objects().AddNewChild<TGLSkyBox>();
  const std::array<std::uint8_t, 3> colours[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                  {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (int f = 0; f < 6; ++f) {
    TPicture picture;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 4; ++i)
      rgba.insert(rgba.end(), {colours[f][0], colours[f][1], colours[f][2], 255});
    picture.SetPixels(2, 2, std::move(rgba));
    box->Face(static_cast<TSkyBoxFace>(f)).SetImage(picture);
    box->Face(static_cast<TSkyBoxFace>(f)).SetDisabled(false);
  }
  const auto colour = [&](int f) { return TPixel{colours[f][0], colours[f][1], colours[f][2]}; };
  EXPECT_EQ(Draw(), colour(5)) << "looking along -Z";
  camera->Position().SetPoint(-800, 40, 3000);
  EXPECT_EQ(Draw(), colour(5)) << "the same far away";
  camera->Direction().SetVector(1, 0, 0);
  EXPECT_EQ(Draw(), colour(0)) << "looking along +X";
  camera->Direction().SetVector(0, 1, 0);
  camera->Up().SetVector(0, 0, 1);
  EXPECT_EQ(Draw(), colour(2)) << "looking up";
}

} // namespace
