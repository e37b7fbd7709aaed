#include <driftfield/Terrain/GLROAMPatch.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/GL/Extensions.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace driftfield {

namespace {

// The nodes are made as they are handed out: storage that a frame never reaches is never
// written, so a large pool costs no time until it is used.
struct TNodePool {
  std::unique_ptr<std::byte[]> Storage;
  int Capacity = 0;
  int Count = 0;
};

TNodePool &Pool() {
  static TNodePool pool;
  return pool;
}

// Rounds to the nearest integer, ties to even; values beyond the 32-bit range are held at
// its ends instead of overflowing.
int RoundToInt(float v) {
  constexpr float limit = 1073741824.0f;
  return static_cast<int>(std::nearbyint(std::clamp(v, -limit, limit)));
}

// In the reference (if any) that node holds to from, from becomes to.
void Relink(TTriNode *node, const TTriNode *from, TTriNode *to) {
  if (node->BaseNeighbour == from)
    node->BaseNeighbour = to;
  else if (node->LeftNeighbour == from)
    node->LeftNeighbour = to;
  else
    node->RightNeighbour = to;
}

// --- variance -----------------------------------------------------------------------------

struct TVarianceBuild {
  std::int16_t **Heights;
  std::vector<std::uint32_t> &Table;
  float Inverse;
  int NodeLimit;
  int Last = 1;

  // The grid point's height on the 16-bit scale shifted left by 8.
  int Z(int x, int y) const { return Heights[y][x] * 256; }

  // Fills the table for the subtree of node n (hypotenuse A-B, apex C) and answers the
  // largest error found in it.
  std::uint32_t TriangleVariance(int ax, int ay, int bx, int by, int cx, int cy, int n) {
    const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
    const int error = std::abs((Z(ax, ay) + Z(bx, by)) / 2 - Z(mx, my));
    std::uint32_t v = static_cast<std::uint32_t>(std::nearbyint(static_cast<float>(error) * Inverse));
    if (2 * n < NodeLimit) {
      const std::uint32_t left = TriangleVariance(cx, cy, ax, ay, mx, my, 2 * n);
      const std::uint32_t right = TriangleVariance(bx, by, cx, cy, mx, my, 2 * n + 1);
      v = std::max({v, left, right});
    }
    Table[static_cast<std::size_t>(n)] = v;
    return v;
  }

  // Half a bit per level: a node at depth d is shifted by e - d (left when positive), so that
  // the error is weighed by the size of its triangle.
  void ScaleVariance(int n, int e) {
    std::uint32_t &v = Table[static_cast<std::size_t>(n)];
    const int shift = (e >= 0 ? e : -e) >> 1;
    if (shift >= 32)
      v = 0;
    else
      v = e >= 0 ? v << shift : v >> shift;
    if (v > 0 && n > Last)
      Last = n;
    if (2 * n < NodeLimit) {
      ScaleVariance(2 * n, e - 1);
      ScaleVariance(2 * n + 1, e - 1);
    }
  }
};

// --- error bounds -------------------------------------------------------------------------

struct TBoundBuild {
  std::int16_t **Heights;
  std::vector<float> &Table;
  int NodeLimit;

  float Z(int x, int y) const { return Heights[y][x]; }

  // How far the plane of a finest triangle (hypotenuse A-B a cell's diagonal, apex C) lies
  // from the exact surface: nothing along the exact diagonal; across the other one, the two
  // diagonals' mean heights differ at the cell's centre (drawing halves it there, see
  // EmitLeaves, but a coarser triangle's bound counts from its plane).
  float Finest(int ax, int ay, int bx, int by, int cx, int cy) const {
    if ((ax - bx) * (ay - by) != -1)
      return 0;
    return std::fabs((Z(ax, ay) + Z(bx, by)) * 0.5f - (Z(cx, cy) + Z(ax + bx - cx, ay + by - cy)) * 0.5f);
  }

  // The bound of node n (hypotenuse A-B, apex C): the plane of the node lies within its own
  // midpoint error of its children's planes over each child, and those within their bounds of
  // the exact surface. The children of the last level of the table are the finest triangles.
  float Bound(int ax, int ay, int bx, int by, int cx, int cy, int n) {
    const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
    const float own = std::fabs((Z(ax, ay) + Z(bx, by)) * 0.5f - Z(mx, my));
    float below = 0;
    if (2 * n < NodeLimit)
      below = std::max(Bound(cx, cy, ax, ay, mx, my, 2 * n), Bound(bx, by, cx, cy, mx, my, 2 * n + 1));
    else
      below = std::max(Finest(cx, cy, ax, ay, mx, my), Finest(bx, by, cx, cy, mx, my));
    Table[static_cast<std::size_t>(n)] = own + below;
    return own + below;
  }
};

// A finest triangle: its node, hypotenuse A-B and apex C.
struct TFinestCut {
  TTriNode *Child;
  int Ax, Ay, Bx, By, Cx, Cy;
};

// The screen-space rule of the refinement, over grid coordinates and 16-bit steps.
struct TBoundRefinement {
  const TBoundBuild &Finest;
  const std::vector<float> *Bound;
  float EyeX, EyeY;
  /// Scene distance from the eye to the slab between the tile's lowest and highest samples.
  float VerticalGap;
  const TGLROAMPatch::TScreenErrorRule &Rule;

  // The least scene distance from the eye to a triangle of hypotenuse A-B (1 for an
  // orthogonal view): the triangle lies within its circumscribed circle, centred on the
  // hypotenuse's midpoint, of half its length.
  float Distance(int ax, int ay, int bx, int by) const {
    if (!Rule.Perspective)
      return 1;
    const float mx = 0.5f * static_cast<float>(ax + bx), my = 0.5f * static_cast<float>(ay + by);
    const float radius = 0.5f * std::hypot(static_cast<float>(ax - bx), static_cast<float>(ay - by));
    const float across = std::max(0.0f, std::hypot(EyeX - mx, EyeY - my) - radius) * Rule.HorizontalScale;
    return std::hypot(across, VerticalGap);
  }

  bool TooCoarse(float bound, int ax, int ay, int bx, int by) const {
    return bound > 0 &&
           bound * Rule.VerticalScale * Rule.PixelsPerUnit > Rule.MaxPixels * Distance(ax, ay, bx, by);
  }

  void RefineNode(TTriNode *t, int n, int ax, int ay, int bx, int by, int cx, int cy) const {
    if (!TooCoarse((*Bound)[static_cast<std::size_t>(n)], ax, ay, bx, by) || !SplitNode(t))
      return;
    const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
    if (2 * n < static_cast<int>(Bound->size())) {
      RefineNode(t->LeftChild, 2 * n, cx, cy, ax, ay, mx, my);
      RefineNode(t->RightChild, 2 * n + 1, bx, by, cx, cy, mx, my);
      return;
    }
    // The children are the finest triangles. One cut along the other diagonal of its cell is
    // drawn exact only beside the cell's other half (EmitLeaves); where its flat plane would
    // lie too far from the exact surface, that half is split out of the coarser triangle that
    // holds it.
    const TFinestCut cuts[] = {{t->LeftChild, cx, cy, ax, ay, mx, my},
                               {t->RightChild, bx, by, cx, cy, mx, my}};
    for (const TFinestCut &cut : cuts) {
      TTriNode *across = cut.Child->BaseNeighbour;
      if (across && across->BaseNeighbour != cut.Child &&
          TooCoarse(Finest.Finest(cut.Ax, cut.Ay, cut.Bx, cut.By, cut.Cx, cut.Cy), cut.Ax, cut.Ay, cut.Bx,
                    cut.By))
        SplitNode(across);
    }
  }
};

// --- refinement ---------------------------------------------------------------------------

struct TRefinement {
  int Ox, Oy;
  std::int64_t ZTerm;
  const std::vector<std::uint32_t> *Variance;

  std::int64_t Metric(int x, int y) const { return LodMetric(x, y, Ox, Oy, ZTerm); }
  std::int64_t VarianceOf(int n) const {
    return n < static_cast<int>(Variance->size()) ? (*Variance)[static_cast<std::size_t>(n)] : 0;
  }

  // mA, mB, mC: the metrics of the corners; the midpoint's is estimated from its ends.
  void RefineNode(TTriNode *t, int n, std::int64_t mA, std::int64_t mB, std::int64_t mC) const {
    const std::int64_t mM = (mA + mB) >> 1;
    if (mM < VarianceOf(n) && SplitNode(t) && 2 * n < static_cast<int>(Variance->size())) {
      RefineNode(t->LeftChild, 2 * n, mC, mA, mM);
      RefineNode(t->RightChild, 2 * n + 1, mB, mC, mM);
    }
  }
};

// Splitting down a leg to one-step triangles gives the edge every grid vertex, as the
// full-detail neighbour has it. Only the child whose hypotenuse lies on the leg is followed;
// n (always doubled) bounds the depth.
void SplitAlongBase(TTriNode *t, int n, int limit);

void SplitAlongLeftLeg(TTriNode *t, int n, int limit) {
  if (SplitNode(t) && 2 * n < limit)
    SplitAlongBase(t->LeftChild, 2 * n, limit);
}

void SplitAlongRightLeg(TTriNode *t, int n, int limit) {
  if (SplitNode(t) && 2 * n < limit)
    SplitAlongBase(t->RightChild, 2 * n, limit);
}

void SplitAlongBase(TTriNode *t, int n, int limit) {
  if (SplitNode(t) && 2 * n < limit) {
    SplitAlongRightLeg(t->LeftChild, 2 * n, limit);
    SplitAlongLeftLeg(t->RightChild, 2 * n, limit);
  }
}

// --- emission -----------------------------------------------------------------------------

struct TCorner {
  int X, Y, Index;
};

} // namespace

// Where an emitted grid point goes: placed and its texture coordinate mapped as it is made,
// in one pass over the vertices. The identity mapping leaves grid coordinates as they are.
struct TEmitMapping {
  TAffineVector Placement;
  TTexPoint Scale{1, 1};
  TTexPoint Offset{0, 0};
  /// Where each vertex's normal goes, taken from the grid's normals (Stride a row), or null.
  TAffineVectorList *Normals = nullptr;
  const TAffineVector *GridNormals = nullptr;
  int Stride = 0;

  const TAffineVector &GridNormal(int x, int y) const {
    return GridNormals[static_cast<std::size_t>(y) * static_cast<std::size_t>(Stride) +
                       static_cast<std::size_t>(x)];
  }
  void Add(TAffineVectorList &vertices, TTexPointList &texCoords, int x, int y, std::int16_t h) const {
    AddPoint(vertices, texCoords, static_cast<float>(x), static_cast<float>(y), static_cast<float>(h));
    if (Normals)
      Normals->Append(GridNormal(x, y));
  }
  // A point between grid points; its normal, if any, is the caller's to add.
  void AddPoint(TAffineVectorList &vertices, TTexPointList &texCoords, float gx, float gy, float h) const {
    texCoords.Add(gx * Scale.S + Offset.S, gy * Scale.T + Offset.T);
    vertices.Add(gx + Placement.X, gy + Placement.Y, h + Placement.Z);
  }
};

namespace {

struct TTreeEmitter {
  std::int16_t **Heights;
  TAffineVectorList &Vertices;
  TIntegerList &Indices;
  TTexPointList &TexCoords;
  const TEmitMapping &Mapping;
  /// Whether the finest triangles follow the exact surface's cell diagonals.
  bool ExactCells;

  TCorner AddGridVertex(int x, int y) {
    const int index = Vertices.Count();
    Mapping.Add(Vertices, TexCoords, x, y, Heights[y][x]);
    return {x, y, index};
  }

  void Triangle(int a, int c, int b) {
    // Counter-clockwise seen from +Z.
    Indices.Append(a);
    Indices.Append(c);
    Indices.Append(b);
  }

  void EmitNode(const TTriNode *t, const TCorner &a, const TCorner &b, const TCorner &c) {
    if (t->LeftChild) {
      const TCorner m = AddGridVertex((a.X + b.X) >> 1, (a.Y + b.Y) >> 1);
      EmitNode(t->LeftChild, c, a, m);
      EmitNode(t->RightChild, b, c, m);
    } else if (ExactCells && (a.X - b.X) * (a.Y - b.Y) == -1 && t->BaseNeighbour &&
               !t->BaseNeighbour->LeftChild && t->BaseNeighbour->BaseNeighbour == t) {
      // Half a cell cut along the diagonal the exact surface does not use, beside the cell's
      // other half: both are halved again through the cell's centre, at the exact surface's
      // height there (the mean of the other diagonal's ends), and so lie on the exact surface
      // and meet without a crack. Beside a coarser triangle the half stays whole, as its
      // neighbour's edge is.
      const int sx = a.X + b.X - c.X, sy = a.Y + b.Y - c.Y;
      const int m = Vertices.Count();
      Mapping.AddPoint(Vertices, TexCoords, 0.5f * static_cast<float>(a.X + b.X),
                       0.5f * static_cast<float>(a.Y + b.Y),
                       0.5f * (static_cast<float>(Heights[c.Y][c.X]) + static_cast<float>(Heights[sy][sx])));
      if (Mapping.Normals)
        Mapping.Normals->Append(VectorNormalize(Mapping.GridNormal(c.X, c.Y) + Mapping.GridNormal(sx, sy)));
      Triangle(a.Index, c.Index, m);
      Triangle(c.Index, b.Index, m);
    } else {
      Triangle(a.Index, c.Index, b.Index);
    }
  }
};

} // namespace

// --- node pool ----------------------------------------------------------------------------

void ResetNodePool(int capacity) {
  TNodePool &pool = Pool();
  pool.Count = 0;
  capacity = std::max(capacity, 0);
  // Never shrunk in memory: renderers with different budgets take turns without
  // reallocating it every frame.
  if (capacity > pool.Capacity || !pool.Storage)
    pool.Storage = std::make_unique_for_overwrite<std::byte[]>(
        static_cast<std::size_t>(std::max(capacity, 1)) * sizeof(TTriNode));
  pool.Capacity = capacity;
}

TTriNode *AllocNode() {
  TNodePool &pool = Pool();
  if (pool.Count >= pool.Capacity)
    return nullptr;
  return new (pool.Storage.get() + static_cast<std::size_t>(pool.Count++) * sizeof(TTriNode)) TTriNode;
}

int NodePoolCount() { return Pool().Count; }
int NodePoolCapacity() { return Pool().Capacity; }

bool SplitNode(TTriNode *t) {
  if (t->LeftChild)
    return true;
  // The triangle across the hypotenuse is coarser: it must be split first so that the two
  // share the new midpoint. Whether that worked shows below.
  if (t->BaseNeighbour && t->BaseNeighbour->BaseNeighbour != t)
    SplitNode(t->BaseNeighbour);

  TNodePool &pool = Pool();
  if (pool.Capacity - pool.Count < 2)
    return false;
  TTriNode *left = AllocNode();
  TTriNode *right = AllocNode();
  t->LeftChild = left;
  t->RightChild = right;
  left->BaseNeighbour = t->LeftNeighbour;
  left->LeftNeighbour = right;
  left->RightNeighbour = nullptr;
  right->BaseNeighbour = t->RightNeighbour;
  right->RightNeighbour = left;
  right->LeftNeighbour = nullptr;

  if (t->LeftNeighbour)
    Relink(t->LeftNeighbour, t, left);
  if (t->RightNeighbour)
    Relink(t->RightNeighbour, t, right);

  if (TTriNode *base = t->BaseNeighbour) {
    if (base->LeftChild) {
      base->LeftChild->RightNeighbour = right;
      right->LeftNeighbour = base->LeftChild;
      base->RightChild->LeftNeighbour = left;
      left->RightNeighbour = base->RightChild;
    } else {
      // Its own split joins the four children from its side.
      SplitNode(base);
    }
  }
  return true;
}

std::int64_t LodMetric(int x, int y, int ox, int oy, std::int64_t zTerm) {
  const std::int64_t dx = x - ox, dy = y - oy;
  const float f = static_cast<float>(dx * dx + dy * dy + zTerm);
  const float metric = std::sqrt(f) + f * 0.01f;
  return static_cast<std::int64_t>(std::nearbyint(metric));
}

std::int64_t LodZTerm(float eyeZ) {
  if (!(eyeZ > 0))
    return 0;
  const float q = eyeZ * 0.0625f;
  // Far above every reachable metric; keeps the conversion defined.
  const float square = std::min(q * q, 1.0e18f);
  return static_cast<std::int64_t>(std::nearbyint(square));
}

// --- patch --------------------------------------------------------------------------------

void TGLROAMPatch::BindTile(THeightData *tile) {
  Assert(tile != nullptr && tile->Int16Rows() != nullptr);
  const int size = tile->Size() - 1;
  // The trees halve their triangles down to one grid step: the side must be a power of two.
  Assert(size >= 2 && (size & (size - 1)) == 0);
  // A patch taken back for another tile drops what it drew of the last one.
  if (tile != tile_)
    displayList_.DestroyHandle();
  tile_ = tile;
  patchSize_ = size;
  heights_ = tile->Int16Rows();
  normals_.clear();
  boundMin_.clear();
  boundMax_.clear();
}

void TGLROAMPatch::BuildNormals(const TOutsideHeight &outside) {
  Assert(heights_ != nullptr);
  const int s = patchSize_, n = s + 1;
  auto height = [&](int x, int y) {
    return x >= 0 && x <= s && y >= 0 && y <= s ? static_cast<float>(heights_[y][x]) : outside(x, y);
  };
  normals_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int y = 0; y <= s; ++y)
    for (int x = 0; x <= s; ++x) {
      // Twice (-dh/dx, -dh/dy, 1): the plane through the four neighbours' slopes. Both tiles
      // at a join read the same five samples for a shared point, so they agree exactly.
      const TAffineVector normal{height(x - 1, y) - height(x + 1, y), height(x, y - 1) - height(x, y + 1), 2};
      normals_[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x)] =
          VectorNormalize(normal);
    }
}

void TGLROAMPatch::BuildVarianceTable(std::vector<std::uint32_t> &table, int ax, int ay, int bx, int by,
                                      int cx, int cy, float inverse, int exponent) {
  // The whole tree is worked out in a buffer kept for the next build, and only what the
  // refinement reads is kept: a patch taken back for another tile fills the storage it has.
  static thread_local std::vector<std::uint32_t> work;
  work.assign(static_cast<std::size_t>(nodeLimit_), 0);
  TVarianceBuild build{heights_, work, inverse, nodeLimit_};
  build.TriangleVariance(ax, ay, bx, by, cx, cy, 1);
  build.ScaleVariance(1, exponent);
  // Past the last non-zero entry every node reads as 0: the refinement stops there.
  table.assign(work.begin(), work.begin() + build.Last + 1);
}

void TGLROAMPatch::BuildBoundTable(std::vector<float> &table, int ax, int ay, int bx, int by, int cx,
                                   int cy) {
  table.assign(static_cast<std::size_t>(nodeLimit_), 0);
  TBoundBuild build{heights_, table, nodeLimit_};
  build.Bound(ax, ay, bx, by, cx, cy, 1);
}

void TGLROAMPatch::BuildErrorBounds() {
  Assert(heights_ != nullptr && nodeLimit_ > 0);
  const int s = patchSize_;
  BuildBoundTable(boundMin_, 0, s, s, 0, 0, 0);
  BuildBoundTable(boundMax_, s, 0, 0, s, s, s);
  lowest_ = highest_ = heights_[0][0];
  for (int y = 0; y <= s; ++y)
    for (int x = 0; x <= s; ++x) {
      lowest_ = std::min(lowest_, static_cast<float>(heights_[y][x]));
      highest_ = std::max(highest_, static_cast<float>(heights_[y][x]));
    }
}

void TGLROAMPatch::RefineToBound() {
  const float half = 0.5f * static_cast<float>(patchSize_);
  // The eye in grid coordinates and 16-bit steps: the placement is the tile's centre.
  const float eyeZ = eyeOffset_.Z * 128;
  const float gap = std::max({0.0f, eyeZ - highest_, lowest_ - eyeZ}) * rule_.VerticalScale;
  std::vector<float> noTable;
  const TBoundBuild finest{heights_, noTable, nodeLimit_};
  TBoundRefinement r{finest, &boundMin_, eyeOffset_.X + half, eyeOffset_.Y + half, gap, rule_};
  const int s = patchSize_;
  r.RefineNode(rootMin_, 1, 0, s, s, 0, 0, 0);
  r.Bound = &boundMax_;
  r.RefineNode(rootMax_, 1, s, 0, 0, s, s, s);
}

void TGLROAMPatch::BuildVariance(int precision) {
  Assert(heights_ != nullptr);
  const float inverse = 1.0f / static_cast<float>(std::max(precision, 1));
  const int s = patchSize_;
  nodeLimit_ = 1;
  int exponent = -9;
  do {
    nodeLimit_ *= 4;
    ++exponent;
  } while (nodeLimit_ < s * s);
  BuildVarianceTable(varianceMin_, 0, s, s, 0, 0, 0, inverse, exponent);
  BuildVarianceTable(varianceMax_, s, 0, 0, s, s, s, inverse, exponent);
}

bool TGLROAMPatch::ResetTree() {
  neighbourXMinus_ = neighbourXPlus_ = neighbourYMinus_ = neighbourYPlus_ = nullptr;
  rootMin_ = AllocNode();
  rootMax_ = AllocNode();
  if (!rootMin_ || !rootMax_) {
    rootMin_ = rootMax_ = nullptr;
    return false;
  }
  rootMin_->BaseNeighbour = rootMax_;
  rootMax_->BaseNeighbour = rootMin_;
  rootMin_->LeftNeighbour = rootMin_->RightNeighbour = nullptr;
  rootMax_->LeftNeighbour = rootMax_->RightNeighbour = nullptr;
  return true;
}

void TGLROAMPatch::LinkXMinus(TGLROAMPatch *west) {
  // The edge X = 0 here is the west patch's edge X = S.
  if (!fullDetail_ && !west->fullDetail_ && HasTree() && west->HasTree()) {
    rootMin_->LeftNeighbour = west->rootMax_;
    west->rootMax_->LeftNeighbour = rootMin_;
  }
  neighbourXMinus_ = west;
  west->neighbourXPlus_ = this;
}

void TGLROAMPatch::LinkYMinus(TGLROAMPatch *north) {
  // The edge Y = 0 here is the other patch's edge Y = S.
  if (!fullDetail_ && !north->fullDetail_ && HasTree() && north->HasTree()) {
    rootMin_->RightNeighbour = north->rootMax_;
    north->rootMax_->RightNeighbour = rootMin_;
  }
  neighbourYMinus_ = north;
  north->neighbourYPlus_ = this;
}

void TGLROAMPatch::Refine() {
  if (fullDetail_ || !HasTree())
    return;
  const int s = patchSize_;
  // The metric measures from the rounded offset in grid coordinates, taken from the tile
  // centre as it stands.
  TRefinement r{RoundToInt(eyeOffset_.X), RoundToInt(eyeOffset_.Y), 0, &varianceMin_};

  auto fullDetailAt = [](const TGLROAMPatch *p) { return p && p->fullDetail_; };
  if (fullDetailAt(neighbourYMinus_))
    SplitAlongRightLeg(rootMin_, 1, nodeLimit_);
  if (fullDetailAt(neighbourYPlus_))
    SplitAlongRightLeg(rootMax_, 1, nodeLimit_);
  if (fullDetailAt(neighbourXPlus_))
    SplitAlongLeftLeg(rootMax_, 1, nodeLimit_);
  if (fullDetailAt(neighbourXMinus_))
    SplitAlongLeftLeg(rootMin_, 1, nodeLimit_);

  if (HasErrorBounds()) {
    RefineToBound();
    return;
  }
  r.ZTerm = LodZTerm(eyeOffset_.Z);
  r.RefineNode(rootMin_, 1, r.Metric(0, s), r.Metric(s, 0), r.Metric(0, 0));
  r.Variance = &varianceMax_;
  r.RefineNode(rootMax_, 1, r.Metric(s, 0), r.Metric(0, s), r.Metric(s, s));
}

void TGLROAMPatch::CheckBuffers(const TAffineVectorList &vertices, const TTexPointList &texCoords) const {
  Assert(heights_ != nullptr);
  // GL reads these arrays where they are: growing them here would move them away from it.
  if (vertices.Capacity() < MaxVertexCount() || texCoords.Capacity() < MaxVertexCount())
    throw EInvalidArgument("The terrain's work buffers are too small for the patch");
}

void TGLROAMPatch::EmitTree(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords) {
  EmitTreeMapped(vertices, indices, texCoords, TEmitMapping());
}

void TGLROAMPatch::EmitTreeMapped(TAffineVectorList &vertices, TIntegerList &indices,
                                  TTexPointList &texCoords, const TEmitMapping &mapping) {
  CheckBuffers(vertices, texCoords);
  Assert(HasTree());
  const int s = patchSize_;
  vertices.Clear();
  texCoords.Clear();
  indices.Clear();
  indices.EnsureCapacity(6 * s * s);
  EmitLeaves(vertices, indices, texCoords, mapping);
}

void TGLROAMPatch::AppendTree(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                              TAffineVectorList *normals) {
  Assert(heights_ != nullptr);
  if (fullDetail_ || !HasTree()) {
    triangleCount_ = 0;
    return;
  }
  const int before = indices.Count();
  EmitLeaves(vertices, indices, texCoords, Mapping(normals));
  triangleCount_ = (indices.Count() - before) / 3;
}

void TGLROAMPatch::EmitLeaves(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                              const TEmitMapping &mapping) const {
  const int s = patchSize_;
  TTreeEmitter emitter{heights_, vertices, indices, texCoords, mapping, HasErrorBounds()};
  const TCorner c00 = emitter.AddGridVertex(0, 0);
  const TCorner cS0 = emitter.AddGridVertex(s, 0);
  const TCorner c0S = emitter.AddGridVertex(0, s);
  const TCorner cSS = emitter.AddGridVertex(s, s);
  emitter.EmitNode(rootMin_, c0S, cS0, c00);
  emitter.EmitNode(rootMax_, cS0, c0S, cSS);
}

void TGLROAMPatch::EmitGridStrip(TAffineVectorList &vertices, TIntegerList &indices,
                                 TTexPointList &texCoords) {
  EmitGridStripMapped(vertices, indices, texCoords, TEmitMapping());
}

void TGLROAMPatch::EmitGridStripMapped(TAffineVectorList &vertices, TIntegerList &indices,
                                       TTexPointList &texCoords, const TEmitMapping &mapping) {
  CheckBuffers(vertices, texCoords);
  const int s = patchSize_, n = s + 1;
  vertices.Clear();
  texCoords.Clear();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      mapping.Add(vertices, texCoords, i, j, heights_[j][i]);
  indices.Clear();
  indices.EnsureCapacity(2 * s * s + 4 * s);
  // Two rows of cells per pass: right to left over rows j and j + 1, then back left to
  // right over rows j + 2 and j + 1; the repeated indices make degenerate turns.
  for (int j = 0; j < s; j += 2) {
    const int b = j * n;
    if (j > 0)
      indices.Append(b + s);
    for (int i = s; i >= 0; --i) {
      indices.Append(b + i);
      indices.Append(b + n + i);
    }
    indices.Append(b + n);
    indices.Append(b + 2 * n);
    for (int i = 0; i <= s; ++i) {
      indices.Append(b + 2 * n + i);
      indices.Append(b + n + i);
    }
    indices.Append(b + n + s);
  }
  indices.SetCount(indices.Count() - 1);
}

TEmitMapping TGLROAMPatch::Mapping(TAffineVectorList *normals) const {
  TEmitMapping mapping{placement_, uvScale_, uvOffset_};
  if (normals) {
    Assert(HasNormals());
    mapping.Normals = normals;
    mapping.GridNormals = normals_.data();
    mapping.Stride = patchSize_ + 1;
  }
  return mapping;
}

void TGLROAMPatch::Draw(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                        TAffineVectorList *normals) {
  if (normals) {
    // Filled in place, like the vertices: GL reads the array where it is.
    if (normals->Capacity() < MaxVertexCount())
      throw EInvalidArgument("The terrain's work buffers are too small for the patch");
    normals->Clear();
  }
  if (fullDetail_) {
    if (displayList_.Handle() == 0) {
      EmitGridStripMapped(vertices, indices, texCoords, Mapping(normals));
      displayList_.AllocateHandle();
      glNewList(displayList_.Handle(), GL_COMPILE);
      glDrawElements(GL_TRIANGLE_STRIP, indices.Count(), GL_UNSIGNED_INT, indices.List());
      glEndList();
      triangleCount_ = indices.Count() - 2 * patchSize_;
    }
    glCallList(displayList_.Handle());
    return;
  }
  if (!HasTree()) {
    triangleCount_ = 0;
    return;
  }
  EmitTreeMapped(vertices, indices, texCoords, Mapping(normals));
  DrawLockedTriangles(vertices.Count(), indices);
  triangleCount_ = indices.Count() / 3;
}

void DrawLockedTriangles(int vertexCount, const TIntegerList &indices) {
  const TExtensions &ext = GLExtensions();
  if (ext.EXT_compiled_vertex_array) {
    ext.glLockArraysEXT(0, vertexCount);
    glDrawElements(GL_TRIANGLES, indices.Count(), GL_UNSIGNED_INT, indices.List());
    ext.glUnlockArraysEXT();
  } else {
    glDrawElements(GL_TRIANGLES, indices.Count(), GL_UNSIGNED_INT, indices.List());
  }
}

} // namespace driftfield
