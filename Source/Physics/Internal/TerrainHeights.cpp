#include "TerrainHeights.h"

#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace driftfield {

namespace {

bool Answers(const THeightData *tile) {
  const TTileState state = tile->State();
  return !tile->Stale() && (state == TTileState::tsReady || state == TTileState::tsEmpty);
}

// std::floor of a value well inside the int range (the tile grid's), without the library's
// call: the same integer.
double Floor(double v) {
  const auto i = static_cast<double>(static_cast<long long>(v));
  return i > v ? i - 1 : i;
}

std::size_t Hash(int x, int y) {
  const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  return (ux * 0x9E3779B1u) ^ (uy * 0x85EBCA77u) ^ (uy >> 7);
}

} // namespace

TTerrainHeights::~TTerrainHeights() { Forget(); }

void TTerrainHeights::Forget() {
  for (TEntry &entry : table_)
    if (entry.Tile) {
      entry.Tile->OnDestroying.Remove(this);
      entry = {};
    }
  count_ = 0;
  last_ = nullptr;
  for (TCell &cell : cells_)
    cell.Tile = nullptr;
}

void TTerrainHeights::Begin(TGLTerrainRenderer *renderer) {
  THeightDataSource *source = renderer ? renderer->HeightDataSource() : nullptr;
  if (renderer != renderer_ || source != source_) {
    Forget();
    renderer_ = renderer;
    source_ = source;
    // Only where the renderer's query would read these very tiles.
    exact_ = renderer && source && typeid(*renderer) == typeid(TGLTerrainRenderer) &&
             source->SampleHeightReadsTiles();
  }
  ++begun_;
  if (!exact_)
    return;
  inverse_ = renderer->InvAbsoluteMatrix();
  zeroX_ = 0.0f * inverse_[2][0] + 0.0f * inverse_[3][0];
  zeroY_ = 0.0f * inverse_[2][1] + 0.0f * inverse_[3][1];
  scaleZ_ = renderer->Scale().AsVector().Z;
  fallback_ = source->FallbackHeight();
  const int tileSize = renderer->TileSize() + 1;
  if (tileSize != tileSize_) {
    tileSize_ = tileSize;
    const int side = tileSize - 1;
    tileSideIsPowerOfTwo_ = side > 0 && (side & (side - 1)) == 0;
    inverseTileSide_ = 1.0 / side;
    lastOffset_ = static_cast<float>(side);
    belowLastOffset_ = std::nextafter(lastOffset_, 0.0f);
  }
}

float TTerrainHeights::Height(float x, float y) {
  if (!exact_)
    return renderer_->HeightAtPoint({x, y, 0, 0});
  return Query(x, y);
}

void TTerrainHeights::Heights(const float *x, const float *y, float *heights, int count) {
  if (!exact_) {
    for (int i = 0; i < count; ++i)
      heights[i] = renderer_->HeightAtPoint({x[i], y[i], 0, 0});
    return;
  }
  for (int first = 0; first < count; first += MaxTogether)
    Together(x + first, y + first, heights + first, std::min(MaxTogether, count - first));
}

namespace {

// Four lanes of the same arithmetic as the scalar code's, lane by lane: each lane rounds as the
// scalar operation does, and the compiler keeps them in one vector register.
typedef float TLanes __attribute__((vector_size(16)));
typedef std::int32_t TLaneInts __attribute__((vector_size(16)));
typedef float TLanePair __attribute__((vector_size(8)));
typedef double TLaneDoubles __attribute__((vector_size(16)));
constexpr int LaneCount = 4;

// Points first to first + 3 of v, the lanes past count repeating the first point.
inline TLanes Lanes(const float *v, int first, int count) {
  auto at = [v, count](int i) { return v[i < count ? i : 0]; };
  return TLanes{at(first), at(first + 1), at(first + 2), at(first + 3)};
}

inline TLanes Broadcast(float v) { return TLanes{v, v, v, v}; }

// Bit by bit, a where the mask is set and b elsewhere.
inline TLanes Select(TLaneInts mask, TLanes a, TLanes b) {
  return reinterpret_cast<TLanes>((reinterpret_cast<TLaneInts>(a) & mask) | (reinterpret_cast<TLaneInts>(b) & ~mask));
}

// float(double(v) - origin) in each lane.
inline TLanes OffsetFrom(TLanes v, double origin) {
  const TLaneDoubles low = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), TLaneDoubles) - origin,
                     high = __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), TLaneDoubles) - origin;
  return __builtin_shufflevector(__builtin_convertvector(low, TLanePair), __builtin_convertvector(high, TLanePair),
                                 0, 1, 2, 3);
}

inline TLanes Lower(TLanes a, TLanes b) { return a < b ? a : b; }
inline TLanes Higher(TLanes a, TLanes b) { return a > b ? a : b; }
// The lowest and the highest lane.
inline float Lowest(TLanes v) {
  v = Lower(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
  return Lower(v, __builtin_shufflevector(v, v, 1, 0, 3, 2))[0];
}
inline float Highest(TLanes v) {
  v = Higher(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
  return Higher(v, __builtin_shufflevector(v, v, 1, 0, 3, 2))[0];
}
// Whether every lane's mask is set.
inline bool Every(TLaneInts mask) {
  mask &= __builtin_shufflevector(mask, mask, 2, 3, 0, 1);
  return (mask & __builtin_shufflevector(mask, mask, 1, 0, 3, 2))[0] != 0;
}

} // namespace

// Inlined wherever used: they run for every point asked.
[[gnu::always_inline]] inline const TTerrainHeights::TCell &TTerrainHeights::CellAt(const THeightData *tile, int ix, int iy) {
  TCell &cell = cells_[(ix & 1) | (iy & 1) << 1];
  if (!(cell.Tile == tile && cell.X == ix && cell.Y == iy)) {
    tile->CellSamples(ix, iy, cell.Samples);
    cell.Tile = tile, cell.X = ix, cell.Y = iy;
  }
  return cell;
}

[[gnu::always_inline]] inline float TTerrainHeights::Interpolate(const TCell &cell, float fx0, float fy0) const {
  const float *samples = cell.Samples;
  const float fx = fx0 - static_cast<float>(cell.X), fy = fy0 - static_cast<float>(cell.Y);
  // The cell is split along its diagonal from (ix, iy) to (ix + 1, iy + 1). Both triangles'
  // heights are worked out and one is taken by its bits: which one a point falls in is a coin
  // toss that a branch would guess wrong half the time.
  const float a = samples[1], b = samples[2];
  const float below = a + (samples[0] - a) * (1 - fx) + (samples[3] - a) * fy,
              above = b + (samples[3] - b) * fx + (samples[0] - b) * (1 - fy);
  const std::uint32_t takeBelow = 0u - static_cast<std::uint32_t>(fx > fy);
  const auto h = std::bit_cast<float>((std::bit_cast<std::uint32_t>(below) & takeBelow) |
                                      (std::bit_cast<std::uint32_t>(above) & ~takeBelow));
  return h * scaleZ_ / 128;
}

void TTerrainHeights::Together(const float *x, const float *y, float *heights, int count) {
  // The first point finds the tile.
  heights[0] = Query(x[0], y[0]);
  // More than four (a box's corners) are worked out at once when they all lie near it; fewer
  // are asked one by one, each mostly in a cell already read.
  if (count > LaneCount && LastAnswers() && !lastEmpty_ && tileSideIsPowerOfTwo_ &&
      InLastCells(x, y, heights, count))
    return;
  for (int i = 1; i < count; ++i)
    heights[i] = Query(x[i], y[i]);
}

bool TTerrainHeights::InLastCells(const float *x, const float *y, float *heights, int count) {
  // The points all lie in the last tile and in the two by two cells from the lowest column and
  // row among them (the corners of a body smaller than a cell): four at a time, without a
  // branch that depends on where each one falls, which costs more here than the arithmetic.
  // Lanes past the points repeat the first.
  static_assert(MaxTogether == 2 * LaneCount);
  TLanes fx[2], fy[2];
  for (int group = 0; group < 2; ++group) {
    const TLanes vx = Lanes(x, group * LaneCount, count), vy = Lanes(y, group * LaneCount, count);
    // Into the renderer's frame, then the offsets in the tile, as Query takes them.
    const TLanes localX = vx * inverse_[0][0] + vy * inverse_[1][0] + zeroX_,
                 localY = vx * inverse_[0][1] + vy * inverse_[1][1] + zeroY_;
    fx[group] = OffsetFrom(localX, lastX_), fy[group] = OffsetFrom(localY, lastY_);
  }
  // As Query tells a point of the last tile.
  auto inTile = [this](TLanes f) { return (f >= 0) & (f < lastOffset_); };
  if (!Every(inTile(fx[0]) & inTile(fy[0]) & inTile(fx[1]) & inTile(fy[1])))
    return false;
  // Truncation keeps the order of offsets that are not negative: the cells' columns and rows
  // are those of the lowest and highest offsets.
  const TLanes lowX = Lower(fx[0], fx[1]), lowY = Lower(fy[0], fy[1]), highX = Higher(fx[0], fx[1]),
               highY = Higher(fy[0], fy[1]);
  const int cellX = static_cast<int>(Lowest(lowX)), cellY = static_cast<int>(Lowest(lowY)),
            lastX = static_cast<int>(Highest(highX)), lastY = static_cast<int>(Highest(highY));
  if (!(lastX - cellX <= 1 && lastY - cellY <= 1))
    return false;
  // The cells in use, each in the place of its column's and row's evenness.
  for (int cy = cellY; cy <= lastY; ++cy)
    for (int cx = cellX; cx <= lastX; ++cx)
      CellAt(last_, cx, cy);
  TLanes samples[4][4];
  for (int k = 0; k < 4; ++k)
    for (int place = 0; place < 4; ++place)
      samples[place][k] = Broadcast(cells_[place].Samples[k]);
  TLanes results[2];
  for (int group = 0; group < 2; ++group) {
    // Each lane's samples from its cell, and Interpolate's arithmetic over them.
    const TLaneInts ix = __builtin_convertvector(fx[group], TLaneInts),
                    iy = __builtin_convertvector(fy[group], TLaneInts);
    const TLaneInts oddX = -(ix & 1), oddY = -(iy & 1);
    TLanes s[4];
    for (int k = 0; k < 4; ++k)
      s[k] = Select(oddY, Select(oddX, samples[3][k], samples[2][k]), Select(oddX, samples[1][k], samples[0][k]));
    const TLanes cx = fx[group] - __builtin_convertvector(ix, TLanes),
                 cy = fy[group] - __builtin_convertvector(iy, TLanes);
    const TLanes a = s[1], b = s[2];
    const TLanes below = a + (s[0] - a) * (1 - cx) + (s[3] - a) * cy,
                 above = b + (s[3] - b) * cx + (s[0] - b) * (1 - cy);
    results[group] = Select(cx > cy, below, above) * scaleZ_ / 128;
  }
  // Whole lanes into the heights (the first point's own height kept), which are then read one by
  // one; lanes read back from a copy that straddles two of them would wait for both.
  const float first = heights[0];
  std::memcpy(heights, &results[0], sizeof results[0]);
  heights[0] = first;
  if (count == MaxTogether) {
    std::memcpy(heights + LaneCount, &results[1], sizeof results[1]);
  } else {
    for (int i = LaneCount; i < count; ++i)
      heights[i] = results[1][i - LaneCount];
  }
  return true;
}

inline float TTerrainHeights::Query(float x, float y) {
  // A point inside the tile checked last in this test, where the tile's side is a power of two
  // (so that the source's division is exact): its offsets there are the ones the source takes,
  // and the tile the one it finds, since the tile's origin is the point's floor to a whole
  // side. Any other point, one on the last column (which the source moves just inside), or an
  // empty tile, is asked in full.
  if (LastAnswers() && !lastEmpty_ && tileSideIsPowerOfTwo_) {
    const float localX = x * inverse_[0][0] + y * inverse_[1][0] + zeroX_,
                localY = x * inverse_[0][1] + y * inverse_[1][1] + zeroY_;
    const auto fx0 = static_cast<float>(static_cast<double>(localX) - lastX_),
               fy0 = static_cast<float>(static_cast<double>(localY) - lastY_);
    if (fx0 >= 0 && fx0 < lastOffset_ && fy0 >= 0 && fy0 < lastOffset_)
      return Interpolate(CellAt(last_, static_cast<int>(fx0), static_cast<int>(fy0)), fx0, fy0);
  }
  return ExactHeight(x, y);
}

float TTerrainHeights::ExactHeight(float x, float y) {
  // The renderer's own arithmetic, step by step, so that the answer is the same to the bit:
  // the point into the renderer's frame (VectorTransform, of which only X and Y are needed),
  // then the source's tile of the grid.
  const TMatrix &m = inverse_;
  const float localX = x * m[0][0] + y * m[1][0] + zeroX_, localY = x * m[0][1] + y * m[1][1] + zeroY_;
  constexpr float limit = 2.0e9f;
  if (!(std::fabs(localX) < limit && std::fabs(localY) < limit))
    return fallback_ * scaleZ_ / 128;
  const double s = tileSize_ - 1;
  // Dividing by a power of two is multiplying by its inverse, exactly.
  const int originX =
                static_cast<int>(s * Floor(tileSideIsPowerOfTwo_ ? localX * inverseTileSide_ : localX / s)),
            originY =
                static_cast<int>(s * Floor(tileSideIsPowerOfTwo_ ? localY * inverseTileSide_ : localY / s));
  THeightData *tile = last_;
  if (!(LastAnswers() && lastX_ == originX && lastY_ == originY)) {
    const TFound found = TileAt(originX, originY);
    if (!found.Tile)
      // Not made yet: the renderer's query makes it, and the next one finds it.
      return renderer_->HeightAtPoint({x, y, 0, 0});
    tile = last_ = found.Tile, lastX_ = originX, lastY_ = originY, lastEmpty_ = found.Empty;
    lastBegun_ = begun_;
  }
  if (lastEmpty_)
    return fallback_ * scaleZ_ / 128;
  // As the source places a point in its tile: the last column and row belong to the next tile.
  auto offsetInTile = [this](float v, int origin) {
    const auto offset = static_cast<float>(static_cast<double>(v) - origin);
    return offset < lastOffset_ ? offset : belowLastOffset_;
  };
  // The tile's own interpolation (InterpolateAt), over the four samples of the cell, which the
  // queries of one test mostly share: they are read once for the cell.
  const float fx0 = offsetInTile(localX, originX), fy0 = offsetInTile(localY, originY);
  const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
  if (!(ix >= 0 && iy >= 0 && ix + 1 < tileSize_ && iy + 1 < tileSize_))
    return tile->InterpolateAt(fx0, fy0) * scaleZ_ / 128; // let the tile's own checks speak
  return Interpolate(CellAt(tile, ix, iy), fx0, fy0);
}

TTerrainHeights::TFound TTerrainHeights::TileAt(int originX, int originY) {
  if (!table_.empty()) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = Hash(originX, originY) & mask; table_[i].Tile; i = (i + 1) & mask) {
      TEntry &entry = table_[i];
      if (entry.OriginX == originX && entry.OriginY == originY) {
        if (entry.Checked == begun_)
          return {entry.Tile, entry.Empty};
        if (Answers(entry.Tile)) {
          entry.Checked = begun_;
          entry.Empty = entry.Tile->State() == TTileState::tsEmpty;
          return {entry.Tile, entry.Empty};
        }
        Remove(entry.Tile);
        break;
      }
    }
  }
  THeightData *tile = FindInPool(originX, originY);
  if (!tile)
    return {};
  Insert(tile);
  return {tile, tile->State() == TTileState::tsEmpty};
}

// The first answering tile of the source's grid at this origin, as the source's own query
// takes it.
THeightData *TTerrainHeights::FindInPool(int originX, int originY) {
  THeightDataSource *source = renderer_->HeightDataSource();
  TListLock<THeightDataPtr> lock(source->Tiles());
  for (const THeightDataPtr &tile : lock.Items())
    if (tile->OriginX() == originX && tile->OriginY() == originY && tile->Size() == tileSize_ &&
        Answers(tile.get()))
      return tile.get();
  return nullptr;
}

void TTerrainHeights::Insert(THeightData *tile) {
  if (2 * (count_ + 1) > static_cast<int>(table_.size()))
    Grow();
  const std::size_t mask = table_.size() - 1;
  std::size_t i = Hash(tile->OriginX(), tile->OriginY()) & mask;
  while (table_[i].Tile)
    i = (i + 1) & mask;
  table_[i] = {tile, tile->OriginX(), tile->OriginY(), begun_, tile->State() == TTileState::tsEmpty};
  ++count_;
  tile->OnDestroying.Add(this, [this](THeightData *gone) { Remove(gone); });
}

void TTerrainHeights::Remove(THeightData *tile) {
  if (tile == last_)
    last_ = nullptr;
  for (TCell &cell : cells_)
    if (cell.Tile == tile)
      cell.Tile = nullptr;
  if (table_.empty())
    return;
  const std::size_t mask = table_.size() - 1;
  std::size_t i = Hash(tile->OriginX(), tile->OriginY()) & mask;
  while (table_[i].Tile && table_[i].Tile != tile)
    i = (i + 1) & mask;
  if (!table_[i].Tile)
    return;
  tile->OnDestroying.Remove(this);
  table_[i] = {};
  --count_;
  // The entries after it in its run move up, so that every lookup still reaches its entry.
  for (std::size_t j = (i + 1) & mask; table_[j].Tile; j = (j + 1) & mask) {
    const TEntry moved = table_[j];
    table_[j] = {};
    std::size_t k = Hash(moved.OriginX, moved.OriginY) & mask;
    while (table_[k].Tile)
      k = (k + 1) & mask;
    table_[k] = moved;
  }
}

void TTerrainHeights::Grow() {
  std::vector<TEntry> old;
  old.swap(table_);
  table_.assign(old.empty() ? 64 : old.size() * 2, TEntry{});
  const std::size_t mask = table_.size() - 1;
  for (const TEntry &entry : old)
    if (entry.Tile) {
      std::size_t i = Hash(entry.OriginX, entry.OriginY) & mask;
      while (table_[i].Tile)
        i = (i + 1) & mask;
      table_[i] = entry;
    }
}

} // namespace driftfield
