#include <driftfield/Platform/GL/TexturedArraysGuard.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "GLTestContext.h"
#include "GameTerrainScene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace driftfield;

// The game's terrain drawn through the viewer, written to PNG files in the working directory
// for a person to look at, and checked for what anyone would see at once.

namespace {

const std::string gameAssets = std::string(DRIFTFIELD_SOURCE_DIR) + "/assets";

struct TPictureSummary {
  double GroundShare = 0; // pixels that are not the background
  int Colours = 0;        // distinct colours of the ground, to 5 bits a channel
};

TPictureSummary Summarise(const TFramePixels &pixels) {
  const TColorVector background = ColorToGL(clBtnFace);
  auto near = [](std::uint8_t channel, float reference) { return std::abs(channel - reference * 255) < 2; };
  TPictureSummary summary;
  std::set<int> colours;
  int ground = 0;
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x) {
      const std::uint8_t *p = pixels.Pixel(x, y);
      if (near(p[0], background.R) && near(p[1], background.G) && near(p[2], background.B))
        continue;
      ++ground;
      colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
    }
  summary.GroundShare = static_cast<double>(ground) / (pixels.Width * pixels.Height);
  summary.Colours = static_cast<int>(colours.size());
  return summary;
}

TEST(TerrainPicture, TheStartViewShowsTexturedGroundBelowTheHorizon) {
  TGameTerrainScene game(gameAssets);
  game.Render();
  const TFramePixels pixels = ReadFramePixels();
  WritePNG("terrain_start.png", pixels);
  ASSERT_EQ(pixels.Width, 545);
  const TPictureSummary summary = Summarise(pixels);
  EXPECT_GT(summary.GroundShare, 0.3);
  EXPECT_GT(summary.Colours, 50) << "the ground texture shows";
  EXPECT_GT(game.Terrain().TrianglesRendered(), 1000);
}

TEST(TerrainPicture, FromAboveTheGroundFillsTheViewWithAndWithoutFullDetail) {
  TGameTerrainScene game(gameAssets);
  game.Ship().Position().SetPoint(0, 0, 250);
  // Looking ahead and down at 45 degrees.
  game.Camera().Direction().SetVector(0, -1, 1);
  game.Camera().Up().SetVector(0, 1, 1);
  for (float quality : {0.0f, 300.0f}) {
    game.Terrain().SetQualityDistance(quality);
    game.Render();
    const TFramePixels pixels = ReadFramePixels();
    WritePNG(quality > 0 ? "terrain_above_quality.png" : "terrain_above.png", pixels);
    const TPictureSummary summary = Summarise(pixels);
    EXPECT_GT(summary.GroundShare, 0.95) << quality;
    EXPECT_GT(summary.Colours, 50) << quality;
  }
}

TEST(TerrainPicture, TheMeshSeenFromStraightAboveIsDensestNearTheEye) {
  TGameTerrainScene game(gameAssets);
  game.Ship().Position().SetPoint(0, 0, 200);
  game.Camera().Position().SetPoint(0, 0, 0);
  game.Camera().Direction().SetVector(0, -1, 0); // straight down
  game.Camera().Up().SetVector(0, 0, 1);
  game.Terrain().SetQualityDistance(100);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  game.Render();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const TFramePixels pixels = ReadFramePixels();
  WritePNG("terrain_mesh.png", pixels);
  // Lines cover far more of the middle, where the full-detail patches are, than of the rim.
  auto lineShare = [&pixels](int x0, int y0, int size) {
    const TPictureSummary part = Summarise([&] {
      TFramePixels crop;
      crop.Width = crop.Height = size;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const std::uint8_t *p = pixels.Pixel(x0 + x, y0 + y);
          crop.Rgba.insert(crop.Rgba.end(), p, p + 4);
        }
      return crop;
    }());
    return part.GroundShare;
  };
  const double middle = lineShare(pixels.Width / 2 - 30, pixels.Height / 2 - 30, 60);
  const double corner = lineShare(0, 0, 60);
  EXPECT_GT(middle, 2 * corner) << middle << " against " << corner;
}

TEST(TerrainPicture, PatchesGatheredIntoOneDrawShowTheSamePixelsAsPatchesDrawnOneByOne) {
  TGameTerrainScene game(gameAssets);
  game.Render();
  const TFramePixels gathered = ReadFramePixels();
  // The same frame again, and once its patches are refined, the picture cleared and every
  // low-detail patch drawn on its own, in the renderer's order, from the trees it drew.
  std::vector<TGLROAMPatch *> patches;
  game.Terrain().OnPatchPostRender = [&patches](TRenderContextInfo &rci, const std::vector<TGLROAMPatch *> &list) {
    patches = list;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAffineVectorList vertices;
    TTexPointList texCoords;
    TIntegerList indices;
    vertices.EnsureCapacity(17 * 17 * 2);
    texCoords.EnsureCapacity(17 * 17 * 2);
    TTexCoordRouting routing;
    const TTexturedArraysGuard arrays(rci.TexCoordRouting ? *rci.TexCoordRouting : routing, vertices.List(),
                                      texCoords.List());
    for (TGLROAMPatch *patch : list)
      if (!patch->FullDetail())
        patch->Draw(vertices, indices, texCoords);
  };
  game.Render();
  game.Terrain().OnPatchPostRender = nullptr;
  const TFramePixels oneByOne = ReadFramePixels();
  ASSERT_GT(patches.size(), 100u);
  ASSERT_EQ(gathered.Rgba.size(), oneByOne.Rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < gathered.Rgba.size(); ++i)
    differing += gathered.Rgba[i] != oneByOne.Rgba[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(Summarise(oneByOne).GroundShare, 0.3);
}

} // namespace
