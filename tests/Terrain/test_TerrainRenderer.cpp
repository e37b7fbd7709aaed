/*
 * Drives the terrain renderer against real and made-up height sources and checks the tiles it
 * holds, the patches it builds and what it gives back. Most tests draw a frame through a fixture
 * helper, which collects the patch list from the renderer's post-render hook, and then compare
 * held tiles, use counts and pool size with figures worked out by hand. One fixture uses the
 * game's height map, the other a source that fills tiles by rule, so that empty tiles, materials
 * and texture modes can be chosen. A GL context has to exist before the first frame, and sources
 * have to outlive the tiles and patches a test still looks at. The remaining tests cover changing
 * or sharing a source, ray hits, reading properties from a form description, and limits.
 */
#include <driftfield/Platform/App/AppClasses.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>
#include <driftfield/Terrain/TerrainClasses.h>

#include "GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace driftfield;

namespace {

const std::string assets = std::string(DRIFTFIELD_SOURCE_DIR) + "/assets";

// The game's height map, pixel (column, row), row 0 at the top.
class THeightMap {
public:
  // Reads the picture independently of the height source, so expected heights do not come from the
  // code under test.
  THeightMap() { picture_.LoadFromFile(assets + "/heightmap.bmp"); }
  int Pixel(int column, int row) const {
    // Pixels are stored four bytes each, row after row, and only the first channel is read. The
    // cast widens the row before the multiplication. Neither index is checked, so callers wrap
    // coordinates into the map first.
    return picture_.Pixels()[(static_cast<std::size_t>(row) * picture_.Width() + column) * 4];
  }
  // The scene height the game's renderer stands at over that pixel.
  float SceneHeight(int column, int row) const {
    // Sample 128 is height zero: a pixel of 0 gives -96 and one of 255 gives 95.25. The factor is
    // the Z scale the fixture sets, so the two must change together.
    return 0.75f * static_cast<float>(Pixel(column, row) - 128);
  }

private:
  TPicture picture_;
};

// What the viewer hands the renderer for a 545 x 385 view with the game's camera lens.
TRenderContextInfo ViewFrom(const TAffineVector &eye, const TAffineVector &direction, const TAffineVector &up,
                            float far = 1500) {
  // The eye becomes a point and the two directions become vectors, so only the eye carries a
  // position. The vertical angle is the horizontal one scaled by the aspect, 0.64 * 385 / 545,
  // about 0.452.
  TRenderContextInfo rci;
  rci.CameraPosition = PointMake(eye);
  rci.CameraDirection = VectorMake(direction);
  rci.CameraUp = VectorMake(up);
  rci.RcClippingInfo = TRenderContextClippingInfo::Perspective(
      PointMake(eye), VectorMake(direction), VectorMake(up), 0.64f, 0.64f * 385 / 545, 0.05f, far);
  return rci;
}

// The chase camera at the ship's start: scene (0, -1, -2.5), looking along +Y.
TRenderContextInfo StartView() { return ViewFrom({0, -1, -2.5f}, {0, 1, 0}, {0, 0, 1}); }

// A set hides duplicates, so a test that needs each tile held once also compares the number of
// tiles.
std::set<std::pair<int, int>> Origins(const std::vector<THeightData *> &tiles) {
  std::set<std::pair<int, int>> origins;
  for (const THeightData *tile : tiles)
    origins.insert({tile->OriginX(), tile->OriginY()});
  return origins;
}

// The game's renderer on the game's height map: origin, unrotated, Scale (4, 4, 0.75).
class GameTerrain : public ::testing::Test {
protected:
  // With a pool size of 0 a trim keeps no tile that nobody uses. That is why tests here can expect
  // the pool count to equal the number of held tiles after a frame.
  GameTerrain() {
    heights.Picture().LoadFromFile(assets + "/heightmap.bmp");
    heights.SetMaxPoolSize(0);
    terrain.Scale().SetVector(4, 4, 0.75f);
    terrain.SetHeightDataSource(&heights);
  }
  // The patches of the last frame, in visiting order.
  std::vector<TGLROAMPatch *> Frame(TRenderContextInfo rci) {
    // The hook writes into this local by reference, so it is taken off again before returning. The
    // view is a by-value parameter, which lets callers pass a temporary although drawing takes a
    // reference. The patch pointers returned are good only while their tiles stay pooled.
    std::vector<TGLROAMPatch *> patches;
    terrain.OnPatchPostRender = [&patches](TRenderContextInfo &, const std::vector<TGLROAMPatch *> &list) {
      patches = list;
    };
    terrain.DrawTerrain(rci);
    terrain.OnPatchPostRender = nullptr;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return patches;
  }

  // Members are destroyed in reverse order: the renderer goes first, then the source it holds
  // tiles of, and the GL context last. Keep this order when adding members.
  TGLTestContext context;
  THeightMap map;
  TGLBitmapHDS heights{nullptr};
  TGLTerrainRenderer terrain{nullptr};
};

// --- settings ------------------------------------------------------------------------------

TEST_F(GameTerrain, TileSizeRoundsUpToAPowerOfTwoAndAnyChangeDropsTheTiles) {
  EXPECT_EQ(terrain.TileSize(), 16);
  EXPECT_EQ(terrain.TileInverse(), 0.0625f);
  // Passing true makes the renderer hold the tile, which shows as one use.
  THeightData *held = terrain.FindTile(0, 0, true);
  ASSERT_EQ(held->UseCount(), 1);
  terrain.SetTileSize(16);
  EXPECT_EQ(terrain.HeldTiles().size(), 1u) << "the stored value changes nothing";

  struct TCase {
    int Given, Expected;
    bool Drops;
  };
  // The cases run in order, each starting from the size the one before left. So -4 drops nothing
  // because 1 already gave 8, and 300 drops nothing because 512 is already set.
  const TCase cases[] = {{5, 8, true},   {17, 32, true}, {32, 32, false},  {1, 8, true},
                         {-4, 8, false}, {64, 64, true}, {512, 512, true}, {300, 512, false}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Given);
    terrain.FindTile(0, 0, true);
    terrain.SetTileSize(c.Given);
    EXPECT_EQ(terrain.TileSize(), c.Expected);
    EXPECT_EQ(terrain.TileInverse(), 1.0f / static_cast<float>(c.Expected));
    EXPECT_EQ(terrain.HeldTiles().empty(), c.Drops);
    // Empties the held list, so that the next case starts with just the tile it fetches itself.
    terrain.DropAllTiles();
  }
  EXPECT_EQ(held->UseCount(), 0);
}

// Without a source the height is 0. With one, the scene point is divided by the scale to find the
// sample.
TEST_F(GameTerrain, HeightAtPointIsTheHeightMapUnderThePoint) {
  TGLTerrainRenderer bare(nullptr);
  EXPECT_EQ(bare.HeightAtPoint({10, 10, 0, 1}), 0.0f);

  // Grid points: scene (4c, 4r) over pixel (c, r), at any Z; repeated every 256 samples.
  const std::pair<int, int> points[] = {{0, 0}, {17, 3}, {100, 200}, {255, 255}, {44, 251}};
  for (const auto &[c, r] : points) {
    for (float z : {-500.0f, 0.0f, 300.0f})
      EXPECT_FLOAT_EQ(terrain.HeightAtPoint({4.0f * c, 4.0f * r, z, 1}), map.SceneHeight(c, r))
          << c << ", " << r;
    // The same samples reached from other repeats of the map: for (17, 3) the point is scene
    // (-956, 2060), which is local (-239, 515) and wraps back to column 17, row 3.
    EXPECT_FLOAT_EQ(terrain.HeightAtPoint({4.0f * (c - 256), 4.0f * (r + 512), 0, 1}), map.SceneHeight(c, r));
  }
  // Halfway between two samples of a row: the mean.
  EXPECT_FLOAT_EQ(terrain.HeightAtPoint({4 * 20.5f, 4 * 7.0f, 0, 1}),
                  (map.SceneHeight(20, 7) + map.SceneHeight(21, 7)) / 2);
  // The game's first look-up: scene (1200, -20) is source (300, -5), column 44 of row 251.
  EXPECT_FLOAT_EQ(terrain.HeightAtPoint({1200, -20, 7, 1}), map.SceneHeight(44, 251));
}

// --- the frame -----------------------------------------------------------------------------

TEST_F(GameTerrain, TheGameViewVisitsFiftyOneByFiftyOneTilesAndHoldsEachOnce) {
  Frame(StartView());
  // range 16 * R((1500 + 45.25) / 4 / 16 + 1) = 400 around the eye's tile centre 8.
  const std::vector<THeightData *> tiles = terrain.HeldTiles();
  // 400 / 16 is 25 tiles to each side of the eye's own, and 2 * 25 + 1 = 51.
  EXPECT_EQ(tiles.size(), 51u * 51u);
  std::set<std::pair<int, int>> expected;
  // The eye is at scene Y -1, local -0.25, which lies in the tile that starts at -16. The rows
  // therefore run from -416 to 384, while the columns run from -400 to 400.
  for (int y = -400; y <= 400; y += 16)
    for (int x = -400; x <= 400; x += 16)
      expected.insert({x, y - 16});
  EXPECT_EQ(Origins(tiles), expected);
  for (const THeightData *tile : tiles)
    ASSERT_EQ(tile->UseCount(), 1);
  EXPECT_EQ(heights.TileCount(), static_cast<int>(tiles.size())) << "nothing else stays pooled";
  EXPECT_GT(terrain.TrianglesRendered(), 0);
}

TEST_F(GameTerrain, QualityDistanceDecidesWhichPatchesAreFullDetail) {
  const TVector eye = StartView().CameraPosition;
  const std::vector<TGLROAMPatch *> withoutQuality = Frame(StartView());
  // Unless a quality distance is set, no patch is drawn in full detail.
  EXPECT_TRUE(std::none_of(withoutQuality.begin(), withoutQuality.end(),
                           [](const TGLROAMPatch *p) { return p->FullDetail(); }));

  // tileRadius 1.3 * sqrt(192^2 + 2048) = 256.44: full detail nearer than 100 + 128.22.
  terrain.SetQualityDistance(100);
  const std::vector<TGLROAMPatch *> patches = Frame(StartView());
  int full = 0, low = 0, nearInside = 0, nearOutside = 0, drawn = 0;
  for (const TGLROAMPatch *p : patches) {
    // A placement is the patch centre in samples, so the scale of 4 takes it to the scene. Z is 0
    // because the distance is measured to the base plane and not to the ground's height.
    const TAffineVector centre{p->Placement().X * 4, p->Placement().Y * 4, 0};
    const float distance = VectorLength(centre - AffineVectorMake(eye));
    // A patch within a hundredth of the threshold could fall on either side through rounding, so
    // it is not judged.
    if (std::fabs(distance - 228.22f) < 0.01f)
      continue;
    EXPECT_EQ(p->FullDetail(), distance < 228.22f) << distance;
    (p->FullDetail() ? full : low)++;
    // These two counts make sure there are patches close to the threshold on both sides, between
    // 200 and 260. Otherwise a wrong radius could pass unnoticed.
    nearInside += distance < 228.22f && distance > 200;
    nearOutside += distance > 228.22f && distance < 260;
    drawn += p->TriangleCount();
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(low, 0);
  EXPECT_GT(nearInside, 0);
  EXPECT_GT(nearOutside, 0);
  EXPECT_EQ(terrain.TrianglesRendered(), drawn);
}

TEST_F(GameTerrain, TerrainBoundsLimitTheVisitedTiles) {
  std::vector<float> given;
  // The handler receives the range the renderer worked out and may narrow it by writing to the
  // references. Values are in local samples and the top is the larger Y. The incoming ones are
  // copied before they are overwritten.
  terrain.OnGetTerrainBounds = [&given](float &l, float &t, float &r, float &b) {
    given = {l, t, r, b};
    l = 0, t = 64, r = 64, b = 0;
  };
  const std::vector<TGLROAMPatch *> patches = Frame(ViewFrom({128, 128, 200}, {0, 0, -1}, {0, 1, 0}));
  // The eye (32, 32) local sits in the tile centred at (40, 40); the range is 400.
  EXPECT_EQ(given, (std::vector<float>{40 - 400, 40 + 400, 40 + 400, 40 - 400}));
  std::set<std::pair<int, int>> expected;
  for (int y : {0, 16, 32, 48})
    for (int x : {0, 16, 32, 48})
      expected.insert({x, y});
  EXPECT_EQ(Origins(terrain.HeldTiles()), expected);
  // Bounds of 0 to 64 leave four tiles a side, and each of the 16 gets a patch.
  EXPECT_EQ(patches.size(), 16u);
  for (const TGLROAMPatch *p : patches) {
    // Placements are tile centres, so the remainder after 16 is 8: the values allowed are 8, 24,
    // 40 and 56.
    EXPECT_EQ(std::fmod(p->Placement().X, 16.0f), 8.0f);
    EXPECT_TRUE(p->Placement().X >= 8 && p->Placement().X <= 56 && p->Placement().Y >= 8 &&
                p->Placement().Y <= 56);
  }
}

TEST_F(GameTerrain, EveryTileHasOneUseAcrossAPrecisionChange) {
  Frame(StartView());
  const std::vector<THeightData *> before = terrain.HeldTiles();
  ASSERT_FALSE(before.empty());
  // Patches depend on the precision, so changing it lets go of the tiles and drops their patches.
  // The tiles themselves stay pooled until a trim, which is why the old pointers can still be read
  // below.
  terrain.SetCLODPrecision(50);
  EXPECT_TRUE(terrain.HeldTiles().empty());
  for (const THeightData *tile : before) {
    ASSERT_EQ(tile->UseCount(), 0);
    ASSERT_EQ(terrain.PatchOf(tile), nullptr) << "patches are built anew with the new precision";
  }
  Frame(StartView());
  const std::vector<THeightData *> after = terrain.HeldTiles();
  EXPECT_EQ(Origins(after), Origins(before));
  for (const THeightData *tile : after)
    ASSERT_EQ(tile->UseCount(), 1);
  // The pool can be cleared only once no tile is in use, so a use counted twice during the change
  // would show here.
  terrain.DropAllTiles();
  EXPECT_NO_THROW(heights.ClearPool());
}

// At a scale of 4 the move is 1250 samples. The first range covers X origins from -400 to 400 and
// the second from 848 to 1648, so no tile is shared and the frame's trim must free the whole first
// set.
TEST_F(GameTerrain, TilesLeavingTheRangeAreLetGoAndTrimmed) {
  Frame(StartView());
  const std::set<std::pair<int, int>> first = Origins(terrain.HeldTiles());
  // 5000 scene units further the two ranges do not meet.
  Frame(ViewFrom({5000, -1, -2.5f}, {0, 1, 0}, {0, 0, 1}));
  const std::set<std::pair<int, int>> second = Origins(terrain.HeldTiles());
  EXPECT_EQ(second.size(), first.size());
  for (const auto &origin : second)
    ASSERT_EQ(first.count(origin), 0u);
  EXPECT_EQ(heights.TileCount(), static_cast<int>(second.size()));
}

TEST(TerrainRendererLifetime, TilesLetGoOfKeepTheirPatchUntilTheRendererGoes) {
  TGLTestContext context;
  TGLBitmapHDS heights(nullptr);
  heights.Picture().LoadFromFile(assets + "/heightmap.bmp");
  // The large pool keeps tiles alive after the renderer lets go of them, which is the situation
  // this test needs.
  heights.SetMaxPoolSize(1 << 30); // nothing is trimmed for size
  {
    TGLTerrainRenderer terrain(nullptr);
    terrain.Scale().SetVector(4, 4, 0.75f);
    terrain.SetHeightDataSource(&heights);
    TRenderContextInfo start = StartView(), away = ViewFrom({5000, -1, -2.5f}, {0, 1, 0}, {0, 0, 1});
    terrain.DrawTerrain(start);
    terrain.DrawTerrain(away);
    std::vector<THeightData *> held = terrain.HeldTiles();
    const std::set<THeightData *> heldSet(held.begin(), held.end());
    int letGoWithPatch = 0;
    // The lock is declared after the renderer, so at the end of the block it is released before
    // the renderer is destroyed.
    TListLock<THeightDataPtr> lock(heights.Tiles());
    for (const THeightDataPtr &tile : lock.Items()) {
      if (heldSet.count(tile.get()))
        continue;
      EXPECT_EQ(tile->UseCount(), 0);
      const bool withPatch = terrain.PatchOf(tile.get()) != nullptr;
      // A tile that is let go but still has a patch must tell the renderer when it is destroyed,
      // so that the patch goes with it. Without a patch there is nothing to tell.
      EXPECT_EQ(tile->OnDestroying.Contains(&terrain), withPatch) << "listened to only while it has a patch";
      letGoWithPatch += withPatch;
    }
    // Guards against an empty check: at least one pooled tile must have kept its patch for the
    // loop to prove something.
    EXPECT_GT(letGoWithPatch, 0);
  }
  {
    TListLock<THeightDataPtr> lock(heights.Tiles());
    for (const THeightDataPtr &tile : lock.Items())
      EXPECT_TRUE(tile->OnDestroying.Empty()) << "a pooled tile would call back into a renderer that is gone";
  }
  // The renderer is gone; its patches go with their tiles.
  heights.MarkAllStale();
  // The size limit would keep these tiles, but a stale tile that nobody uses is freed whatever the
  // limit.
  heights.TrimPool();
  EXPECT_EQ(heights.TileCount(), 0);
}

TEST_F(GameTerrain, HeldTilesMadeStaleAreReplacedByTheNextFrameAndFreedThen) {
  Frame(StartView());
  const std::vector<THeightData *> old = terrain.HeldTiles();
  ASSERT_FALSE(old.empty());
  heights.MarkAllStale();
  heights.TrimPool();
  EXPECT_EQ(terrain.HeldTiles(), old) << "in use: kept as they were";
  // The first frame's tiles are freed during this one, so the pointers in old must not be followed
  // from here on.
  Frame(StartView());
  const std::vector<THeightData *> fresh = terrain.HeldTiles();
  EXPECT_EQ(fresh.size(), 51u * 51u);
  EXPECT_TRUE(std::none_of(fresh.begin(), fresh.end(), [](const THeightData *t) { return t->Stale(); }));
  EXPECT_EQ(heights.TileCount(), 51 * 51) << "the stale ones freed by the frame's trim";
}

// Checks that neighbouring patches meet without cracks. It rebuilds the vertices and triangles of
// all patches on one common grid, then looks for a vertex lying strictly inside some triangle's
// edge, where the two surfaces could part.
TEST_F(GameTerrain, PatchesAreDrawnOnlyOnceTheirNeighboursHaveForcedTheirSplits) {
  terrain.SetQualityDistance(60);
  const std::vector<TGLROAMPatch *> patches = Frame(StartView());
  ASSERT_GT(patches.size(), 100u);
  // The trees still stand after the frame: what each patch holds now is what was drawn.
  std::set<std::pair<int, int>> vertices;
  std::vector<std::array<std::pair<int, int>, 3>> triangles;
  TAffineVectorList v;
  TIntegerList indices;
  TTexPointList tc;
  // Room for 578 entries, twice the 17 x 17 samples of a patch.
  v.EnsureCapacity(17 * 17 * 2);
  tc.EnsureCapacity(17 * 17 * 2);
  int low = 0;
  for (TGLROAMPatch *p : patches) {
    // A placement is the centre of a 16-sample patch, so subtracting 8 gives its corner on the
    // common grid.
    const int ox = static_cast<int>(p->Placement().X) - 8, oy = static_cast<int>(p->Placement().Y) - 8;
    if (p->FullDetail()) {
      // A full-detail patch uses each of its 17 x 17 samples. Its vertices can split a neighbour's
      // edge and so must be in the set, but it has no tree to emit triangles from.
      for (int y = 0; y <= 16; ++y)
        for (int x = 0; x <= 16; ++x)
          vertices.insert({ox + x, oy + y});
      continue;
    }
    ++low;
    p->EmitTree(v, indices, tc);
    // The tree must hold as many triangles now as when it was drawn. A neighbour that forced a
    // split later would make this count larger. The lists are not cleared between patches, so the
    // check also needs each emit to start them afresh.
    ASSERT_EQ(indices.Count() / 3, p->TriangleCount())
        << "a split reached patch (" << ox << ", " << oy << ") after it was drawn";
    // Vertices are local to the patch. Adding the corner lets the same point compare equal
    // whichever patch it came from.
    auto at = [&](int i) {
      return std::pair<int, int>(ox + static_cast<int>(v[i].X), oy + static_cast<int>(v[i].Y));
    };
    for (int i = 0; i < v.Count(); ++i)
      vertices.insert(at(i));
    for (int i = 0; i < indices.Count(); i += 3)
      triangles.push_back({at(indices[i]), at(indices[i + 1]), at(indices[i + 2])});
  }
  EXPECT_GT(low, 100);
  // No vertex of any patch lies inside another patch's triangle edge.
  int open = 0;
  for (const auto &t : triangles)
    for (int e = 0; e < 3; ++e) {
      const auto a = t[static_cast<std::size_t>(e)], b = t[static_cast<std::size_t>((e + 1) % 3)];
      // The greatest common divisor is the number of grid steps along the edge. From (0, 0) to (4,
      // 4) it is 4, so (1, 1), (2, 2) and (3, 3) are looked up. An edge one step long has no inner
      // points, and the ends are left out because sharing them is normal.
      const int dx = b.first - a.first, dy = b.second - a.second,
                steps = std::gcd(std::abs(dx), std::abs(dy));
      for (int k = 1; k < steps; ++k)
        open += vertices.count({a.first + dx / steps * k, a.second + dy / steps * k}) != 0;
    }
  EXPECT_EQ(open, 0);
}

// Low-detail patches take their triangles from the limited pool, two roots each, so at most ten
// can be built. Full-detail patches do not draw on it.
TEST_F(GameTerrain, ATinyPoolSkipsLowDetailPatchesButStillDrawsFullDetailOnes) {
  terrain.SetQualityDistance(100);
  terrain.SetMaxCLODTriangles(20); // roots for ten patches
  const std::vector<TGLROAMPatch *> patches = Frame(StartView());
  int low = 0, full = 0;
  for (const TGLROAMPatch *p : patches)
    (p->FullDetail() ? full : low)++;
  EXPECT_GT(full, 0);
  EXPECT_LE(low, 10);
  EXPECT_EQ(terrain.HeldTiles().size(), 51u * 51u) << "skipped patches keep their tiles";
}

TEST_F(GameTerrain, ReleasingGLResourcesLetsGoOfEverything) {
  terrain.SetQualityDistance(100);
  Frame(StartView());
  terrain.ReleaseGLResources();
  EXPECT_TRUE(terrain.HeldTiles().empty());
  EXPECT_EQ(heights.TileCount(), 0);

  // A tile another user holds keeps the pool: the release runs while the window closes, where
  // no error can be shown.
  Frame(StartView());
  // 17 is the tile size plus one, since a patch needs the samples on both of its borders.
  THeightData *other = heights.RequestTile(0, 0, 17, TTileDataType::tdUInt8);
  other->AddUse();
  EXPECT_NO_THROW(terrain.ReleaseGLResources());
  EXPECT_TRUE(terrain.HeldTiles().empty());
  EXPECT_GT(heights.TileCount(), 0);
  // Gives the extra use back, so that no tile is still in use when the fixture is taken down.
  other->Release();
}

TEST_F(GameTerrain, ATerrainScaledToNothingOnAnAxisSaysSoOnceUntilMended) {
  terrain.SetName("ground");
  std::vector<std::string> warnings;
  // The handler refers to the local list, so the previous one is put back before the assertions,
  // which could leave the test early.
  const TWarningHandler previous = SetWarningHandler([&](const std::string &m) { warnings.push_back(m); });
  terrain.Scale().SetVector(4, 0, 0.75f);
  // Two frames with the same zero scale must give one warning between them. The third, with the
  // scale mended, must add none.
  Frame(StartView());
  Frame(StartView());
  terrain.Scale().SetVector(4, 4, 0.75f);
  Frame(StartView());
  SetWarningHandler(previous);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "TGLTerrainRenderer ground: Scale (4, 0, 0.75) is 0 on an axis, so the terrain is drawn flat "
                         "or not at all: give every axis a scale other than 0 (1 keeps its size)");
}

// --- sources with chosen tiles ---------------------------------------------------------------

// Tiles filled by a rule: empty west of X = 0, ready elsewhere with gentle slopes, and the
// texture-coordinate mode the test asks for.
class ChosenTiles : public ::testing::Test {
protected:
  ChosenTiles() {
    // Runs when a tile is prepared and reads the fixture's fields at that moment. A test must
    // therefore set them before its first frame, because tiles already prepared do not change.
    source.OnStartPreparingData = [this](THeightData *tile) {
      if (tile->OriginX() < 0) {
        tile->SetState(TTileState::tsEmpty);
        return;
      }
      tile->AllocateData(TTileDataType::tdInt16);
      for (int y = 0; y < tile->Size(); ++y)
        for (int x = 0; x < tile->Size(); ++x)
          tile->Int16Rows()[y][x] = static_cast<std::int16_t>((tile->OriginX() + x) * 37 % 900);
      // Columns alternate: origin 0 is red, 16 blue, 32 red.
      if (namedMaterials)
        tile->SetTileMaterialName((tile->OriginX() / 16) % 2 ? "blue" : "red");
      if (tile->OriginX() >= fromTileAt) {
        tile->SetTexCoordMode(mode);
        tile->SetTexCoordOffset({0.25f, 0.5f});
        tile->SetTexCoordScale({2, 3});
      }
    };
    source.SetFallbackHeight(256);
    terrain.SetHeightDataSource(&source);
  }
  std::vector<TGLROAMPatch *> FrameAbove(float x, float y, std::vector<THeightData *> *tiles = nullptr) {
    std::vector<TGLROAMPatch *> patches;
    terrain.OnPatchPostRender = [&patches](TRenderContextInfo &, const std::vector<TGLROAMPatch *> &list) {
      patches = list;
    };
    if (tiles)
      terrain.OnHeightDataPostRender = [tiles](TRenderContextInfo &, const std::vector<THeightData *> &list) {
        *tiles = list;
      };
    // Looks straight down from a height of 300 with a far plane of 400, which keeps the number of
    // tiles small.
    TRenderContextInfo rci = ViewFrom({x, y, 300}, {0, 0, -1}, {0, 1, 0}, 400);
    terrain.DrawTerrain(rci);
    return patches;
  }

  TGLTestContext context;
  // Tiles named after two library materials, column by column.
  bool namedMaterials = false;
  // Tiles from this X eastward get the chosen texture mode, offset and scale. The default is
  // beyond any tile a test visits, so the mode is normally left alone.
  int fromTileAt = 1 << 30;
  TTexCoordMode mode = TTexCoordMode::tcFromTile;
  TGLCustomHDS source{nullptr};
  TGLTerrainRenderer terrain{nullptr};
};

// The source leaves everything west of 0 empty, so a view centred on the origin covers both kinds
// of tile. Empty ones must be held, otherwise they would be asked for again, but nothing may be
// drawn for them or linked to them.
TEST_F(ChosenTiles, EmptyTilesAreHeldButGetNoPatchAndNoNeighbours) {
  std::vector<THeightData *> fetched;
  const std::vector<TGLROAMPatch *> patches = FrameAbove(0, 0, &fetched);
  int empty = 0;
  for (THeightData *tile : terrain.HeldTiles())
    if (tile->State() == TTileState::tsEmpty) {
      ++empty;
      EXPECT_EQ(terrain.PatchOf(tile), nullptr);
      EXPECT_EQ(tile->UseCount(), 1);
    }
  EXPECT_GT(empty, 0);
  EXPECT_TRUE(std::any_of(fetched.begin(), fetched.end(), [](const THeightData *t) {
    return t->State() == TTileState::tsEmpty;
  })) << "the post-render list names the empty tiles it fetched";
  int onTheEdge = 0;
  for (const TGLROAMPatch *p : patches) {
    EXPECT_GE(p->Tile()->OriginX(), 0);
    if (p->Tile()->OriginX() == 0) {
      ++onTheEdge;
      // The neighbour to the west is an empty tile without a patch, so the link has to be null.
      EXPECT_EQ(p->NeighbourXMinus(), nullptr);
    }
  }
  EXPECT_GT(onTheEdge, 0);
  // Over an empty tile the height is the source's fallback, scaled.
  EXPECT_FLOAT_EQ(terrain.HeightAtPoint({-40, 8, 0, 1}), 256.0f / 128);
}

// Patches that share a material may be drawn in one go. This test makes sure that such a group
// ends where the material changes.
TEST_F(ChosenTiles, EachTileMaterialColoursItsOwnPatchesThoughPatchesAreDrawnTogether) {
  TGLMaterialLibrary library(nullptr);
  const std::pair<const char *, std::array<std::uint8_t, 4>> colours[] = {{"red", {255, 0, 0, 255}},
                                                                          {"blue", {0, 0, 255, 255}}};
  for (const auto &[name, rgba] : colours) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 4; ++i)
      pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    TPicture picture;
    picture.SetPixels(2, 2, pixels);
    TTexture &texture = library.AddMaterial(name)->Material().Texture();
    texture.SetImage(picture);
    texture.SetDisabled(false);
  }
  namedMaterials = true;
  terrain.SetMaterialLibrary(&library);
  // Local X and Y straight onto the 64 x 64 pixels, seen from above.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One sample maps to one pixel, so each 16-sample tile is a 16-pixel column and four columns
  // fill the width. The view passed for the frame only chooses the tiles; where they land on
  // screen comes from these matrices.
  glOrtho(0, 64, 0, 64, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  // Lighting would tint the texture, and the checks below expect pure red and pure blue.
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_GT(FrameAbove(32, 32).size(), 4u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const TFramePixels pixels = ReadFramePixels();
  // The middle of each column of tiles, halfway up.
  for (int column = 0; column < 4; ++column) {
    const std::uint8_t *p = pixels.Pixel(16 * column + 8, 32);
    const bool red = column % 2 == 0;
    EXPECT_EQ(p[0], red ? 255 : 0) << "column " << column;
    EXPECT_EQ(p[2], red ? 0 : 255) << "column " << column;
  }
  // The library is local to the test and goes before the fixture's renderer, so it is detached
  // first.
  terrain.SetMaterialLibrary(nullptr);
}

// Tiles west of 64 take texture coordinates from their position and the others from the values the
// source gave. T runs against Y, hence the negative scale and the 1 in the offset. By position, a
// tile at (32, 16) gets offset (1, 0.5). By tile, the scale is (2/32, -3/32) and the offset (0.25,
// 1 + 0.5).
TEST_F(ChosenTiles, TextureCoordinatesFollowTheTilesMode) {
  terrain.SetTilesPerTexture(2); // one texture over 32 samples
  fromTileAt = 64;
  const std::vector<TGLROAMPatch *> patches = FrameAbove(64, 64);
  int byPosition = 0, byTile = 0;
  const float f = 1.0f / 32;
  for (const TGLROAMPatch *p : patches) {
    const float ox = static_cast<float>(p->Tile()->OriginX()), oy = static_cast<float>(p->Tile()->OriginY());
    if (p->Tile()->TexCoordMode() == TTexCoordMode::tcFromPosition) {
      ++byPosition;
      EXPECT_EQ(p->UVScale(), (TTexPoint{f, -f}));
      EXPECT_EQ(p->UVOffset(), (TTexPoint{ox * f, 1 - oy * f}));
    } else {
      ++byTile;
      EXPECT_EQ(p->UVScale(), (TTexPoint{f * 2, -f * 3}));
      EXPECT_EQ(p->UVOffset(), (TTexPoint{0.25f, 1.5f}));
    }
  }
  EXPECT_GT(byPosition, 0);
  EXPECT_GT(byTile, 0);
}

TEST_F(ChosenTiles, AnUnknownTextureModeFailsTheFrameAndRestoresTheGLState) {
  fromTileAt = 0;
  // A value outside the enumeration, so that building a patch throws in the middle of a frame.
  mode = static_cast<TTexCoordMode>(7);
  GLint depthBefore = 0, depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  try {
    FrameAbove(64, 64);
    ADD_FAILURE() << "the frame went through";
  } catch (const EAssertionFailed &e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  // The matrix stack and the vertex array must be as before even though the frame was left by an
  // exception, or later drawing would start from a wrong state.
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  for (const THeightData *tile : terrain.HeldTiles())
    EXPECT_EQ(terrain.PatchOf(tile), nullptr) << "no half-made patch is left on a tile";
}

// --- source changes --------------------------------------------------------------------------

TEST(TerrainRendererSource, ChangingTheSourceLetsGoAndClearsTheOldPool) {
  TGLCustomHDS first(nullptr), second(nullptr);
  TGLTerrainRenderer terrain(nullptr);
  terrain.SetHeightDataSource(&first);
  terrain.FindTile(0, 0, true);
  terrain.FindTile(16, 0, true);
  ASSERT_EQ(first.TileCount(), 2);
  // The renderer has to let go of both tiles before the old pool is cleared, since a pool with a
  // tile in use refuses to be cleared.
  terrain.SetHeightDataSource(&second);
  EXPECT_EQ(terrain.HeightDataSource(), &second);
  EXPECT_TRUE(terrain.HeldTiles().empty());
  EXPECT_EQ(first.TileCount(), 0);
}

TEST(TerrainRendererSource, AnOldSourceStillInUseElsewhereStaysInPlace) {
  TGLCustomHDS second(nullptr);
  TGLTerrainRenderer terrain(nullptr);
  {
    // Declared in an inner block so that it is destroyed while the renderer still lives.
    TGLCustomHDS first(nullptr);
    terrain.SetHeightDataSource(&first);
    terrain.FindTile(0, 0, true);
    THeightData *other = first.RequestTile(32, 0, 17, TTileDataType::tdInt16);
    other->AddUse();
    try {
      terrain.SetHeightDataSource(&second);
      ADD_FAILURE() << "the change went through";
    } catch (const Exception &e) {
      EXPECT_STREQ(e.what(), "ERR: HeightData still in use");
    }
    // The failed change must leave the old source in place, not a renderer halfway between two.
    EXPECT_EQ(terrain.HeightDataSource(), &first);
    other->Release();
  }
  // The first source told the renderer it was going.
  EXPECT_EQ(terrain.HeightDataSource(), nullptr);
  terrain.SetHeightDataSource(&second);
  EXPECT_EQ(terrain.HeightDataSource(), &second);
}

TEST(TerrainRendererSource, ARayHitsTheSurfaceAlongTheRenderersVertical) {
  TGLBitmapHDS heights(nullptr);
  heights.Picture().LoadFromFile(assets + "/heightmap.bmp");
  TGLTerrainRenderer terrain(nullptr);
  TVector point, normal;
  // Without a source there is no surface, so the ray misses whatever its direction.
  EXPECT_FALSE(terrain.IntersectRay({0, 0, 100, 1}, {0, 0, -1, 0}, &point, &normal));
  terrain.SetHeightDataSource(&heights);
  terrain.Scale().SetVector(4, 4, 0.75f);
  THeightMap map;

  // The game's renderer: Z up.
  ASSERT_TRUE(terrain.IntersectRay({1200, -20, 300, 1}, {0, 0, -1, 0}, &point, &normal));
  EXPECT_NEAR(point.Z, map.SceneHeight(44, 251), 0.01f);
  EXPECT_NEAR(point.X, 1200, 1e-3f);
  EXPECT_GT(normal.Z, 0.5f);
  EXPECT_NEAR(VectorLength(normal), 1, 1e-4f);

  // Turned so that its heights run along the scene's Y: local (x, y, z) is scene (x, z, -y).
  terrain.Direction().SetVector(0, 1, 0);
  terrain.Up().SetVector(0, 0, -1);
  ASSERT_TRUE(terrain.IntersectRay({1200, 300, 20, 1}, {0, -1, 0, 0}, &point, &normal));
  EXPECT_NEAR(point.Y, map.SceneHeight(44, 251), 0.01f);
  // The height look-up and the ray must agree on a turned renderer too, which fails if either
  // takes the scene's Z for the vertical.
  EXPECT_NEAR(point.Y, terrain.HeightAtPoint(point), 0.001f);
  EXPECT_GT(normal.Y, 0.5f);
}

// --- the form description --------------------------------------------------------------------

// A source class of this test's own, so that the description can name one.
class TFlatTestHDS : public TGLCustomHDS {
public:
  explicit TFlatTestHDS(TComponent *owner) : TGLCustomHDS(owner) {}
  // Must be the same name the class is registered under below.
  std::string ClassName() const override { return "TFlatTestHDS"; }
};

TEST(TerrainRendererForm, PublishedPropertiesComeFromTheDescription) {
  RegisterAppClasses();
  RegisterTerrainClasses();
  RegisterTerrainClasses(); // twice is harmless
  RegisterComponentClass<TFlatTestHDS>("TFlatTestHDS");
  PublishedClasses().Class("TFlatTestHDS");
  TForm form(nullptr);
  // The renderer names matLib and heights before either is described, so references can be settled
  // only after the whole text has been read.
  ReadFormDescription(form, R"(
Form1 : TForm {
  Scene1 : TScene {
    terrainRenderer : TGLTerrainRenderer {
      Scale = (4, 4, 0.75)
      Material.MaterialLibrary = matLib
      Material.LibMaterialName = "LibMaterial"
      HeightDataSource = heights
      TilesPerTexture = 2
      TileSize = 20
      QualityDistance = 150
      MaxCLODTriangles = 1000
      CLODPrecision = 40
      MaterialLibrary = matLib
    }
  }
  matLib : TGLMaterialLibrary { LibMaterial : TGLLibMaterial { } }
  heights : TFlatTestHDS { }
}
)",
                      "terrain.form", [](const std::string &name) -> std::vector<std::uint8_t> {
                        // Called when a property needs a file. This description needs none, so a
                        // request for one fails the test.
                        throw Exception("no file " + name);
                      });
  auto *scene = dynamic_cast<TScene *>(form.FindComponent("Scene1"));
  ASSERT_NE(scene, nullptr);
  auto *terrain = dynamic_cast<TGLTerrainRenderer *>(scene->FindSceneObject("terrainRenderer"));
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain->HeightDataSource(), form.FindComponent("heights"));
  EXPECT_EQ(terrain->MaterialLibrary(), form.FindComponent("matLib"));
  EXPECT_EQ(terrain->Material().MaterialLibrary(), form.FindComponent("matLib"));
  EXPECT_EQ(terrain->Material().LibMaterialName(), "LibMaterial");
  EXPECT_EQ(terrain->TilesPerTexture(), 2.0f);
  // The description says 20. Reading 32 shows that the value went through the setter and was
  // rounded up like any other.
  EXPECT_EQ(terrain->TileSize(), 32);
  EXPECT_EQ(terrain->QualityDistance(), 150.0f);
  EXPECT_EQ(terrain->MaxCLODTriangles(), 1000);
  EXPECT_EQ(terrain->CLODPrecision(), 40);
  EXPECT_EQ(terrain->Scale().AsVector(), (TVector{4, 4, 0.75f, 0}));
  EXPECT_TRUE(terrain->ObjectStyle() & osDirectDraw);
}

// --- sharing a source, and limits --------------------------------------------------------------

TEST_F(GameTerrain, TwoRenderersOnOneSourceEachKeepTheirOwnPatches) {
  TGLTerrainRenderer second{nullptr};
  second.Scale().SetVector(4, 4, 0.75f);
  second.SetTilesPerTexture(4);
  second.SetHeightDataSource(&heights);
  TRenderContextInfo view = StartView();
  Frame(view);
  second.DrawTerrain(view);
  const std::vector<THeightData *> shared = terrain.HeldTiles();
  ASSERT_EQ(Origins(second.HeldTiles()), Origins(shared));
  int both = 0;
  for (THeightData *tile : shared) {
    // One use from each renderer. Both look up tiles in the same pool, so they must get the same
    // objects.
    EXPECT_EQ(tile->UseCount(), 2);
    EXPECT_EQ(tile->OnDestroying.Count(), 2);
    const TGLROAMPatch *mine = terrain.PatchOf(tile), *theirs = second.PatchOf(tile);
    if (!mine || !theirs)
      continue; // out of view: held without a patch
    ++both;
    // One texture per tile of 16 samples gives 1/16, and four tiles per texture give 1/64. Were
    // patches kept one to a tile, the second renderer would overwrite or reuse the first one's.
    EXPECT_EQ(mine->UVScale().S, 1.0f / 16);
    EXPECT_EQ(theirs->UVScale().S, 1.0f / 64) << "each patch carries its own renderer's settings";
  }
  EXPECT_GT(both, 0);

  // The shared tiles made stale stay while either renderer holds them; both draw on afresh,
  // and the stale ones go, with their patches, once the second has let go too.
  const int patches = terrain.PatchCount();
  heights.MarkAllStale();
  heights.TrimPool();
  EXPECT_EQ(terrain.HeldTiles(), shared);
  Frame(view);
  // The first renderer has built patches for fresh tiles, but the second still holds the stale
  // tiles, so the first one's older patches are alive as well.
  EXPECT_EQ(terrain.PatchCount(), 2 * patches) << "the stale tiles' patches wait for their tiles";
  second.DrawTerrain(view);
  EXPECT_EQ(Origins(second.HeldTiles()), Origins(terrain.HeldTiles()));
  // The second frame gave up the last uses of the stale tiles, so its trim freed them and the
  // first renderer's old patches with them.
  EXPECT_EQ(terrain.PatchCount(), patches);
  EXPECT_EQ(heights.TileCount(), static_cast<int>(shared.size()));
}

TEST_F(GameTerrain, ARendererNeverFreesAnAttachmentItDidNotMake) {
  // Counts its living instances, so that a deletion by anyone but the test shows as 0.
  struct TCounted : THeightDataAttachment {
    explicit TCounted(int &alive) : Alive(alive) { ++Alive; }
    ~TCounted() override { --Alive; }
    int &Alive;
  };
  Frame(StartView());
  THeightData *tile = terrain.HeldTiles().front();
  int alive = 0;
  auto own = std::make_unique<TCounted>(alive);
  tile->SetAttachment(own.get());
  // The change drops every patch and the next frame builds them anew, so the renderer passes over
  // the foreign attachment both when removing and when creating.
  terrain.SetCLODPrecision(50);
  Frame(StartView());
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(tile->Attachment(), own.get());
  terrain.DropAllTiles();
  // The tile is destroyed here and its pointer must not be used afterwards. The attachment still
  // belongs to the test's own pointer.
  heights.ClearPool();
  EXPECT_EQ(alive, 1) << "nor does the tile";
}

TEST_F(GameTerrain, ReleasingGLResourcesReachesPatchesOfTilesAnotherUserHolds) {
  terrain.SetQualityDistance(100); // full-detail patches draw through display lists
  Frame(StartView());
  const std::vector<THeightData *> first = terrain.HeldTiles();
  // With a pool size of 0 these tiles would be freed as soon as the renderer moved away. The extra
  // use keeps them, along with their patches, outside the renderer's held list.
  for (THeightData *tile : first)
    tile->AddUse();                                         // another user keeps them pooled
  Frame(ViewFrom({5000, -1, -2.5f}, {0, 1, 0}, {0, 0, 1})); // the renderer lets go of them
  int listed = 0;
  for (THeightData *tile : first)
    if (const TGLROAMPatch *patch = terrain.PatchOf(tile))
      listed += patch->HasDisplayList();
  // Without at least one patch with a display list, the check after the release would prove
  // nothing.
  ASSERT_GT(listed, 0);
  terrain.ReleaseGLResources();
  for (THeightData *tile : first) {
    if (const TGLROAMPatch *patch = terrain.PatchOf(tile)) {
      EXPECT_FALSE(patch->HasDisplayList()) << "a name of the context that goes";
    }
    // Given back only after the patch was looked at, since the tile may be freed once nobody uses
    // it.
    tile->Release();
  }
}

// At a scale of 0.01 the far plane would be billions of tiles away, so only the limit keeps the
// number of visited tiles bounded.
TEST_F(GameTerrain, AFarSightedCameraVisitsAtMostTheVisitRange) {
  terrain.Scale().SetVector(0.01f, 0.01f, 0.75f);
  Frame(ViewFrom({0, -1, 2000}, {0, 0, -1}, {0, 1, 0}, 1e9f));
  const std::size_t side = 2 * TGLTerrainRenderer::MaxVisitRange + 1;
  EXPECT_LE(terrain.HeldTiles().size(), side * side);
  // The lower bound shows that the limit was really reached; an ordinary short range would also
  // pass the upper one.
  EXPECT_GT(terrain.HeldTiles().size(), (side - 2) * (side - 2));

  // Larger tiles reach as far in samples, not in tiles.
  terrain.SetTileSize(128);
  Frame(ViewFrom({0, -1, 2000}, {0, 0, -1}, {0, 1, 0}, 1e9f));
  // 8 tiles of 128 samples reach 1024 samples each way, as 64 tiles of 16 would. Eight on each
  // side plus the eye's own tile make 17.
  EXPECT_EQ(terrain.VisitRangeLimit(), 8);
  EXPECT_LE(terrain.HeldTiles().size(), 17u * 17u);
}

} // namespace
