// Drawing through a real GL context (under Xvfb when there is no display).
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/GL/Extensions.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/CustomSceneObject.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/ProxyObject.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "ViewedSceneTest.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// A unit square in the XY plane facing +Z, counting how often its commands are emitted.
class TSquare : public TGLCustomSceneObject {
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  // Gives the corners counter-clockwise as seen from +Z, matching the normal, with texture
  // coordinate (0, 0) at the lower left. The count goes up only when this code runs, so replaying
  // a compiled list leaves it alone; the tests rely on that.
  void EmitGL(TRenderContextInfo &) override {
    ++emits;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
  }
  int emits = 0;
};

using TPixel = TFramePixel;

// A 64 x 64 form whose viewer fills it, looking from (0, 0, 5) down -Z at the origin.
class Viewer : public ViewedSceneTest {
protected:
  Viewer() : ViewedSceneTest(clBlue) {}

  // Paints before it reads, so each call is one more paint for the tests that count emissions. The
  // default is the centre of the form, and y counts from the bottom.
  TPixel Draw(int x = 32, int y = 32) {
    form->PaintContents();
    return PixelAt(x, y);
  }
  // Reads the last painted frame without painting again.
  static TPixel PixelAt(int x, int y) { return FramePixelAt(x, y); }
};

const TPixel Blue{0, 0, 255};

TEST_F(Viewer, DrawsTheSceneThroughTheCameraIntoItsRectangle) {
  auto *square = scene->Objects().AddNewChild<TSquare>();
  square->Material().SetFrontProperties({{0, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0});
  // As a child of the camera the light shines from the eye, straight onto the square's front.
  auto *light = camera->AddNewChild<TGLLightSource>();
  (void)light;
  // The viewer now covers columns 16 to 63, which puts its centre at 16 + 24 = 40, the column
  // drawn and read below.
  viewer->SetBounds(16, 0, 48, 64); // the left quarter stays the form's
  const TPixel centre = Draw(40, 32);
  EXPECT_GT(centre[0], 200);
  EXPECT_GT(centre[1], 200);
  EXPECT_LT(centre[2], 30) << "lit yellow material";
  EXPECT_EQ(PixelAt(17, 2), Blue) << "the viewer's background";
  EXPECT_EQ(PixelAt(4, 32), (TPixel{0, 0, 0})) << "the form's own colour";

  // The render context describes the camera of the pass.
  const TRenderContextInfo &rci = viewer->RenderContextInfo();
  EXPECT_EQ(rci.CameraPosition, (TVector{0, 0, 5, 1}));
  EXPECT_FLOAT_EQ(rci.RcClippingInfo.FarClippingDistance, camera->DepthOfView());
  // A sphere of radius 1 at the origin lies in front of the camera. The one at z = 10 lies five
  // units behind it, further than its radius reaches.
  EXPECT_FALSE(rci.IsOutside({0, 0, 0, 1}, 1));
  EXPECT_TRUE(rci.IsOutside({0, 0, 10, 1}, 1));

  // Moving the square out of view leaves the background.
  square->Position().SetX(100);
  EXPECT_TRUE(form->Invalidated()) << "a change of the scene asks for a paint";
  EXPECT_EQ(Draw(40, 32), Blue);
}

TEST_F(Viewer, CompilesTheCommandsOnceUntilTheStructureChanges) {
  auto *square = scene->Objects().AddNewChild<TSquare>();
  Draw();
  Draw();
  // The first paint emits and compiles; the second replays the list.
  EXPECT_EQ(square->emits, 1);
  // Makes the compiled list stale, so the next paint emits once more and the one after it replays
  // again.
  square->StructureChanged();
  Draw();
  Draw();
  EXPECT_EQ(square->emits, 2);
  // The counts alone would also hold for an empty list, so this looks at the picture. It is a
  // replay as well and leaves the count at 2.
  EXPECT_NE(Draw(), Blue) << "the replayed list draws";

  square->SetObjectStyle(osDirectDraw);
  Draw();
  Draw();
  // Two from the compiled paints and one for each of the two direct ones.
  EXPECT_EQ(square->emits, 4) << "direct drawing emits every time";
}

// A library material that wants a second pass.
class TTwoPassMaterial : public TGLLibMaterial {
public:
  using TGLLibMaterial::TGLLibMaterial;
  // Returning true asks for another pass. The counter makes that alternate: 1 gives true, 2 gives
  // false, so every draw takes two passes and leaves the counter even for the next. Returning true
  // each time would never end the drawing. The base class's own answer is ignored.
  bool UnApply(TRenderContextInfo &rci) override {
    TGLLibMaterial::UnApply(rci);
    return ++passes % 2 == 1;
  }
  int passes = 0;
};

TEST_F(Viewer, AMultiPassMaterialDrawsTheGeometryOncePerPass) {
  auto *library = new TGLMaterialLibrary(form.get());
  // The library takes over the material, so this pointer is good only until the library is deleted
  // below.
  auto *twoPass = static_cast<TTwoPassMaterial *>(
      library->AddMaterial(std::make_unique<TTwoPassMaterial>(library), "TwoPass"));
  auto *square = scene->Objects().AddNewChild<TSquare>();
  // With direct drawing the geometry is emitted anew in each pass, which makes the passes
  // countable.
  square->SetObjectStyle(osDirectDraw);
  square->Material().SetMaterialLibrary(library);
  square->Material().SetLibMaterialName("TwoPass");
  Draw();
  EXPECT_EQ(twoPass->passes, 2);
  EXPECT_EQ(square->emits, 2);

  // The library goes: the object forgets it and draws with its own material, once.
  delete library;
  // From here on twoPass points to a deleted material and must not be used; only the square's
  // count is checked, 2 + 1 = 3.
  EXPECT_EQ(square->Material().MaterialLibrary(), nullptr);
  Draw();
  EXPECT_EQ(square->emits, 3);
}

TEST_F(Viewer, AProxyDrawsItsMasterAtItsOwnPlace) {
  auto *master = scene->Objects().AddNewChild<TSquare>();
  // Direct drawing makes every drawing of the master count, whether by itself or through the
  // proxy.
  master->SetObjectStyle(osDirectDraw);
  master->Position().SetX(100); // out of view
  // The child shares its master's place out of view, yet it is still emitted in each paint.
  auto *masterChild = master->AddNewChild<TSquare>();
  masterChild->SetObjectStyle(osDirectDraw);
  auto *proxy = scene->Objects().AddNewChild<TGLProxyObject>();
  // The proxy has no master yet and shows nothing.
  EXPECT_EQ(Draw(), Blue);
  proxy->SetMasterObject(master);
  EXPECT_NE(Draw(), Blue);
  // The first paint adds one. The second adds two, one for the master itself and one for the
  // proxy.
  EXPECT_EQ(master->emits, 3) << "once itself in each paint, once through the proxy";
  EXPECT_EQ(masterChild->emits, 2) << "only through the master, not through the proxy";

  // Proxies that show each other draw once each, not for ever.
  auto *other = scene->Objects().AddNewChild<TGLProxyObject>();
  other->SetMasterObject(proxy);
  proxy->SetMasterObject(other);
  // There is nothing to compare: the test passes when this paint returns, which an endless chain
  // of proxies would not let it do.
  Draw();
}

TEST_F(Viewer, TexturesShowThePictureTopRowAtTheTop) {
  auto *square = scene->Objects().AddNewChild<TSquare>();
  camera->Position().SetZ(0.9f); // the square fills the view
  TTexture &texture = square->Material().Texture();
  TPicture picture;
  // Top row red, bottom row green.
  picture.SetPixels(1, 2, {255, 0, 0, 255, 0, 255, 0, 255});
  texture.SetImage(picture);
  // Nearest filtering keeps red and green from being mixed, so the pixels can be compared exactly.
  texture.SetMinFilter(TMinFilter::miNearest);
  texture.SetMagFilter(TMagFilter::maNearest);
  // Replace mode shows the texture's own colours; the scene has no light that could bring them out
  // otherwise.
  texture.SetTextureMode(TTextureMode::tmReplace);
  texture.SetDisabled(false);
  Draw();
  // Rows count from the bottom here, so 60 is near the top of the view.
  EXPECT_EQ(PixelAt(32, 60), (TPixel{255, 0, 0}));
  EXPECT_EQ(PixelAt(32, 4), (TPixel{0, 255, 0}));

  // Mipmapped, as the game's ground is.
  texture.SetMinFilter(TMinFilter::miLinearMipmapLinear);
  Draw();
  EXPECT_EQ(PixelAt(32, 60)[0], 255);
}

// Every level down to one texel is there, also for a picture resampled to powers of two
// first, and the last is the picture's mean colour: an incomplete chain would leave the
// texture unused.
TEST_F(Viewer, MipmapsGoDownToOneTexelOfThePicturesMeanColour) {
  // Levels counts the full-size picture too: 8 x 4, 4 x 2, 2 x 1 and 1 x 1 make four. The 6 x 5
  // picture also has four, its longer side being 8 after resampling.
  struct TCase {
    int Width, Height, Levels;
  };
  for (const TCase &c : {TCase{8, 4, 4}, TCase{6, 5, 4}}) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    // A checkerboard of red and blue texels.
    std::vector<std::uint8_t> pixels;
    double red = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        const bool isRed = (x + y) % 2 == 0;
        red += isRed;
        pixels.insert(pixels.end(), {std::uint8_t(isRed ? 255 : 0), 0, std::uint8_t(isRed ? 0 : 255), 255});
      }
    // Until here red is a count of texels; now it becomes the mean red value. Both pictures have
    // as many red texels as blue ones, 16 of 32 and 15 of 30, which gives 127.5.
    red = 255 * red / (c.Width * c.Height);
    TPicture picture;
    picture.SetPixels(c.Width, c.Height, pixels);
    TTexture texture;
    texture.SetImage(picture);
    texture.SetMinFilter(TMinFilter::miLinearMipmapLinear);
    texture.SetDisabled(false);
    // The levels are read back from the GL texture itself; nothing is drawn.
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    GLint width = 0, height = 0;
    // GL numbers levels from 0, so the last of four is level 3.
    const int last = c.Levels - 1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, last, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, last, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    std::uint8_t texel[4] = {};
    glGetTexImage(GL_TEXTURE_2D, last, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The tolerance leaves room for resampling and for rounding at each level.
    EXPECT_NEAR(texel[0], red, 24);
    EXPECT_NEAR(texel[2], 255 - red, 24);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

// Leaves strange material colours and the front face inverted behind it.
class TTamperingSquare : public TSquare {
public:
  using TSquare::TSquare;
  // Both changes are left in place after the geometry. The material colour goes straight to GL,
  // past the state cache, while the front face is inverted through the cache.
  void EmitGL(TRenderContextInfo &rci) override {
    const GLfloat red[4] = {1, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
    rci.GLStates->InvertFrontFace();
    TSquare::EmitGL(rci);
  }
};

TEST_F(Viewer, ObjectsThatTamperWithMaterialStateArePutRight) {
  auto *square = scene->Objects().AddNewChild<TTamperingSquare>();
  // The second flag tells the renderer that this object leaves material state changed. Direct
  // drawing makes the tampering run during the paint itself.
  square->SetObjectStyle(osDirectDraw | osResetsMaterialState);
  Draw();
  GLfloat diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  // 0.8 is the diffuse value GL starts with. The red left behind would read 1 here and 0 in the
  // next channel.
  EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
  EXPECT_FLOAT_EQ(diffuse[1], 0.8f);
  GLint frontFace = 0;
  glGetIntegerv(GL_FRONT_FACE, &frontFace);
  // Counter-clockwise is GL's initial setting, so the inversion has been undone.
  EXPECT_EQ(frontFace, GL_CCW);
}

TEST_F(Viewer, TheFormShowsAnErrorMessageAlongItsBottom) {
  // A form of its own, larger than the fixture's, so that the message has room.
  TForm messages(nullptr);
  messages.SetWidth(320);
  messages.SetHeight(320);
  messages.SetColor(clBlack);
  messages.ShowMessageText("Cannot open file disk.3ds. No such file or directory");
  messages.Show();
  messages.PaintContents();
  int white = 0, red = 0, elsewhere = 0;
  // A row is 960 bytes, a multiple of four, so GL's default row padding adds nothing.
  std::vector<unsigned char> rgb(320 * 320 * 3);
  glReadPixels(0, 0, 320, 320, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // Row 0 is the bottom one, so the rows below 80 are the lowest quarter of the 320.
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x) {
      const unsigned char *p = &rgb[static_cast<std::size_t>((y * 320 + x) * 3)];
      const bool isWhite = p[0] == 255 && p[1] == 255 && p[2] == 255;
      // A range and not an exact colour, so the band may be any strong red.
      const bool isRed = p[0] > 150 && p[1] < 50 && p[2] < 50;
      if (y < 80) { // at most a quarter of the form
        white += isWhite;
        red += isRed;
      } else if (isWhite || isRed) {
        ++elsewhere;
      }
    }
  EXPECT_GT(white, 200) << "the message's letters";
  EXPECT_GT(red, 2000) << "the band behind them";
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(Viewer, TextureCoordinatesReachBothUnitsOnlyWhenRoutedAndFree) {
  // The extension table and the GL calls below need a current context.
  form->MakeCurrent();
  const TExtensions &ext = GLExtensions();
  ASSERT_TRUE(ext.ARB_multitexture) << "Mesa offers GL_ARB_multitexture";
  // Reads the current coordinates of one unit. The query answers for the active unit, so that unit
  // is selected first and unit 0 put back afterwards, or later texture calls would go to the wrong
  // one.
  auto coordinatesOf = [&ext](GLenum unit) {
    ext.glActiveTextureARB(unit);
    GLfloat st[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, st);
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    return std::array<float, 2>{st[0], st[1]};
  };
  const GLfloat zero[2] = {0, 0}, a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 1};
  TTexCoordRouting routing;
  // Gives unit 1 a known value, so that a write which should not reach it would show.
  ext.glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, zero);
  routing.TexCoord2fv(a);
  EXPECT_EQ(coordinatesOf(GL_TEXTURE0_ARB), (std::array<float, 2>{0.25f, 0.5f}));
  EXPECT_EQ(coordinatesOf(GL_TEXTURE1_ARB), (std::array<float, 2>{0, 0})) << "the main unit alone by default";

  // The units in use before the routing is widened, put back at the end of the test.
  const std::uint8_t saved = routing.Units();
  routing.RouteToAllUnits();
  routing.TexCoord2fv(b);
  EXPECT_EQ(coordinatesOf(GL_TEXTURE1_ARB), (std::array<float, 2>{0.75f, 1}));

  // The reservation overrides the routing without replacing it: a reaches unit 0 only, and unit 1
  // still holds b from the call before.
  routing.ReserveSecondUnit(true);
  routing.TexCoord2fv(a);
  EXPECT_EQ(coordinatesOf(GL_TEXTURE0_ARB), (std::array<float, 2>{0.25f, 0.5f}));
  EXPECT_EQ(coordinatesOf(GL_TEXTURE1_ARB), (std::array<float, 2>{0.75f, 1}))
      << "a reserved unit is left alone";
  routing.ReserveSecondUnit(false);
  routing.SetUnits(saved);
  // The effective units depend on both the routing and the reservation, so both have to be undone
  // to end with the main unit alone.
  EXPECT_EQ(routing.EffectiveUnits(), TTexCoordRouting::tuMain);
}

TEST_F(Viewer, StateCacheSkipsWhatItKnowsUntilInvalidated) {
  form->MakeCurrent();
  TStateCache states;
  states.Enable(GL_FOG);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  glDisable(GL_FOG); // behind the cache's back
  // The cache still has fog down as enabled, so it makes no GL call.
  states.Enable(GL_FOG);
  EXPECT_FALSE(glIsEnabled(GL_FOG)) << "the cache believed it enabled";
  // The cache forgets what it knew, so the next Enable reaches GL again.
  states.Invalidate();
  states.Enable(GL_FOG);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  states.Disable(GL_FOG);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(Viewer, WithoutACameraItShowsItsBackgroundAndSaysSoOnceUntilGivenOne) {
  viewer->SetName("mainViewer");
  std::vector<std::string> warnings;
  // The handler writes into a local vector, so the previous one has to be restored before the test
  // ends.
  const TWarningHandler previous = SetWarningHandler([&](const std::string &m) { warnings.push_back(m); });
  viewer->SetCamera(nullptr);
  EXPECT_EQ(Draw(), Blue);
  Draw();
  // Two paints without a camera have to give one warning between them, and the paint after this
  // none.
  viewer->SetCamera(camera);
  Draw();
  SetWarningHandler(previous);
  // Fatal, because the next check reads the first element.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "TGLViewer mainViewer: drawn without a Camera, so it shows only its background colour: "
            "set its Camera (a TGLCamera in the scene to show)");
}

TEST(ErrorReport, TheApplicationShowsAFailedAssertionWithItsPlace) {
  std::vector<std::string> shown;
  // The messages are collected in a local vector, so the handler is cleared below before that
  // vector goes.
  Application().OnException = [&](const std::string &m) { shown.push_back(m); };
  try {
    Assert(false);
  } catch (const std::exception &e) {
    Application().ShowException(e);
  }
  // An exception need not have been thrown to be shown, and its message arrives unchanged.
  Application().ShowException(EInvalidArgument("Radius: 0 is not a size"));
  Application().OnException = nullptr;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("Assertion failure (at ", 0), 0u) << shown[0];
  // Only the file name and the colon are checked, so the assertion may move to another line of
  // this file.
  EXPECT_NE(shown[0].find("test_Viewer.cpp:"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[1], "Radius: 0 is not a size");
}

} // namespace
