#include "TerrainHeights.h"

#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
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

void TTerrainHeights::Together(const float *x, const float *y, float *heights, int count) {
  // The first point finds the tile.
  heights[0] = Query(x[0], y[0]);
  if (count == 1)
    return;
  // The others, when they all lie in that tile and in the two by two cells from the lowest
  // column and row among them (the corners of a body smaller than a cell), without a branch
  // that depends on where each one falls: those cost more here than the arithmetic.
  bool together = LastAnswers() && !lastEmpty_ && tileSideIsPowerOfTwo_;
  float fx[MaxTogether], fy[MaxTogether];
  int ix[MaxTogether], iy[MaxTogether];
  int lowX = 0, lowY = 0, highX = 0, highY = 0;
  if (together) {
    const float m00 = inverse_[0][0], m10 = inverse_[1][0], m01 = inverse_[0][1], m11 = inverse_[1][1],
                zeroX = zeroX_, zeroY = zeroY_, lastOffset = lastOffset_;
    const double originX = lastX_, originY = lastY_;
    for (int i = 1; i < count; ++i) {
      const float localX = x[i] * m00 + y[i] * m10 + zeroX, localY = x[i] * m01 + y[i] * m11 + zeroY;
      fx[i] = static_cast<float>(static_cast<double>(localX) - originX);
      fy[i] = static_cast<float>(static_cast<double>(localY) - originY);
      // As Query tells a point of the last tile.
      together &= (fx[i] >= 0) & (fx[i] < lastOffset) & (fy[i] >= 0) & (fy[i] < lastOffset);
    }
  }
  if (together) {
    lowX = lowY = std::numeric_limits<int>::max();
    for (int i = 1; i < count; ++i) {
      ix[i] = static_cast<int>(fx[i]), iy[i] = static_cast<int>(fy[i]);
      lowX = std::min(lowX, ix[i]), lowY = std::min(lowY, iy[i]);
      highX = std::max(highX, ix[i]), highY = std::max(highY, iy[i]);
    }
    together = highX - lowX <= 1 && highY - lowY <= 1;
  }
  if (!together) {
    for (int i = 1; i < count; ++i)
      heights[i] = Query(x[i], y[i]);
    return;
  }
  // The cells in use, each in the place of its column's and row's evenness.
  for (int cy = lowY; cy <= highY; ++cy)
    for (int cx = lowX; cx <= highX; ++cx)
      CellAt(last_, cx, cy);
  for (int i = 1; i < count; ++i)
    heights[i] = Interpolate(cells_[(ix[i] & 1) | (iy[i] & 1) << 1], fx[i], fy[i]);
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

inline const TTerrainHeights::TCell &TTerrainHeights::CellAt(const THeightData *tile, int ix, int iy) {
  TCell &cell = cells_[(ix & 1) | (iy & 1) << 1];
  if (!(cell.Tile == tile && cell.X == ix && cell.Y == iy)) {
    tile->CellSamples(ix, iy, cell.Samples);
    cell.Tile = tile, cell.X = ix, cell.Y = iy;
  }
  return cell;
}

inline float TTerrainHeights::Interpolate(const TCell &cell, float fx0, float fy0) const {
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
