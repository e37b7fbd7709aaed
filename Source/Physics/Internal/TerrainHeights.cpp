#include "TerrainHeights.h"

#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>
#include <driftfield/Terrain/HeightCells.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace driftfield {

namespace {

bool Answers(const THeightData *tile) {
  const TTileState state = tile->State();
  return !tile->Stale() && (state == TTileState::tsReady || state == TTileState::tsEmpty);
}

// The tile's samples when they are of one of the three types, which are interpolated here.
const void *SamplesOf(THeightData &tile) {
  switch (tile.DataType()) {
  case TTileDataType::tdUInt8:
    return tile.ByteData();
  case TTileDataType::tdInt16:
    return tile.Int16Data();
  case TTileDataType::tdFloat32:
    return tile.Float32Data();
  default:
    return nullptr;
  }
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
  last_ = {};
  ++removed_;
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
    ++begun_;
  }
  if (!exact_)
    return;
  // A tile kept stops answering only when it is marked stale (or goes, and says so), and its
  // samples move only when they are converted.
  const std::uint64_t tilesChanged = source->TilesChanged();
  if (tilesChanged != tilesChanged_) {
    tilesChanged_ = tilesChanged;
    ++begun_;
  }
  inverse_ = renderer->InvAbsoluteMatrix();
  zeroX_ = 0.0f * inverse_[2][0] + 0.0f * inverse_[3][0];
  zeroY_ = 0.0f * inverse_[2][1] + 0.0f * inverse_[3][1];
  scaleZ_ = renderer->Scale().AsVector().Z;
  fallback_ = source->FallbackHeight();
  const int tileSize = renderer->TileSize() + 1;
  if (tileSize != tileSize_) {
    ++begun_;
    tileSize_ = tileSize;
    const int side = tileSize - 1;
    tileSideIsPowerOfTwo_ = side > 0 && (side & (side - 1)) == 0;
    lastOffset_ = static_cast<float>(side);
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

inline float TTerrainHeights::InLast(float fx0, float fy0) const {
  float height = 0;
  switch (last_.Type) {
  case TTileDataType::tdUInt8:
    height = heightcells::InterpolateSamples(static_cast<const std::uint8_t *>(last_.Data), tileSize_, fx0, fy0);
    break;
  case TTileDataType::tdInt16:
    height = heightcells::InterpolateSamples(static_cast<const std::int16_t *>(last_.Data), tileSize_, fx0, fy0);
    break;
  default:
    height = heightcells::InterpolateSamples(static_cast<const float *>(last_.Data), tileSize_, fx0, fy0);
    break;
  }
  return height * scaleZ_ / 128;
}

void TTerrainHeights::Together(const float *x, const float *y, float *heights, int count) {
  // More than two (a box's corners, a contact and its normal's probes) are worked out at once
  // when they all lie in the tile of the first, which is mostly the last one asked; two, or
  // points that straddle tiles, are asked one by one.
  if (count > 2) {
    float fx0, fy0, localX, localY;
    if (!InLastTile(x[0], y[0], fx0, fy0)) {
      Local(x[0], y[0], localX, localY);
      FindTile(localX, localY);
    }
    if (InLastTile(x, y, heights, count))
      return;
  }
  for (int i = 0; i < count; ++i)
    heights[i] = Query(x[i], y[i]);
}

bool TTerrainHeights::InLastTile(const float *x, const float *y, float *heights, int count) const {
  if (!(LastAnswers() && last_.Data && tileSideIsPowerOfTwo_))
    return false;
  switch (last_.Type) {
  case TTileDataType::tdUInt8:
    return AllInLast<std::uint8_t>(x, y, heights, count);
  case TTileDataType::tdInt16:
    return AllInLast<std::int16_t>(x, y, heights, count);
  default:
    return AllInLast<float>(x, y, heights, count);
  }
}

template <typename T>
bool TTerrainHeights::AllInLast(const float *x, const float *y, float *heights, int count) const {
  // Into the renderer's frame in the lanes, with the arithmetic of Local, then the tile's own
  // interpolation, as Query takes each point.
  heightcells::TPointLanes points = heightcells::PointLanes(x, y, count);
  for (int group = 0; group < points.Groups; ++group) {
    const heightcells::TLanes vx = points.X[group], vy = points.Y[group];
    points.X[group] = vx * inverse_[0][0] + vy * inverse_[1][0] + zeroX_;
    points.Y[group] = vx * inverse_[0][1] + vy * inverse_[1][1] + zeroY_;
  }
  heightcells::TLanes lanes[2];
  if (!heightcells::InterpolateLanes(static_cast<const T *>(last_.Data), tileSize_, last_.OriginX, last_.OriginY,
                                     points, lanes))
    return false;
  for (int group = 0; group < points.Groups; ++group)
    lanes[group] = lanes[group] * scaleZ_ / 128;
  heightcells::StoreLanes(lanes, count, heights);
  return true;
}

inline void TTerrainHeights::Local(float x, float y, float &localX, float &localY) const {
  // VectorTransform of (x, y, 0, 0), of which only X and Y are needed.
  localX = x * inverse_[0][0] + y * inverse_[1][0] + zeroX_;
  localY = x * inverse_[0][1] + y * inverse_[1][1] + zeroY_;
}

inline bool TTerrainHeights::InLastTile(float x, float y, float &fx0, float &fy0) const {
  // A point inside the tile checked last in this test, where the tile's side is a power of two
  // (so that the source's division is exact): its offsets there are the ones the source takes,
  // and the tile the one it finds, since the tile's origin is the point's floor to a whole
  // side. A point on the last column (which the source moves just inside) is not.
  if (!(LastAnswers() && last_.Data && tileSideIsPowerOfTwo_))
    return false;
  float localX, localY;
  Local(x, y, localX, localY);
  fx0 = static_cast<float>(static_cast<double>(localX) - last_.OriginX);
  fy0 = static_cast<float>(static_cast<double>(localY) - last_.OriginY);
  return fx0 >= 0 && fx0 < lastOffset_ && fy0 >= 0 && fy0 < lastOffset_;
}

inline float TTerrainHeights::Query(float x, float y) {
  float fx0, fy0;
  if (InLastTile(x, y, fx0, fy0))
    return InLast(fx0, fy0);
  // Any other point, or a tile without samples (an empty one), is asked in full.
  return ExactHeight(x, y);
}

bool TTerrainHeights::FindTile(float localX, float localY) {
  if (!(std::fabs(localX) < THeightDataSource::CoordinateLimit &&
        std::fabs(localY) < THeightDataSource::CoordinateLimit))
    return false;
  const int originX = THeightDataSource::TileOrigin(localX, tileSize_),
            originY = THeightDataSource::TileOrigin(localY, tileSize_);
  if (LastAnswers() && last_.OriginX == originX && last_.OriginY == originY)
    return true;
  const TEntry *found = TileAt(originX, originY);
  if (!found)
    return false;
  last_ = *found;
  return true;
}

float TTerrainHeights::ExactHeight(float x, float y) {
  // The renderer's own arithmetic, step by step, so that the answer is the same to the bit:
  // the point into the renderer's frame, then the source's tile of the grid.
  float localX, localY;
  Local(x, y, localX, localY);
  if (!FindTile(localX, localY)) {
    if (!(std::fabs(localX) < THeightDataSource::CoordinateLimit &&
          std::fabs(localY) < THeightDataSource::CoordinateLimit))
      return fallback_ * scaleZ_ / 128;
    // Not made yet: the renderer's query makes it, and the next one finds it.
    return renderer_->HeightAtPoint({x, y, 0, 0});
  }
  if (last_.Empty)
    return fallback_ * scaleZ_ / 128;
  // As the source places a point in its tile, and the tile's own interpolation.
  const float fx0 = THeightDataSource::OffsetInTile(localX, last_.OriginX, tileSize_),
              fy0 = THeightDataSource::OffsetInTile(localY, last_.OriginY, tileSize_);
  if (!last_.Data) // let the tile's own checks speak
    return last_.Tile->InterpolateAt(fx0, fy0) * scaleZ_ / 128;
  return InLast(fx0, fy0);
}

const TTerrainHeights::TEntry *TTerrainHeights::TileAt(int originX, int originY) {
  if (!table_.empty()) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = Hash(originX, originY) & mask; table_[i].Tile; i = (i + 1) & mask) {
      TEntry &entry = table_[i];
      if (entry.OriginX == originX && entry.OriginY == originY) {
        if (entry.Checked == begun_)
          return &entry;
        if (Answers(entry.Tile)) {
          Check(entry);
          return &entry;
        }
        Remove(entry.Tile);
        break;
      }
    }
  }
  THeightData *tile = FindInPool(originX, originY);
  return tile ? Insert(tile) : nullptr;
}

void TTerrainHeights::Check(TEntry &entry) const {
  entry.Checked = begun_;
  entry.Empty = entry.Tile->State() == TTileState::tsEmpty;
  entry.Data = entry.Empty ? nullptr : SamplesOf(*entry.Tile);
  entry.Type = entry.Tile->DataType();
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

const TTerrainHeights::TEntry *TTerrainHeights::Insert(THeightData *tile) {
  if (2 * (count_ + 1) > static_cast<int>(table_.size()))
    Grow();
  const std::size_t mask = table_.size() - 1;
  std::size_t i = Hash(tile->OriginX(), tile->OriginY()) & mask;
  while (table_[i].Tile)
    i = (i + 1) & mask;
  TEntry &entry = table_[i];
  entry = {tile, tile->OriginX(), tile->OriginY()};
  Check(entry);
  ++count_;
  tile->OnDestroying.Add(this, [this](THeightData *gone) { Remove(gone); });
  return &entry;
}

void TTerrainHeights::Remove(THeightData *tile) {
  ++removed_;
  if (tile == last_.Tile)
    last_ = {};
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
