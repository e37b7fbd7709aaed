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

// The tile's samples and their type; null for a tile without samples of the three types.
const void *SamplesOf(THeightData &tile, TTileDataType &type) {
  type = tile.DataType();
  switch (type) {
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
    tileShift_ = tileSideIsPowerOfTwo_ ? std::countr_zero(static_cast<unsigned>(side)) : 0;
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

// A sample on the common 16-bit scale, as the tile's HeightAt gives it.
inline float Sample(std::uint8_t b) { return static_cast<float>((b - 128) * 128); }
inline float Sample(std::int16_t v) { return static_cast<float>(v); }
inline float Sample(float f) { return f; }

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

// Bit by bit, a where the mask is set and b elsewhere.
inline TLanes Select(TLaneInts mask, TLanes a, TLanes b) {
  return reinterpret_cast<TLanes>((reinterpret_cast<TLaneInts>(a) & mask) |
                                  (reinterpret_cast<TLaneInts>(b) & ~mask));
}

// float(double(v) - origin) in each lane.
inline TLanes OffsetFrom(TLanes v, double origin) {
  const TLaneDoubles low =
                         __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), TLaneDoubles) - origin,
                     high =
                         __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), TLaneDoubles) - origin;
  return __builtin_shufflevector(__builtin_convertvector(low, TLanePair),
                                 __builtin_convertvector(high, TLanePair), 0, 1, 2, 3);
}

// Whether every lane's mask is set.
inline bool Every(TLaneInts mask) {
  mask &= __builtin_shufflevector(mask, mask, 2, 3, 0, 1);
  return (mask & __builtin_shufflevector(mask, mask, 1, 0, 3, 2))[0] != 0;
}

// The tile's interpolation over its cell's four samples s0 (ix, iy), s1 (ix + 1, iy), s2 (ix,
// iy + 1), s3 (ix + 1, iy + 1), at (fx, fy) inside the cell, for a float or four lanes. The cell
// is split along its diagonal from (ix, iy) to (ix + 1, iy + 1); both triangles' heights are
// worked out and one is taken by its bits: which one a point falls in is a coin toss that a
// branch would guess wrong half the time.
template <typename V> inline V Below(V s0, V s1, V s3, V fx, V fy) {
  return s1 + (s0 - s1) * (1 - fx) + (s3 - s1) * fy;
}
template <typename V> inline V Above(V s0, V s2, V s3, V fx, V fy) {
  return s2 + (s3 - s2) * fx + (s0 - s2) * (1 - fy);
}

// The four samples of each lane's cell, the cell's first sample at cells[lane] and the next row
// stride samples on.
struct TCellLanes {
  TLanes S0, S1, S2, S3;
};
template <typename T> inline TCellLanes CellLanes(const T *const cells[4], int stride) {
  auto lanes = [cells](int at) {
    return TLanes{Sample(cells[0][at]), Sample(cells[1][at]), Sample(cells[2][at]), Sample(cells[3][at])};
  };
  return {lanes(0), lanes(1), lanes(stride), lanes(stride + 1)};
}
// Bytes: a cell's four in one integer lane, taken apart in the lanes.
template <> inline TCellLanes CellLanes(const std::uint8_t *const cells[4], int stride) {
  // Each row's two samples read at once (in memory order: the first is the low byte where the
  // machine stores the low byte first).
  auto pair = [](const std::uint8_t *p) -> std::uint32_t {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint16_t both;
      std::memcpy(&both, p, sizeof both);
      return both;
    } else {
      return p[0] | p[1] << 8;
    }
  };
  auto cell = [stride, pair](const std::uint8_t *p) {
    return static_cast<std::int32_t>(pair(p) | pair(p + stride) << 16);
  };
  const TLaneInts all{cell(cells[0]), cell(cells[1]), cell(cells[2]), cell(cells[3])};
  auto sample = [all](int shift) {
    return __builtin_convertvector((((all >> shift) & 0xFF) - 128) * 128, TLanes);
  };
  return {sample(0), sample(8), sample(16), sample(24)};
}

} // namespace

template <typename T> inline float TTerrainHeights::InLast(float fx0, float fy0) const {
  const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
  const T *row = static_cast<const T *>(last_.Data) + iy * tileSize_ + ix, *next = row + tileSize_;
  const float s0 = Sample(row[0]), s1 = Sample(row[1]), s2 = Sample(next[0]), s3 = Sample(next[1]);
  const float fx = fx0 - static_cast<float>(ix), fy = fy0 - static_cast<float>(iy);
  const float below = Below(s0, s1, s3, fx, fy), above = Above(s0, s2, s3, fx, fy);
  const std::uint32_t takeBelow = 0u - static_cast<std::uint32_t>(fx > fy);
  const auto h = std::bit_cast<float>((std::bit_cast<std::uint32_t>(below) & takeBelow) |
                                      (std::bit_cast<std::uint32_t>(above) & ~takeBelow));
  return h * scaleZ_ / 128;
}

inline float TTerrainHeights::InLast(float fx0, float fy0) const {
  switch (last_.Type) {
  case TTileDataType::tdUInt8:
    return InLast<std::uint8_t>(fx0, fy0);
  case TTileDataType::tdInt16:
    return InLast<std::int16_t>(fx0, fy0);
  default:
    return InLast<float>(fx0, fy0);
  }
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
  // Four at a time, without a branch that depends on where each point falls, which costs more
  // here than the arithmetic. Lanes past the points repeat the first.
  static_assert(MaxTogether == 2 * LaneCount);
  const int groups = count > LaneCount ? 2 : 1;
  TLanes fx[2], fy[2];
  TLaneInts inside = {-1, -1, -1, -1};
  for (int group = 0; group < groups; ++group) {
    TLanes vx, vy;
    if (count == MaxTogether) {
      std::memcpy(&vx, x + group * LaneCount, sizeof vx);
      std::memcpy(&vy, y + group * LaneCount, sizeof vy);
    } else {
      vx = Lanes(x, group * LaneCount, count), vy = Lanes(y, group * LaneCount, count);
    }
    // Into the renderer's frame, then the offsets in the tile, as Query takes them.
    const TLanes localX = vx * inverse_[0][0] + vy * inverse_[1][0] + zeroX_,
                 localY = vx * inverse_[0][1] + vy * inverse_[1][1] + zeroY_;
    fx[group] = OffsetFrom(localX, last_.OriginX), fy[group] = OffsetFrom(localY, last_.OriginY);
    inside &= (fx[group] >= 0) & (fx[group] < lastOffset_) & (fy[group] >= 0) & (fy[group] < lastOffset_);
  }
  if (!Every(inside))
    return false;
  const T *data = static_cast<const T *>(last_.Data);
  TLanes results[2];
  for (int group = 0; group < groups; ++group) {
    const TLaneInts ix = __builtin_convertvector(fx[group], TLaneInts),
                    iy = __builtin_convertvector(fy[group], TLaneInts);
    // Each lane's cell, read from the tile, whose rows are a power of two and one long.
    const TLaneInts at = (iy << tileShift_) + iy + ix;
    const T *const cells[4] = {data + at[0], data + at[1], data + at[2], data + at[3]};
    const TCellLanes s = CellLanes(cells, tileSize_);
    const TLanes cx = fx[group] - __builtin_convertvector(ix, TLanes),
                 cy = fy[group] - __builtin_convertvector(iy, TLanes);
    results[group] =
        Select(cx > cy, Below(s.S0, s.S1, s.S3, cx, cy), Above(s.S0, s.S2, s.S3, cx, cy)) * scaleZ_ / 128;
  }
  // Whole lanes into the heights, which are then read one by one; lanes read back from a copy
  // that straddles two of them would wait for both.
  if (count == MaxTogether) {
    std::memcpy(heights, &results[0], sizeof results[0]);
    std::memcpy(heights + LaneCount, &results[1], sizeof results[1]);
  } else if (count == LaneCount) {
    std::memcpy(heights, &results[0], sizeof results[0]);
  } else {
    for (int i = 0; i < count; ++i)
      heights[i] = results[i / LaneCount][i % LaneCount];
  }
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
  constexpr float limit = 2.0e9f;
  if (!(std::fabs(localX) < limit && std::fabs(localY) < limit))
    return false;
  // The source's tile of the grid: dividing by a power of two is multiplying by its inverse,
  // exactly.
  const double s = tileSize_ - 1;
  const int originX =
                static_cast<int>(s * Floor(tileSideIsPowerOfTwo_ ? localX * inverseTileSide_ : localX / s)),
            originY =
                static_cast<int>(s * Floor(tileSideIsPowerOfTwo_ ? localY * inverseTileSide_ : localY / s));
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
    constexpr float limit = 2.0e9f;
    if (!(std::fabs(localX) < limit && std::fabs(localY) < limit))
      return fallback_ * scaleZ_ / 128;
    // Not made yet: the renderer's query makes it, and the next one finds it.
    return renderer_->HeightAtPoint({x, y, 0, 0});
  }
  if (last_.Empty)
    return fallback_ * scaleZ_ / 128;
  // As the source places a point in its tile: the last column and row belong to the next tile.
  auto offsetInTile = [this](float v, int origin) {
    const auto offset = static_cast<float>(static_cast<double>(v) - origin);
    return offset < lastOffset_ ? offset : belowLastOffset_;
  };
  // The tile's own interpolation (InterpolateAt), over the four samples of the cell.
  const float fx0 = offsetInTile(localX, last_.OriginX), fy0 = offsetInTile(localY, last_.OriginY);
  const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
  if (!(last_.Data && ix >= 0 && iy >= 0 && ix + 1 < tileSize_ && iy + 1 < tileSize_))
    return last_.Tile->InterpolateAt(fx0, fy0) * scaleZ_ / 128; // let the tile's own checks speak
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
  entry.Data = entry.Empty ? nullptr : SamplesOf(*entry.Tile, entry.Type);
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
