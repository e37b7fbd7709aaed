#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace driftfield;

// The terrain's normals: made from the samples, shared across tile joins, and shading the
// ground by the cosine law when the scene's light is on.

namespace {

// A renderer with the game's Scale over a source whose samples (16-bit scale) follow a rule.
class LitTerrain : public ::testing::Test {
protected:
  LitTerrain() {
    source.OnStartPreparingData = [this](THeightData *tile) {
      tile->AllocateData(TTileDataType::tdInt16);
      for (int y = 0; y < tile->Size(); ++y)
        for (int x = 0; x < tile->Size(); ++x)
          tile->Int16Rows()[y][x] = Sample(tile->OriginX() + x, tile->OriginY() + y);
    };
    terrain.Scale().SetVector(4, 4, 0.75f);
    terrain.SetHeightDataSource(&source);
    terrain.SetLighting(true);
  }
  std::int16_t Sample(int x, int y) const { return static_cast<std::int16_t>(heights(x, y)); }

  // One frame seen from high above (x, y) in scene units, onto an orthographic view of the
  // given half-width in scene units; the patches drawn.
  std::vector<TGLROAMPatch *> FrameAbove(float x, float y, float halfWidth) {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x - halfWidth, x + halfWidth, y - halfWidth, y + halfWidth, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -500); // the eye above the ground
    glScalef(4, 4, 0.75f);    // the renderer's own matrix, which the scene graph would apply
    std::vector<TGLROAMPatch *> patches;
    terrain.OnPatchPostRender = [&patches](TRenderContextInfo &, const std::vector<TGLROAMPatch *> &list) {
      patches = list;
    };
    TRenderContextInfo rci;
    const TAffineVector eye{x, y, 500}, down{0, 0, -1}, up{0, 1, 0};
    rci.CameraPosition = PointMake(eye);
    rci.CameraDirection = VectorMake(down);
    rci.CameraUp = VectorMake(up);
    rci.RcClippingInfo = TRenderContextClippingInfo::Orthogonal(
        PointMake(eye), VectorMake(down), VectorMake(up), halfWidth, halfWidth, 1, 1000);
    terrain.DrawTerrain(rci);
    terrain.OnPatchPostRender = nullptr;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return patches;
  }

  TGLTestContext context;
  std::function<int(int x, int y)> heights = [](int, int) { return 0; };
  TGLCustomHDS source{nullptr};
  TGLTerrainRenderer terrain{nullptr};
};

// The normal the samples around (x, y) make, in the grid's units.
TAffineVector CentralNormal(const std::function<int(int, int)> &h, int x, int y) {
  return VectorNormalize(TAffineVector{static_cast<float>(h(x - 1, y) - h(x + 1, y)),
                                       static_cast<float>(h(x, y - 1) - h(x, y + 1)), 2});
}

TEST_F(LitTerrain, NormalsMatchAcrossTileJoinsAndComeFromTheNeighboursSamples) {
  // Rough ground, so that a normal made from one side's samples only would differ.
  heights = [](int x, int y) { return static_cast<int>((x * 7919u + y * 104729u) % 997u) * 8; };
  const std::vector<TGLROAMPatch *> patches = FrameAbove(128, 128, 128);
  ASSERT_GT(patches.size(), 4u);
  const int s = terrain.TileSize(), n = s + 1;
  int joins = 0;
  for (const TGLROAMPatch *p : patches) {
    ASSERT_TRUE(p->HasNormals());
    const int ox = p->Tile()->OriginX(), oy = p->Tile()->OriginY();
    const std::vector<TAffineVector> &normals = p->Normals();
    // Every point, the edges' included, as the source's samples make it.
    for (int j = 0; j <= s; ++j)
      for (int i = 0; i <= s; ++i) {
        const TAffineVector expected = CentralNormal(heights, ox + i, oy + j);
        const TAffineVector &got = normals[static_cast<std::size_t>(j * n + i)];
        ASSERT_LT(VectorLength(got - expected), 1e-6f)
            << "tile (" << ox << ", " << oy << ") point " << i << ", " << j;
      }
    // And bit for bit what the east neighbour has on the shared column.
    for (const TGLROAMPatch *east : patches)
      if (east->Tile()->OriginX() == ox + s && east->Tile()->OriginY() == oy) {
        ++joins;
        for (int j = 0; j <= s; ++j)
          EXPECT_EQ(normals[static_cast<std::size_t>(j * n + s)],
                    east->Normals()[static_cast<std::size_t>(j * n)]);
      }
  }
  EXPECT_GT(joins, 2);
}

TEST_F(LitTerrain, ASlopeFacingTheLightIsBrighterByTheCosineLaw) {
  // A ridge along Y at local X = 32: rising 400 steps a sample before it, falling after it.
  constexpr int rise = 400;
  heights = [](int x, int) { return rise * (32 - std::abs(x - 32)); };
  terrain.SetQualityDistance(100000); // every cell drawn, so that no triangle spans the ridge
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  // A parallel light from up and east, given with the modelview at identity (the scene).
  const TAffineVector toLight = VectorNormalize(TAffineVector{1, 0, 1.5f});
  const GLfloat position[4] = {toLight.X, toLight.Y, toLight.Z, 0};
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);

  // The scene's slopes: 0.75 / 128 of the rise over a sample of 4 units.
  const float slope = 0.75f * rise / 128 / 4;
  struct TCase {
    const char *Name;
    float Slope; // scene height gained per unit of X
    int Column;  // pixel column: the ridge at local X 32 is scene X 128, in the middle
  };
  const TCase cases[] = {{"facing away", slope, 16}, {"facing the light", -slope, 48}};
  for (bool lit : {true, false}) {
    terrain.SetLighting(lit);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    FrameAbove(128, 128, 64); // scene X 64 to 192: local X 16 to 48
    const TFramePixels pixels = ReadFramePixels();
    WritePNG(lit ? "terrain_lit_ridge.png" : "terrain_unlit_ridge.png", pixels);
    std::vector<int> seen;
    for (const TCase &c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (lit ? ", lit" : ", unlit"));
      const int red = pixels.Pixel(c.Column, 32)[0];
      seen.push_back(red);
      const float cosine = VectorDotProduct(VectorNormalize(TAffineVector{-c.Slope, 0, 1}), toLight);
      if (lit) {
        EXPECT_NEAR(red, 255 * cosine, 2);
      }
    }
    if (lit)
      EXPECT_GT(seen[1], seen[0] + 40);
    else
      EXPECT_EQ(seen[1], seen[0]) << "without normals both slopes take one colour";
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
}

} // namespace
