#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace driftfield;

// The screen-space error bound on a map of real scale: 30 m between samples, 1000 m from the
// lowest to the highest, seen from a walker's height with a 60-degree lens.

namespace {

constexpr int ViewWidth = 640, ViewHeight = 480;
constexpr float FieldOfView = 60;     // degrees, vertical
constexpr float Near = 1, Far = 3000; // metres
constexpr float DownPitch = 16;       // degrees below the horizon

// A drawn triangle in scene metres.
struct TTriangle {
  TAffineVector A, B, C;
};

class RealScaleMap : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = std::filesystem::temp_directory_path() / ("error-bound-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Hills of 700 m, ridges of 240 m and rocks of 50 m, with a few metres of rubble on every
    // sample, as rough as mountains are: little-endian 16-bit levels, 64 to the metre.
    constexpr int side = 513;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * side * side);
    std::uint32_t rubble = 12345;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        rubble = rubble * 1664525u + 1013904223u;
        const double fx = x, fy = y;
        const double metres = 350 * std::sin(fx / 40) * std::cos(fy / 55) +
                              120 * std::sin(fx / 9 + 1) * std::sin(fy / 13) +
                              25 * std::sin(fx / 2.3) * std::cos(fy / 3.1) +
                              4 * (static_cast<double>(rubble >> 16) / 65536 - 0.5);
        const auto level = static_cast<std::uint16_t>(std::lround(32768 + 64 * metres));
        bytes.push_back(static_cast<std::uint8_t>(level & 0xff));
        bytes.push_back(static_cast<std::uint8_t>(level >> 8));
      }
    std::ofstream((folder / "hills.r16").string(), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  RealScaleMap() {
    // The r16 levels, 767 to 64767, as 64ths of a metre: 1000 m of relief, every level drawn
    // (Scale.Z 2 makes a 16-bit step 1/64 m).
    source.reset(OpenHeightFile(nullptr, (folder / "hills.r16").string(), 1, -32768));
    terrain.Scale().SetVector(30, 30, 2);
    terrain.SetHeightDataSource(source.get());
    glViewport(0, 0, ViewWidth, ViewHeight);
    eye = {30 * 256, 30 * 64, 0};
    eye.Z = terrain.HeightAtPoint(PointMake(eye)) + 120;
  }
  ~RealScaleMap() override { terrain.SetHeightDataSource(nullptr); }

  // Pixels a metre spans at a metre's distance, as the renderer's documentation defines it.
  static float PixelsPerUnit() {
    return 0.5f * ViewHeight / std::tan(FieldOfView * 0.5f * 3.14159265f / 180);
  }

  void LoadView() const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float top = Near * std::tan(FieldOfView * 0.5f * 3.14159265f / 180);
    const float right = top * ViewWidth / ViewHeight;
    glFrustum(-right, right, -top, top, Near, Far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Looking along +Y, pitched down.
    glRotatef(DownPitch - 90, 1, 0, 0);
    glTranslatef(-eye.X, -eye.Y, -eye.Z);
  }

  // Draws the terrain in black as the scene graph would (its own matrix on the stack) and
  // answers the patches it drew.
  std::vector<TGLROAMPatch *> DrawTerrain() {
    LoadView();
    glPushMatrix();
    glScalef(30, 30, 2);
    glColor3f(0, 0, 0);
    std::vector<TGLROAMPatch *> patches;
    terrain.OnPatchPostRender = [&patches](TRenderContextInfo &, const std::vector<TGLROAMPatch *> &list) {
      patches = list;
    };
    const float p = DownPitch * 3.14159265f / 180;
    const TVector direction{0, std::cos(p), -std::sin(p), 0}, up{0, std::sin(p), std::cos(p), 0};
    const float halfHeight = std::tan(FieldOfView * 0.5f * 3.14159265f / 180);
    TRenderContextInfo rci;
    rci.CameraPosition = PointMake(eye);
    rci.CameraDirection = direction;
    rci.CameraUp = up;
    rci.RcClippingInfo = TRenderContextClippingInfo::Perspective(
        PointMake(eye), direction, up, halfHeight * ViewWidth / ViewHeight, halfHeight, Near, Far);
    terrain.DrawTerrain(rci);
    terrain.OnPatchPostRender = nullptr;
    glPopMatrix();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return patches;
  }

  // The triangles the patches drew, by tile origin, in scene metres.
  std::map<std::pair<int, int>, std::vector<TTriangle>>
  DrawnTriangles(const std::vector<TGLROAMPatch *> &patches) {
    std::map<std::pair<int, int>, std::vector<TTriangle>> drawn;
    const float half = 0.5f * static_cast<float>(terrain.TileSize());
    for (TGLROAMPatch *p : patches) {
      TAffineVectorList vertices;
      TTexPointList texCoords;
      TIntegerList indices;
      p->AppendTree(vertices, indices, texCoords);
      auto scene = [&](int i) {
        const TAffineVector &v = vertices.List()[indices.List()[i]];
        return TAffineVector{30 * (v.X - half), 30 * (v.Y - half), 2 * v.Z / 128};
      };
      std::vector<TTriangle> &list = drawn[{p->Tile()->OriginX(), p->Tile()->OriginY()}];
      for (int i = 0; i + 2 < indices.Count(); i += 3)
        list.push_back({scene(i), scene(i + 1), scene(i + 2)});
    }
    return drawn;
  }

  inline static std::filesystem::path folder;
  TGLTestContext context{ViewWidth, ViewHeight};
  std::unique_ptr<TGLHeightFileHDS> source;
  TGLTerrainRenderer terrain{nullptr};
  TAffineVector eye;
};

// The height of the triangle over (x, y), when it covers the point.
bool HeightIn(const TTriangle &t, float x, float y, float &z) {
  const float d = (t.B.Y - t.C.Y) * (t.A.X - t.C.X) + (t.C.X - t.B.X) * (t.A.Y - t.C.Y);
  const float a = ((t.B.Y - t.C.Y) * (x - t.C.X) + (t.C.X - t.B.X) * (y - t.C.Y)) / d;
  const float b = ((t.C.Y - t.A.Y) * (x - t.C.X) + (t.A.X - t.C.X) * (y - t.C.Y)) / d;
  const float c = 1 - a - b;
  constexpr float slack = -1e-5f;
  if (a < slack || b < slack || c < slack)
    return false;
  z = a * t.A.Z + b * t.B.Z + c * t.C.Z;
  return true;
}

TEST_F(RealScaleMap, ByDefaultTheDrawnGroundLiesWithinTheBoundOfTheExactHeights) {
  EXPECT_EQ(terrain.MaxScreenError(), TGLTerrainRenderer::AutomaticScreenError);
  ASSERT_EQ(terrain.EffectiveScreenError(), TGLTerrainRenderer::DefaultScreenError) << "a height file: on";
  const auto drawn = DrawnTriangles(DrawTerrain());
  ASSERT_FALSE(drawn.empty());
  const float k = PixelsPerUnit();
  int checked = 0;
  float worstShare = 0; // of the bound, over the points checked
  for (float dy = -500; dy <= 500; dy += 13.7f)
    for (float dx = -500; dx <= 500; dx += 13.7f) {
      const float x = eye.X + dx, y = eye.Y + dy;
      const auto found = drawn.find(
          {16 * static_cast<int>(std::floor(x / 30 / 16)), 16 * static_cast<int>(std::floor(y / 30 / 16))});
      if (found == drawn.end())
        continue; // not in view
      const float exact = terrain.HeightAtPoint({x, y, 0, 1});
      const float distance = VectorLength(TAffineVector{dx, dy, exact - eye.Z});
      if (distance > 500)
        continue;
      float z = 0;
      const bool covered = std::any_of(found->second.begin(), found->second.end(),
                                       [&](const TTriangle &t) { return HeightIn(t, x, y, z); });
      ASSERT_TRUE(covered) << x << ", " << y;
      const float bound = TGLTerrainRenderer::DefaultScreenError * distance / k;
      ++checked;
      worstShare = std::max(worstShare, std::fabs(z - exact) / bound);
      ASSERT_LE(std::fabs(z - exact), bound * 1.001f + 1e-3f)
          << "at (" << x << ", " << y << "), " << distance << " m from the eye: drawn " << z << ", exact "
          << exact;
    }
  EXPECT_GT(checked, 300) << terrain.TrianglesRendered();
  // The refinement stops short of needless detail: somewhere the bound is nearly used up.
  EXPECT_GT(worstShare, 0.3f) << terrain.TrianglesRendered() << " " << checked;
}

TEST_F(RealScaleMap, TheBoundedMeshHasNoCracks) {
  // From 2 km up, straight down: the ground drawn white on black must cover every pixel.
  eye.Z += 2000;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.2, 0.2, -0.15, 0.15, Near, Far);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-eye.X, -eye.Y, -eye.Z);
  glScalef(30, 30, 2);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glColor3f(1, 1, 1);
  const TVector down{0, 0, -1, 0}, north{0, 1, 0, 0};
  TRenderContextInfo rci;
  rci.CameraPosition = PointMake(eye);
  rci.CameraDirection = down;
  rci.CameraUp = north;
  rci.RcClippingInfo =
      TRenderContextClippingInfo::Perspective(PointMake(eye), down, north, 0.2f, 0.15f, Near, Far);
  terrain.DrawTerrain(rci);
  ASSERT_GT(terrain.TrianglesRendered(), 1000);
  const TFramePixels pixels = ReadFramePixels();
  int holes = 0;
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x)
      holes += pixels.Pixel(x, y)[0] == 0 ? 1 : 0;
  EXPECT_EQ(holes, 0);
}

// Lit, the relief of an untextured real map shows: the ground takes many shades, where unlit it
// takes one. The picture is written for a person to look at.
TEST_F(RealScaleMap, LitTheReliefShowsWithoutATexture) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  const GLfloat grey[4] = {0.8f, 0.75f, 0.65f, 1}, dim[4] = {0.15f, 0.15f, 0.18f, 1}, black[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dim);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glEnable(GL_LIGHT0);
  auto shades = [&](bool lit, const char *picture) {
    terrain.SetLighting(lit);
    glClearColor(0.6f, 0.75f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LoadView();
    const GLfloat sun[4] = {-0.5f, 0.3f, 0.6f, 0}; // low in the west, in the scene's frame
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glEnable(GL_LIGHTING);
    DrawTerrain();
    glDisable(GL_LIGHTING);
    const TFramePixels pixels = ReadFramePixels();
    WritePNG(picture, pixels);
    std::set<int> seen;
    for (int y = pixels.Height / 2; y < pixels.Height; ++y) // the ground below the horizon
      for (int x = 0; x < pixels.Width; ++x)
        seen.insert(pixels.Pixel(x, y)[0]);
    return seen.size();
  };
  EXPECT_GT(shades(true, "terrain_real_lit.png"), 60u);
  EXPECT_LE(shades(false, "terrain_real_unlit.png"), 3u);
  glDisable(GL_LIGHT0);
}

// Cubes of 4 m resting on the exact ground, spread over the view from 60 to 480 m away, each
// in a colour of its own (red = its number): their pixels drawn behind the terrain against
// their pixels drawn alone.
class RestingBodies : public RealScaleMap {
protected:
  static constexpr float Side = 4;
  struct TBody {
    float X, Y, Bottom;
  };
  RestingBodies() {
    for (int i = 0; i < 48; ++i) {
      const float distance = 60 + 420 * static_cast<float>(i % 12) / 11;
      const float angle = (static_cast<float>(i / 12) - 1.5f) * 0.33f + 0.05f * static_cast<float>(i % 12);
      TBody body{eye.X + distance * std::sin(angle), eye.Y + distance * std::cos(angle), -1e9f};
      // Resting: its base touches the highest ground under it and goes into none.
      for (float u = -0.5f; u <= 0.5f; u += 0.25f)
        for (float v = -0.5f; v <= 0.5f; v += 0.25f)
          body.Bottom =
              std::max(body.Bottom, terrain.HeightAtPoint({body.X + u * Side, body.Y + v * Side, 0, 1}));
      bodies.push_back(body);
    }
  }
  void DrawBodies() const {
    LoadView();
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const TBody &b = bodies[i];
      glColor3ub(static_cast<GLubyte>(i + 1), 255, 0);
      const float x0 = b.X - Side / 2, x1 = b.X + Side / 2, y0 = b.Y - Side / 2, y1 = b.Y + Side / 2;
      const float z0 = b.Bottom, z1 = b.Bottom + Side;
      const float faces[6][4][3] = {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                                    {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},
                                    {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}},
                                    {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
                                    {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                                    {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}};
      for (const auto &face : faces)
        for (const auto &corner : face)
          glVertex3fv(corner);
    }
    glEnd();
  }
  // Pixels of each body in the picture drawn now.
  std::vector<int> BodyPixels() const {
    const TFramePixels pixels = ReadFramePixels();
    std::vector<int> counts(bodies.size(), 0);
    for (int y = 0; y < pixels.Height; ++y)
      for (int x = 0; x < pixels.Width; ++x) {
        const std::uint8_t *p = pixels.Pixel(x, y);
        if (p[1] == 255 && p[2] == 0 && p[0] >= 1 && p[0] <= bodies.size())
          ++counts[p[0] - 1u];
      }
    return counts;
  }
  // Each body's pixels drawn alone, or behind the terrain as it is set now.
  std::vector<int> Pixels(bool withTerrain, const char *picture = nullptr) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (withTerrain)
      DrawTerrain();
    DrawBodies();
    if (picture)
      WritePNG(picture, ReadFramePixels());
    return BodyPixels();
  }
  std::vector<TBody> bodies;
};

TEST_F(RestingBodies, StayVisibleByDefaultWhereTheVarianceAloneHidesSome) {
  const std::vector<int> alone = Pixels(false);
  terrain.SetQualityDistance(100000); // every patch at full detail: the exact ground
  const std::vector<int> exact = Pixels(true);
  terrain.SetQualityDistance(0);
  const std::vector<int> bounded = Pixels(true, "terrain_bodies_bounded.png");
  terrain.SetMaxScreenError(0);
  const std::vector<int> variance = Pixels(true, "terrain_bodies_variance.png");
  // Over the bodies the exact ground leaves in view (a hill may hide some of them): what share
  // of their pixels each setting keeps, in all and of the body that keeps the least.
  struct TShare {
    int Kept = 0, All = 0;
    float Least = 1;
  } boundedShare, varianceShare;
  int judged = 0;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (alone[i] < 4 || exact[i] < 0.9 * alone[i])
      continue;
    ++judged;
    for (auto [share, kept] :
         {std::pair{&boundedShare, bounded[i]}, std::pair{&varianceShare, variance[i]}}) {
      share->Kept += kept;
      share->All += alone[i];
      share->Least = std::min(share->Least, static_cast<float>(kept) / static_cast<float>(alone[i]));
    }
  }
  ASSERT_GT(judged, 30);
  EXPECT_GT(boundedShare.Kept, 0.9 * boundedShare.All);
  EXPECT_GT(boundedShare.Least, 0.5f) << "every body keeps most of its pixels";
  // The variance at its default precision, which the bound replaces, hides more of them.
  EXPECT_LT(varianceShare.Kept, boundedShare.Kept);
}

TEST(TerrainScreenError, ValuesOtherThanPixelsOffOrAutomaticAreRefused) {
  TGLTerrainRenderer terrain(nullptr);
  for (float refused : {-5.0f, -0.5f, NAN, INFINITY}) {
    try {
      terrain.SetMaxScreenError(refused);
      ADD_FAILURE() << refused << " was taken";
    } catch (const EInvalidArgument &e) {
      EXPECT_NE(std::string(e.what()).find("MaxScreenError"), std::string::npos) << e.what();
    }
    EXPECT_EQ(terrain.MaxScreenError(), TGLTerrainRenderer::AutomaticScreenError);
  }
  EXPECT_EQ(terrain.EffectiveScreenError(), 0) << "no source: off";
  for (float taken : {0.0f, 0.25f, 3.0f, -1.0f}) {
    terrain.SetMaxScreenError(taken);
    EXPECT_EQ(terrain.MaxScreenError(), taken);
  }
}

} // namespace
