#include "TerrainHeights.h"

#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <cmath>
#include <typeinfo>

namespace driftfield {

namespace {

// As the source places a point in its tile: the last column and row belong to the next tile.
float OffsetInTile(float v, int origin, int size) {
  const auto offset = static_cast<float>(static_cast<double>(v) - origin);
  const auto last = static_cast<float>(size - 1);
  return offset < last ? offset : std::nextafter(last, 0.0f);
}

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
  cellTile_ = nullptr;
}

void TTerrainHeights::Begin(TGLTerrainRenderer *renderer) {
  THeightDataSource *source = renderer ? renderer->HeightDataSource() : nullptr;
  if (renderer != renderer_ || source != source_)
    Forget();
  renderer_ = renderer;
  source_ = source;
  // Only where the renderer's query would read these very tiles.
  exact_ = renderer && source && typeid(*renderer) == typeid(TGLTerrainRenderer) &&
           source->SampleHeightReadsTiles();
  if (!exact_)
    return;
  inverse_ = renderer->InvAbsoluteMatrix();
  scaleZ_ = renderer->Scale().AsVector().Z;
  fallback_ = source->FallbackHeight();
  tileSize_ = renderer->TileSize() + 1;
  const int side = tileSize_ - 1;
  tileSideIsPowerOfTwo_ = side > 0 && (side & (side - 1)) == 0;
  inverseTileSide_ = 1.0 / side;
}

float TTerrainHeights::Height(float x, float y) {
  if (!exact_)
    return renderer_->HeightAtPoint({x, y, 0, 0});
  return ExactHeight(x, y, false);
}

void TTerrainHeights::Heights(const float *x, const float *y, float *heights, int count) {
  if (!exact_) {
    for (int i = 0; i < count; ++i)
      heights[i] = renderer_->HeightAtPoint({x[i], y[i], 0, 0});
    return;
  }
  // The tile the first point found answers for the others too: nothing frees or fills a tile
  // between the queries of one test.
  for (int i = 0; i < count; ++i)
    heights[i] = ExactHeight(x[i], y[i], i > 0);
}

inline float TTerrainHeights::ExactHeight(float x, float y, bool lastAnswers) {
  // The renderer's own arithmetic, step by step, so that the answer is the same to the bit:
  // the point into the renderer's frame (VectorTransform, of which only X and Y are needed),
  // then the source's tile of the grid.
  const TMatrix &m = inverse_;
  const TVector local{x * m[0][0] + y * m[1][0] + 0.0f * m[2][0] + 0.0f * m[3][0],
                      x * m[0][1] + y * m[1][1] + 0.0f * m[2][1] + 0.0f * m[3][1], 0, 0};
  constexpr float limit = 2.0e9f;
  if (!(std::fabs(local.X) < limit && std::fabs(local.Y) < limit))
    return fallback_ * scaleZ_ / 128;
  const double s = tileSize_ - 1;
  // Dividing by a power of two is multiplying by its inverse, exactly.
  const int originX =
                static_cast<int>(s * Floor(tileSideIsPowerOfTwo_ ? local.X * inverseTileSide_ : local.X / s)),
            originY =
                static_cast<int>(s * Floor(tileSideIsPowerOfTwo_ ? local.Y * inverseTileSide_ : local.Y / s));
  THeightData *tile = last_;
  if (!(tile && lastX_ == originX && lastY_ == originY && (lastAnswers || Answers(tile)))) {
    tile = TileAt(originX, originY);
    if (!tile)
      // Not made yet: the renderer's query makes it, and the next one finds it.
      return renderer_->HeightAtPoint({x, y, 0, 0});
    last_ = tile, lastX_ = originX, lastY_ = originY;
  }
  if (tile->State() == TTileState::tsEmpty)
    return fallback_ * scaleZ_ / 128;
  // The tile's own interpolation (InterpolateAt), over the four samples of the cell, which the
  // queries of one test mostly share: they are read once for the cell.
  const float fx0 = OffsetInTile(local.X, originX, tileSize_),
              fy0 = OffsetInTile(local.Y, originY, tileSize_);
  const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
  if (!(tile == cellTile_ && ix == cellX_ && iy == cellY_)) {
    if (!(ix >= 0 && iy >= 0 && ix + 1 < tileSize_ && iy + 1 < tileSize_))
      return tile->InterpolateAt(fx0, fy0) * scaleZ_ / 128; // let the tile's own checks speak
    cell_[0] = tile->HeightAt(ix, iy);
    cell_[1] = tile->HeightAt(ix + 1, iy);
    cell_[2] = tile->HeightAt(ix, iy + 1);
    cell_[3] = tile->HeightAt(ix + 1, iy + 1);
    cellTile_ = tile, cellX_ = ix, cellY_ = iy;
  }
  const float fx = fx0 - static_cast<float>(ix), fy = fy0 - static_cast<float>(iy);
  float h;
  // The cell is split along its diagonal from (ix, iy) to (ix + 1, iy + 1).
  if (fx > fy) {
    const float a = cell_[1];
    h = a + (cell_[0] - a) * (1 - fx) + (cell_[3] - a) * fy;
  } else {
    const float a = cell_[2];
    h = a + (cell_[3] - a) * fx + (cell_[0] - a) * (1 - fy);
  }
  return h * scaleZ_ / 128;
}

THeightData *TTerrainHeights::TileAt(int originX, int originY) {
  if (!table_.empty()) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = Hash(originX, originY) & mask; table_[i].Tile; i = (i + 1) & mask)
      if (table_[i].OriginX == originX && table_[i].OriginY == originY) {
        if (Answers(table_[i].Tile))
          return table_[i].Tile;
        Remove(table_[i].Tile);
        break;
      }
  }
  THeightData *tile = FindInPool(originX, originY);
  if (tile)
    Insert(tile);
  return tile;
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
  table_[i] = {tile, tile->OriginX(), tile->OriginY()};
  ++count_;
  tile->OnDestroying.Add(this, [this](THeightData *gone) { Remove(gone); });
}

void TTerrainHeights::Remove(THeightData *tile) {
  if (tile == last_)
    last_ = nullptr;
  if (tile == cellTile_)
    cellTile_ = nullptr;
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
