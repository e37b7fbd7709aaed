#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLROAMPatch.h>

#include "GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>
#include <utility>

using namespace driftfield;

namespace {

constexpr int S = 16;
using THeightFunction = std::function<std::int16_t(int x, int y)>;

// A ready tdInt16 tile whose sample (x, y) is height(originX + x, originY + y).
THeightDataPtr MakeTile(const THeightFunction &height, int originX = 0, int originY = 0, int side = S) {
  THeightDataPtr tile(new THeightData(nullptr, originX, originY, side + 1, TTileDataType::tdInt16));
  tile->AllocateData(TTileDataType::tdInt16);
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x)
      tile->Int16Rows()[y][x] = height(originX + x, originY + y);
  tile->SetState(TTileState::tsReady);
  return tile;
}

std::int16_t Flat(int, int) { return 0; }
std::int16_t RaisedCentre(int x, int y) { return x == 8 && y == 8 ? 128 : 0; }
// Rough ground: a fixed pseudo-random field, the same wherever a tile asks for it.
std::int16_t Rough(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<std::int16_t>(static_cast<int>((h >> 16) % 4096) * 4 - 8192);
}

std::unique_ptr<TGLROAMPatch> MakePatch(THeightData *tile, int precision = 100) {
  auto patch = std::make_unique<TGLROAMPatch>();
  patch->BindTile(tile);
  patch->BuildVariance(precision);
  return patch;
}

// The work buffers the renderer would hand over, sized for the patch.
struct TBuffers {
  TAffineVectorList Vertices;
  TIntegerList Indices;
  TTexPointList TexCoords;
  explicit TBuffers(const TGLROAMPatch &patch) {
    Vertices.EnsureCapacity(patch.MaxVertexCount());
    TexCoords.EnsureCapacity(patch.MaxVertexCount());
  }
};

using TPoint = std::pair<int, int>;

TPoint GridPoint(const TAffineVector &v) { return {static_cast<int>(v.X), static_cast<int>(v.Y)}; }

// The grid points of the emitted vertices that lie on the edge where the coordinate axis
// (0 for X, 1 for Y) has the value at.
std::set<int> EdgeVertices(const TAffineVectorList &vertices, int axis, int at) {
  std::set<int> along;
  for (const TAffineVector &v : vertices)
    if (static_cast<int>(v[axis]) == at)
      along.insert(static_cast<int>(v[1 - axis]));
  return along;
}

std::set<int> AllSteps() {
  std::set<int> steps;
  for (int i = 0; i <= S; ++i)
    steps.insert(i);
  return steps;
}

TEST(ROAMPatch, FlatTileDrawsTwoTrianglesFromItsCorners) {
  THeightDataPtr tile = MakeTile(Flat);
  auto patch = MakePatch(tile.get());
  EXPECT_EQ(patch->NodeLimit(), 256);
  EXPECT_EQ(patch->VarianceMinCount(), 2);
  EXPECT_EQ(patch->VarianceMaxCount(), 2);
  EXPECT_EQ(patch->VarianceMin()[1], 0u);
  EXPECT_EQ(patch->VarianceMax()[1], 0u);

  ResetNodePool(1000);
  ASSERT_TRUE(patch->ResetTree());
  patch->SetEyeOffset({0, 0, 0});
  patch->Refine();
  EXPECT_EQ(NodePoolCount(), 2) << "nothing to split on flat ground";

  TBuffers b(*patch);
  patch->EmitTree(b.Vertices, b.Indices, b.TexCoords);
  ASSERT_EQ(b.Vertices.Count(), 4);
  EXPECT_EQ(GridPoint(b.Vertices[0]), TPoint(0, 0));
  EXPECT_EQ(GridPoint(b.Vertices[1]), TPoint(S, 0));
  EXPECT_EQ(GridPoint(b.Vertices[2]), TPoint(0, S));
  EXPECT_EQ(GridPoint(b.Vertices[3]), TPoint(S, S));
  EXPECT_EQ(std::vector<int>(b.Indices.begin(), b.Indices.end()), (std::vector<int>{2, 0, 1, 1, 3, 2}));
}

TEST(ROAMPatch, ARaisedSampleGivesScaledVariancesAndSplitsBothRoots) {
  THeightDataPtr tile = MakeTile(RaisedCentre);
  auto patch = MakePatch(tile.get());
  // |0 - 128 * 256| / 100 = 327.68 -> 328, shifted right by 2 at depth 0 and by 3 at depth 1.
  EXPECT_EQ(patch->VarianceMin()[1], 82u);
  EXPECT_EQ(patch->VarianceMin()[2], 20u);
  EXPECT_EQ(patch->VarianceMax()[1], 82u);
  EXPECT_EQ(patch->VarianceMinCount(), 246);
  EXPECT_EQ(patch->VarianceMaxCount(), 246);

  // From (0, 0, 0) the hypotenuse ends measure 19 each: 19 < 82 splits both roots.
  ResetNodePool(1000);
  ASSERT_TRUE(patch->ResetTree());
  patch->SetEyeOffset({0, 0, 0});
  patch->Refine();
  EXPECT_NE(patch->RootMin()->LeftChild, nullptr);
  EXPECT_NE(patch->RootMax()->LeftChild, nullptr);

  // Far above, the same errors are too small to matter.
  ResetNodePool(1000);
  ASSERT_TRUE(patch->ResetTree());
  patch->SetEyeOffset({0, 0, 5000});
  patch->Refine();
  EXPECT_EQ(patch->RootMin()->LeftChild, nullptr);
  EXPECT_EQ(patch->RootMax()->LeftChild, nullptr);
}

TEST(ROAMPatch, PrecisionBelowOneCountsAsOne) {
  THeightDataPtr tile = MakeTile(RaisedCentre);
  auto one = MakePatch(tile.get(), 1);
  for (int precision : {0, -5}) {
    auto patch = MakePatch(tile.get(), precision);
    EXPECT_EQ(patch->VarianceMin(), one->VarianceMin()) << precision;
  }
}

TEST(ROAMPatch, MetricAndHeightTerm) {
  // sqrt(256) + 2.56 = 18.56 -> 19.
  EXPECT_EQ(LodMetric(0, 16, 0, 0, 0), 19);
  EXPECT_EQ(LodMetric(16, 0, 0, 0, 0), 19);
  EXPECT_EQ(LodMetric(3, 4, 3, 4, 0), 0);
  // d = 9 + 16 + 100 = 125: 11.18 + 1.25 = 12.43 -> 12.
  EXPECT_EQ(LodMetric(3, 4, 0, 0, 100), 12);
  // Ties go to the even neighbour: d = 50 gives 7.07 + 0.5 = 7.57 -> 8; d = 0 gives 0.
  EXPECT_EQ(LodMetric(5, 5, 0, 0, 0), 8);

  EXPECT_EQ(LodZTerm(160), 100);
  EXPECT_EQ(LodZTerm(0), 0);
  EXPECT_EQ(LodZTerm(-160), 0);
  EXPECT_EQ(LodZTerm(8), 0);  // 0.25 -> 0
  EXPECT_EQ(LodZTerm(24), 2); // 2.25 -> 2
}

TEST(ROAMPatch, APoolOfTwoNodesHoldsOnlyTheRoots) {
  THeightDataPtr tile = MakeTile(RaisedCentre);
  auto patch = MakePatch(tile.get());
  ResetNodePool(2);
  ASSERT_TRUE(patch->ResetTree());
  patch->SetEyeOffset({0, 0, 0});
  patch->Refine();
  EXPECT_EQ(patch->RootMin()->LeftChild, nullptr);
  EXPECT_EQ(patch->RootMax()->LeftChild, nullptr);
  TBuffers b(*patch);
  patch->EmitTree(b.Vertices, b.Indices, b.TexCoords);
  EXPECT_EQ(b.Indices.Count(), 6);

  // One node short of the roots: no tree this frame, and refining or drawing does nothing.
  auto second = MakePatch(tile.get());
  EXPECT_FALSE(second->ResetTree());
  EXPECT_FALSE(second->HasTree());
  second->Refine();
  second->Draw(b.Vertices, b.Indices, b.TexCoords);
  EXPECT_EQ(second->TriangleCount(), 0);

  ResetNodePool(-1);
  EXPECT_EQ(NodePoolCapacity(), 0);
  EXPECT_EQ(AllocNode(), nullptr);
}

TEST(ROAMPatch, SplittingNearTheBaseForcesTheTriangleAcrossIt) {
  // Root halves of one patch are each other's base neighbours; splitting a grandchild whose
  // base neighbour is coarser must split that one first.
  THeightDataPtr tile = MakeTile(Flat);
  auto patch = MakePatch(tile.get());
  ResetNodePool(100);
  ASSERT_TRUE(patch->ResetTree());
  TTriNode *rootMin = patch->RootMin(), *rootMax = patch->RootMax();
  ASSERT_TRUE(SplitNode(rootMin));
  EXPECT_NE(rootMax->LeftChild, nullptr) << "the diamond splits as one";
  // The children across the shared hypotenuse point at each other.
  EXPECT_EQ(rootMin->LeftChild->RightNeighbour, rootMax->RightChild);
  EXPECT_EQ(rootMax->RightChild->LeftNeighbour, rootMin->LeftChild);
  EXPECT_EQ(rootMin->RightChild->LeftNeighbour, rootMax->LeftChild);

  // Across the hypotenuse of rootMin's left child's left child lies rootMin's right child, a
  // level coarser: it is split first, and its half becomes the mutual base neighbour.
  ASSERT_TRUE(SplitNode(rootMin->LeftChild));
  TTriNode *deep = rootMin->LeftChild->LeftChild;
  TTriNode *coarser = rootMin->RightChild;
  ASSERT_EQ(deep->BaseNeighbour, coarser);
  ASSERT_EQ(coarser->LeftChild, nullptr);
  ASSERT_TRUE(SplitNode(deep));
  EXPECT_NE(coarser->LeftChild, nullptr);
  EXPECT_EQ(deep->BaseNeighbour, coarser->RightChild);
  EXPECT_EQ(coarser->RightChild->BaseNeighbour, deep);
}

TEST(ROAMPatch, EdgeTowardAFullDetailNeighbourCarriesEveryGridVertex) {
  THeightDataPtr tile = MakeTile(Flat), other = MakeTile(Flat);
  struct TCase {
    const char *Side;
    int Axis, At, OppositeAt;
    std::function<void(TGLROAMPatch &low, TGLROAMPatch &full)> Link;
  };
  const TCase cases[] = {
      {"-X", 0, 0, S, [](TGLROAMPatch &low, TGLROAMPatch &full) { low.LinkXMinus(&full); }},
      {"+X", 0, S, 0, [](TGLROAMPatch &low, TGLROAMPatch &full) { full.LinkXMinus(&low); }},
      {"-Y", 1, 0, S, [](TGLROAMPatch &low, TGLROAMPatch &full) { low.LinkYMinus(&full); }},
      {"+Y", 1, S, 0, [](TGLROAMPatch &low, TGLROAMPatch &full) { full.LinkYMinus(&low); }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Side);
    auto low = MakePatch(tile.get()), full = MakePatch(other.get());
    full->SetFullDetail(true);
    ResetNodePool(65536);
    ASSERT_TRUE(low->ResetTree());
    ASSERT_TRUE(full->ResetTree());
    c.Link(*low, *full);
    low->SetEyeOffset({1000, 1000, 1000});
    low->Refine();
    TBuffers b(*low);
    low->EmitTree(b.Vertices, b.Indices, b.TexCoords);
    EXPECT_EQ(EdgeVertices(b.Vertices, c.Axis, c.At), AllSteps());
    // Flat and far: the opposite edge keeps its corners only.
    EXPECT_EQ(EdgeVertices(b.Vertices, c.Axis, c.OppositeAt), (std::set<int>{0, S}));
  }
}

// --- no cracks ----------------------------------------------------------------------------

// The patches of a 3 x 3 block, linked and refined as the renderer does it, with every emitted
// triangle in block coordinates.
struct TPatchBlock {
  std::vector<THeightDataPtr> Tiles;
  std::vector<std::unique_ptr<TGLROAMPatch>> Patches;
  std::set<TPoint> Vertices;
  std::vector<std::array<TPoint, 3>> Triangles;

  TPatchBlock(const TAffineVector &eye, int fullDetailIndex, int precision) {
    ResetNodePool(65536);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        Tiles.push_back(MakeTile(Rough, col * S, row * S));
        Patches.push_back(MakePatch(Tiles.back().get(), precision));
        TGLROAMPatch &p = *Patches.back();
        p.SetFullDetail(static_cast<int>(Patches.size()) - 1 == fullDetailIndex);
        p.SetEyeOffset(eye - TAffineVector{col * S + S * 0.5f, row * S + S * 0.5f, 0});
        EXPECT_TRUE(p.ResetTree());
        if (col > 0)
          p.LinkXMinus(Patches[Patches.size() - 2].get());
        if (row > 0)
          p.LinkYMinus(Patches[Patches.size() - 4].get());
      }
    for (auto &p : Patches)
      p->Refine();
    for (int i = 0; i < 9; ++i)
      Collect(*Patches[static_cast<std::size_t>(i)], (i % 3) * S, (i / 3) * S);
  }

  void Collect(TGLROAMPatch &p, int dx, int dy) {
    TBuffers b(p);
    if (p.FullDetail()) {
      // Every grid point is a vertex; the cells' edges hold no other grid point.
      for (int y = 0; y <= S; ++y)
        for (int x = 0; x <= S; ++x)
          Vertices.insert({dx + x, dy + y});
      return;
    }
    p.EmitTree(b.Vertices, b.Indices, b.TexCoords);
    auto at = [&](int i) {
      const TPoint g = GridPoint(b.Vertices[i]);
      return TPoint(g.first + dx, g.second + dy);
    };
    for (int i = 0; i < b.Vertices.Count(); ++i)
      Vertices.insert(at(i));
    for (int i = 0; i < b.Indices.Count(); i += 3)
      Triangles.push_back({at(b.Indices[i]), at(b.Indices[i + 1]), at(b.Indices[i + 2])});
  }

  // Vertices lying inside an edge of a triangle that does not have them: where the mesh
  // would open up.
  std::vector<TPoint> TJunctions() const {
    std::vector<TPoint> found;
    for (const auto &t : Triangles)
      for (int e = 0; e < 3; ++e) {
        const TPoint a = t[static_cast<std::size_t>(e)], b = t[static_cast<std::size_t>((e + 1) % 3)];
        const int dx = b.first - a.first, dy = b.second - a.second;
        const int steps = std::gcd(std::abs(dx), std::abs(dy));
        for (int k = 1; k < steps; ++k) {
          const TPoint inside{a.first + dx / steps * k, a.second + dy / steps * k};
          if (Vertices.count(inside))
            found.push_back(inside);
        }
      }
    return found;
  }
};

TEST(ROAMPatch, NeighbouringPatchesMeetVertexToVertex) {
  struct TCase {
    const char *Name;
    TAffineVector Eye;
    int FullDetail;
    int Precision;
  };
  const TCase cases[] = {
      {"eye in a corner patch, all low detail", {5, 5, 10}, -1, 100},
      {"eye above the middle, all low detail", {24, 24, 40}, -1, 20},
      {"eye at an edge, fine precision", {16, 30, 2}, -1, 5},
      {"middle patch full detail", {24, 24, 10}, 4, 100},
      {"corner patch full detail", {40, 8, 10}, 2, 20},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TPatchBlock block(c.Eye, c.FullDetail, c.Precision);
    EXPECT_GT(block.Triangles.size(), 9u * 2u) << "the rough ground must be refined";
    const std::vector<TPoint> open = block.TJunctions();
    EXPECT_TRUE(open.empty()) << open.size() << " vertices in the middle of a neighbour's edge, first at ("
                              << open.front().first << ", " << open.front().second << ")";
  }
}

TEST(ROAMPatch, FullDetailStripCoversEveryCellCounterClockwise) {
  THeightDataPtr tile = MakeTile(Rough);
  auto patch = MakePatch(tile.get());
  TBuffers b(*patch);
  patch->EmitGridStrip(b.Vertices, b.Indices, b.TexCoords);
  ASSERT_EQ(b.Vertices.Count(), 289);
  ASSERT_EQ(b.Indices.Count(), 574);
  EXPECT_EQ(b.Vertices[5 * 17 + 3].Z, static_cast<float>(Rough(3, 5)));
  EXPECT_EQ(b.TexCoords[5 * 17 + 3], (TTexPoint{3, 5}));

  // Strip triangle k is (k, k+1, k+2), its first two swapped for odd k.
  std::map<std::tuple<int, int, bool>, int> halves; // (cell x, cell y, upper half) -> count
  int degenerate = 0;
  for (int k = 0; k + 2 < b.Indices.Count(); ++k) {
    int i0 = b.Indices[k], i1 = b.Indices[k + 1];
    const int i2 = b.Indices[k + 2];
    if (k % 2)
      std::swap(i0, i1);
    const TPoint p0 = GridPoint(b.Vertices[i0]), p1 = GridPoint(b.Vertices[i1]),
                 p2 = GridPoint(b.Vertices[i2]);
    const int area =
        (p1.first - p0.first) * (p2.second - p0.second) - (p1.second - p0.second) * (p2.first - p0.first);
    if (area == 0) {
      ++degenerate;
      continue;
    }
    EXPECT_GT(area, 0) << "triangle " << k << " faces down";
    const int minX = std::min({p0.first, p1.first, p2.first}),
              minY = std::min({p0.second, p1.second, p2.second});
    // Cut along (i, j)-(i + 1, j + 1): the upper half holds the corner (i, j + 1).
    const bool upper =
        (p0 == TPoint(minX, minY + 1)) || (p1 == TPoint(minX, minY + 1)) || (p2 == TPoint(minX, minY + 1));
    const bool lower =
        (p0 == TPoint(minX + 1, minY)) || (p1 == TPoint(minX + 1, minY)) || (p2 == TPoint(minX + 1, minY));
    EXPECT_NE(upper, lower) << "triangle " << k << " is not half of one cell cut along its diagonal";
    ++halves[{minX, minY, upper}];
  }
  EXPECT_EQ(halves.size(), 2u * S * S);
  for (const auto &[half, count] : halves)
    EXPECT_EQ(count, 1);
  EXPECT_EQ(degenerate, 572 - 2 * S * S);
}

TEST(ROAMPatch, BuffersTooSmallToStayPutAreRefused) {
  THeightDataPtr tile = MakeTile(Flat);
  auto patch = MakePatch(tile.get());
  ResetNodePool(10);
  ASSERT_TRUE(patch->ResetTree());
  TAffineVectorList vertices;
  TIntegerList indices;
  TTexPointList texCoords;
  vertices.EnsureCapacity(patch->MaxVertexCount() - 1);
  texCoords.EnsureCapacity(patch->MaxVertexCount());
  // The buffers are the caller's: too small ones are its mistake, named as such.
  EXPECT_THROW(patch->EmitTree(vertices, indices, texCoords), EInvalidArgument);
  EXPECT_THROW(patch->EmitGridStrip(vertices, indices, texCoords), EInvalidArgument);
}

TEST(ROAMPatch, BindTileWantsSixteenBitSamplesOnAPowerOfTwoGrid) {
  THeightDataPtr bytes(new THeightData(nullptr, 0, 0, 17, TTileDataType::tdUInt8));
  bytes->AllocateData(TTileDataType::tdUInt8);
  TGLROAMPatch patch;
  EXPECT_THROW(patch.BindTile(bytes.get()), EAssertionFailed);
  THeightDataPtr odd = MakeTile(Flat, 0, 0, 12);
  EXPECT_THROW(patch.BindTile(odd.get()), EAssertionFailed);
}

// --- drawing (real GL context) ------------------------------------------------------------

class ROAMPatchDrawing : public ::testing::Test {
protected:
  void Point(TBuffers &b) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, b.Vertices.List());
    glTexCoordPointer(2, GL_FLOAT, 0, b.TexCoords.List());
  }
  void TearDown() override {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  TGLTestContext context_;
};

TEST_F(ROAMPatchDrawing, FullDetailIsCompiledOnceAndCalledAfterwards) {
  THeightDataPtr tile = MakeTile(Rough);
  auto patch = MakePatch(tile.get());
  patch->SetFullDetail(true);
  patch->SetPlacement({100, 200, 0});
  patch->SetTextureMapping({0.5f, -0.25f}, {1, 2});
  TBuffers b(*patch);
  Point(b);
  const TAffineVector *storage = b.Vertices.List();
  patch->Draw(b.Vertices, b.Indices, b.TexCoords);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(patch->TriangleCount(), 542);
  EXPECT_TRUE(patch->HasDisplayList());
  EXPECT_EQ(b.Vertices.List(), storage) << "the buffers GL reads from must stay where they are";
  // Grid point (3, 5) placed at the tile centre's offset, its texture coordinate mapped.
  EXPECT_EQ(b.Vertices[5 * 17 + 3], (TAffineVector{103, 205, static_cast<float>(Rough(3, 5))}));
  EXPECT_EQ(b.TexCoords[5 * 17 + 3], (TTexPoint{3 * 0.5f + 1, 5 * -0.25f + 2}));

  // Later draws replay the list and leave the buffers alone.
  b.Vertices.Clear();
  patch->Draw(b.Vertices, b.Indices, b.TexCoords);
  EXPECT_EQ(b.Vertices.Count(), 0);
  EXPECT_EQ(patch->TriangleCount(), 542);
  patch->ReleaseGLResources();
  EXPECT_FALSE(patch->HasDisplayList());
}

// The renderer hands the patch of a destroyed tile to a tile that enters the view: bound
// again and rebuilt, it must be what a new patch for that tile would be, and must not replay
// what it drew of the old tile.
TEST_F(ROAMPatchDrawing, APatchBoundToAnotherTileIsAsIfMadeForIt) {
  THeightDataPtr smooth = MakeTile(RaisedCentre), rough = MakeTile(Rough, 16, 0);
  auto patch = MakePatch(smooth.get());
  patch->SetFullDetail(true);
  TBuffers b(*patch);
  Point(b);
  patch->Draw(b.Vertices, b.Indices, b.TexCoords);
  ASSERT_TRUE(patch->HasDisplayList());

  for (THeightData *tile : {rough.get(), smooth.get(), rough.get()}) {
    patch->BindTile(tile);
    patch->BuildVariance(100);
    const auto fresh = MakePatch(tile);
    EXPECT_EQ(patch->VarianceMin(), fresh->VarianceMin());
    EXPECT_EQ(patch->VarianceMax(), fresh->VarianceMax());
  }
  EXPECT_FALSE(patch->HasDisplayList()) << "the old tile's drawing is dropped";
  patch->Draw(b.Vertices, b.Indices, b.TexCoords);
  EXPECT_EQ(b.Vertices[5 * 17 + 3].Z, static_cast<float>(Rough(16 + 3, 5)));
}

TEST_F(ROAMPatchDrawing, LowDetailDrawsItsLeavesAsATriangleList) {
  THeightDataPtr tile = MakeTile(Rough);
  auto patch = MakePatch(tile.get());
  ResetNodePool(65536);
  ASSERT_TRUE(patch->ResetTree());
  patch->SetEyeOffset({0, 0, 20});
  patch->Refine();
  patch->SetPlacement({8, 8, 0});
  TBuffers b(*patch);
  Point(b);
  patch->Draw(b.Vertices, b.Indices, b.TexCoords);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(patch->TriangleCount(), 2);
  EXPECT_EQ(patch->TriangleCount() * 3, b.Indices.Count());
  EXPECT_EQ(b.Vertices[3], (TAffineVector{S + 8, S + 8, static_cast<float>(Rough(S, S))}));
  EXPECT_FALSE(patch->HasDisplayList());
}

} // namespace
