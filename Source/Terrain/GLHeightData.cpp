#include <driftfield/Terrain/GLHeightData.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Terrain/HeightCells.h>

#include "Internal/HeightBufferStock.h"
#include "Internal/HeightTileIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

namespace driftfield {

namespace {

// Keeps the remainder of an integral value modulo modulus, as a value in 0 .. modulus - 1. Done
// in double so that floats of any size wrap as the integers they stand for.
std::int64_t Wrap(double value, double modulus) {
  double r = std::fmod(value, modulus);
  return static_cast<std::int64_t>(r < 0 ? r + modulus : r);
}

std::int16_t Int16FromByte(std::uint8_t b) { return static_cast<std::int16_t>((b - 128) * 128); }
std::uint8_t ByteFromInt16(std::int16_t s) { return static_cast<std::uint8_t>(s / 128 + 128); }
// Samples that are not numbers at all count as height 0.
std::uint8_t ByteFromFloat(float f) {
  if (!std::isfinite(f))
    return 128;
  return static_cast<std::uint8_t>(Wrap(std::trunc(std::nearbyint(static_cast<double>(f)) / 128) + 128, 256));
}
std::int16_t Int16FromFloat(float f) {
  if (!std::isfinite(f))
    return 0;
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(Wrap(std::nearbyint(static_cast<double>(f)), 65536)));
}

bool Filled(TTileState state) { return state == TTileState::tsReady || state == TTileState::tsEmpty; }

// Whether a pooled tile may answer a height query as it is.
bool Answers(const THeightData *tile) { return !tile->Stale() && Filled(tile->State()); }

} // namespace

// ---------------------------------------------------------------------------------------------
// THeightDataListeners

void THeightDataListeners::Add(const void *key, TListener listener) {
  for (std::size_t i = 0; i < count_; ++i)
    if (At(i).first == key) {
      At(i).second = std::move(listener);
      return;
    }
  if (count_ < InlineCount)
    inline_[count_] = {key, std::move(listener)};
  else
    more_.emplace_back(key, std::move(listener));
  ++count_;
}

void THeightDataListeners::Remove(const void *key) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (At(i).first == key)
      continue;
    if (kept != i)
      At(kept) = std::move(At(i));
    ++kept;
  }
  for (std::size_t i = kept; i < std::min(count_, InlineCount); ++i)
    inline_[i] = {};
  more_.resize(kept > InlineCount ? kept - InlineCount : 0);
  count_ = kept;
}

const THeightDataListeners::TListener *THeightDataListeners::Find(const void *key) const {
  for (std::size_t i = 0; i < count_; ++i)
    if (At(i).first == key)
      return &At(i).second;
  return nullptr;
}

bool THeightDataListeners::Contains(const void *key) const { return Find(key) != nullptr; }

void THeightDataListeners::Notify(THeightData *tile) const {
  // By key, looked up afresh each time: a listener may add or remove others. The keys of the
  // usual few are held on the stack.
  std::array<const void *, 8> few;
  std::vector<const void *> many;
  const void **keys = few.data();
  const std::size_t count = count_;
  if (count > few.size()) {
    many.resize(count);
    keys = many.data();
  }
  for (std::size_t i = 0; i < count; ++i)
    keys[i] = At(i).first;
  for (std::size_t i = 0; i < count; ++i)
    if (const TListener *found = Find(keys[i])) {
      const TListener listener = *found;
      listener(tile);
    }
}

// ---------------------------------------------------------------------------------------------
// THeightData

namespace {

// The memory of freed tiles, for every source of the process.
class TTileMemory {
public:
  void *Take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        void *memory = free_.back();
        free_.pop_back();
        return memory;
      }
    }
    return ::operator new(sizeof(THeightData));
  }
  void Give(void *memory) {
    {
      std::lock_guard lock(mutex_);
      if (KeepFreedTileMemory && free_.size() < MaxKept) {
        free_.push_back(memory);
        return;
      }
    }
    ::operator delete(memory);
  }

private:
  // More than a view holds (51 x 51 tiles in the game).
  static constexpr std::size_t MaxKept = 4096;
  std::mutex mutex_;
  std::vector<void *> free_;
};

TTileMemory &TileMemory() {
  // Never destroyed: sources that are static objects themselves free their tiles after every
  // function's statics are gone.
  static TTileMemory *memory = new TTileMemory;
  return *memory;
}

} // namespace

void *THeightData::operator new(std::size_t size) {
  return size == sizeof(THeightData) ? TileMemory().Take() : ::operator new(size);
}

void THeightData::operator delete(void *memory, std::size_t size) {
  if (size == sizeof(THeightData))
    TileMemory().Give(memory);
  else
    ::operator delete(memory);
}

THeightData::THeightData(THeightDataSource *owner, int originX, int originY, int size, TTileDataType dataType)
    : owner_(owner), size_(size), originX_(originX), originY_(originY), dataType_(dataType) {
  Assert(size >= 0);
}

THeightData::~THeightData() {
  OnDestroying.Notify(this);
  GiveBack(byteData_);
  GiveBack(byteRows_);
  GiveBack(int16Data_);
  GiveBack(int16Rows_);
  GiveBack(float32Data_);
  GiveBack(float32Rows_);
}

template <typename T> void THeightData::Obtain(std::vector<T> &buffer, std::size_t count) {
  if (stock_)
    stock_->Take(buffer, count);
  else
    buffer.resize(count);
}

template <typename T> void THeightData::GiveBack(std::vector<T> &buffer) {
  if (stock_)
    stock_->Give(buffer);
  else
    std::vector<T>().swap(buffer);
}

template <typename T> void THeightData::BuildRows(std::vector<T> &data, std::vector<T *> &rows) {
  Obtain(rows, static_cast<std::size_t>(size_));
  for (int y = 0; y < size_; ++y)
    rows[static_cast<std::size_t>(y)] =
        data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size_);
}

template <typename From, typename To, typename Conversion>
void THeightData::ConvertSamples(std::vector<From> &from, std::vector<To> &to, Conversion convert) {
  Obtain(to, from.size());
  std::transform(from.begin(), from.end(), to.begin(), convert);
  GiveBack(from);
}

void THeightDataDeleter::operator()(THeightData *tile) const {
  tile->owner_ = nullptr;
  delete tile;
}

void THeightData::MarkStale() {
  if (stale_.exchange(true))
    return;
  Changed();
}

void THeightData::Changed() {
  if (owner_)
    owner_->tilesChanged_.fetch_add(1, std::memory_order_release);
}

void THeightData::AllocateData(TTileDataType type) {
  RequireEnumMember("THeightData", "AllocateData's type", type, {"tdUInt8", "tdInt16", "tdFloat32"});
  Assert(dataSize_ == 0);
  const std::size_t count = static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_);
  switch (type) {
  case TTileDataType::tdUInt8:
    Obtain(byteData_, count);
    break;
  case TTileDataType::tdInt16:
    Obtain(int16Data_, count);
    break;
  case TTileDataType::tdFloat32:
    Obtain(float32Data_, count);
    break;
  default:
    Assert(false);
  }
  IndexSamples(type);
}

void THeightData::IndexSamples(TTileDataType type) {
  const std::size_t count = static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_);
  GiveBack(byteRows_);
  GiveBack(int16Rows_);
  GiveBack(float32Rows_);
  switch (type) {
  case TTileDataType::tdUInt8:
    BuildRows(byteData_, byteRows_);
    dataSize_ = static_cast<int>(count);
    break;
  case TTileDataType::tdInt16:
    BuildRows(int16Data_, int16Rows_);
    dataSize_ = static_cast<int>(count * sizeof(std::int16_t));
    break;
  default:
    BuildRows(float32Data_, float32Rows_);
    dataSize_ = static_cast<int>(count * sizeof(float));
  }
  dataType_ = type;
}

void THeightData::ConvertData(TTileDataType type) {
  RequireEnumMember("THeightData", "ConvertData's type", type, {"tdUInt8", "tdInt16", "tdFloat32", "tdAny"});
  if (type == dataType_ || type == TTileDataType::tdAny)
    return;
  Changed();
  if (State() == TTileState::tsEmpty || dataType_ == TTileDataType::tdAny || dataSize_ == 0) {
    dataType_ = type;
    return;
  }
  using enum TTileDataType;
  const TTileDataType from = dataType_;
  if (from == tdUInt8 && type == tdInt16)
    ConvertSamples(byteData_, int16Data_, Int16FromByte);
  else if (from == tdUInt8 && type == tdFloat32)
    ConvertSamples(byteData_, float32Data_,
                   [](std::uint8_t b) { return static_cast<float>(Int16FromByte(b)); });
  else if (from == tdInt16 && type == tdUInt8)
    ConvertSamples(int16Data_, byteData_, ByteFromInt16);
  else if (from == tdInt16 && type == tdFloat32)
    ConvertSamples(int16Data_, float32Data_, [](std::int16_t s) { return static_cast<float>(s); });
  else if (from == tdFloat32 && type == tdUInt8)
    ConvertSamples(float32Data_, byteData_, ByteFromFloat);
  else if (from == tdFloat32 && type == tdInt16)
    ConvertSamples(float32Data_, int16Data_, Int16FromFloat);
  else
    Assert(false);

  IndexSamples(type);
}

void THeightData::CheckSample(int x, int y, TTileDataType type) const {
  Assert(x >= 0 && x < size_ && y >= 0 && y < size_ && dataType_ == type && dataSize_ > 0);
}

std::uint8_t THeightData::ByteAt(int x, int y) const {
  CheckSample(x, y, TTileDataType::tdUInt8);
  return byteRows_[static_cast<std::size_t>(y)][x];
}

std::int16_t THeightData::Int16At(int x, int y) const {
  CheckSample(x, y, TTileDataType::tdInt16);
  return int16Rows_[static_cast<std::size_t>(y)][x];
}

float THeightData::Float32At(int x, int y) const {
  CheckSample(x, y, TTileDataType::tdFloat32);
  return float32Rows_[static_cast<std::size_t>(y)][x];
}

float THeightData::HeightAt(int x, int y) const {
  switch (dataType_) {
  case TTileDataType::tdUInt8:
    return static_cast<float>(Int16FromByte(ByteAt(x, y)));
  case TTileDataType::tdInt16:
    return Int16At(x, y);
  case TTileDataType::tdFloat32:
    return Float32At(x, y);
  default:
    Assert(false);
    return 0;
  }
}

float THeightData::InterpolateAt(float x, float y) const {
  if (State() == TTileState::tsEmpty)
    return 0;
  // Asked once for the cell rather than for each of its corners: this answers every height
  // query of the physics and the camera.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  Assert(ix >= 0 && iy >= 0 && ix + 1 < size_ && iy + 1 < size_ && dataSize_ > 0);
  switch (dataType_) {
  case TTileDataType::tdUInt8:
    return heightcells::InterpolateSamples(byteData_.data(), size_, x, y);
  case TTileDataType::tdInt16:
    return heightcells::InterpolateSamples(int16Data_.data(), size_, x, y);
  case TTileDataType::tdFloat32:
    return heightcells::InterpolateSamples(float32Data_.data(), size_, x, y);
  default:
    Assert(false);
    return 0;
  }
}

bool THeightData::InterpolateInside(const float *x, const float *y, float *heights, int count) const {
  Assert(count >= 1 && count <= heightcells::MaxBatch);
  if (State() == TTileState::tsEmpty)
    return false;
  switch (dataType_) {
  case TTileDataType::tdUInt8:
    return !byteData_.empty() &&
           heightcells::InterpolateInside(byteData_.data(), size_, originX_, originY_, x, y, heights, count);
  case TTileDataType::tdInt16:
    return !int16Data_.empty() &&
           heightcells::InterpolateInside(int16Data_.data(), size_, originX_, originY_, x, y, heights, count);
  case TTileDataType::tdFloat32:
    return !float32Data_.empty() && heightcells::InterpolateInside(float32Data_.data(), size_, originX_,
                                                                   originY_, x, y, heights, count);
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// THeightDataSourceThread

THeightDataSourceThread::~THeightDataSourceThread() {
  Terminate();
  Wake();
  WaitFor();
}

void THeightDataSourceThread::Wake() {
  {
    std::lock_guard lock(wakeMutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

void THeightDataSourceThread::Execute() {
  while (!Terminated()) {
    if (source_->PreparePendingTiles())
      continue;
    // Nothing pending: asleep until a tile is queued, the limit is raised or the source goes.
    // A wake that came while the pass ran is not lost: woken_ stays set until taken here.
    ++idleCount_;
    std::unique_lock lock(wakeMutex_);
    wake_.wait(lock, [this] { return woken_ || Terminated(); });
    woken_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// THeightDataSource

THeightDataSource::THeightDataSource(TComponent *owner)
    : TComponent(owner), stock_(std::make_unique<THeightBufferStock>()),
      index_(std::make_unique<THeightTileIndex>()),
      tileClass_([](THeightDataSource *source, int originX, int originY, int size, TTileDataType dataType) {
        return new THeightData(source, originX, originY, size, dataType);
      }) {
  worker_ = std::make_unique<THeightDataSourceThread>(this);
  worker_->Start();
}

THeightDataSource::~THeightDataSource() { DestroySource(); }

void THeightDataSource::SetWorkerLimit(int limit) {
  workerLimit_.store(limit);
  if (worker_)
    worker_->Wake();
}

void THeightDataSource::DestroySource() {
  BeginDestruction();
  if (worker_) {
    worker_->Terminate();
    worker_->Wake();
    worker_->WaitFor();
    worker_.reset();
  }
  ClearPool();
}

void THeightDataSource::PrepareTile(THeightData *tile) { tile->SetState(TTileState::tsReady); }

void THeightDataSource::PrepareTileGuarded(THeightData *tile) {
  try {
    PrepareTile(tile);
  } catch (...) {
    TListLock<THeightDataPtr> lock(tiles_);
    tile->MarkStale();
    tile->SetState(TTileState::tsEmpty);
    throw;
  }
}

bool THeightDataSource::PreparePendingTiles() {
  const int limit = WorkerLimit();
  if (limit <= 0)
    return false;
  TListLock<THeightDataPtr> lock(tiles_);
  int started = 0;
  for (auto &tile : lock.Items()) {
    if (started >= limit)
      break;
    if (tile->State() != TTileState::tsPending)
      continue;
    ++started;
    try {
      PrepareTileGuarded(tile.get());
    } catch (...) {
      // No one to tell on this thread: the tile ends empty and stale, and the next request
      // for it makes a fresh one.
    }
  }
  return started > 0;
}

void THeightDataSource::Unindex(THeightData *tile) {
  index_->Remove(tile);
  if (lastSampled_ == tile)
    lastSampled_ = nullptr;
}

THeightData *THeightDataSource::FindTile(int originX, int originY, int size, TTileDataType dataType) {
  for (THeightData *tile = index_->First(originX, originY, size); tile; tile = THeightTileIndex::Next(tile))
    if (!tile->Stale() && tile->DataType() == dataType)
      return tile;
  return nullptr;
}

THeightData *THeightDataSource::RequestTile(int originX, int originY, int size, TTileDataType dataType) {
  THeightData *tile = AcquireTile(originX, originY, size, dataType);
  tile->Release();
  return tile;
}

THeightData *THeightDataSource::AcquireTile(int originX, int originY, int size, TTileDataType dataType) {
  CheckTileSize(size);
  THeightData *tile = nullptr;
  {
    TListLock<THeightDataPtr> lock(tiles_);
    tile = FindTile(originX, originY, size, dataType);
    if (tile) {
      auto &tiles = lock.Items();
      auto it = std::find_if(tiles.begin(), tiles.end(),
                             [tile](const THeightDataPtr &p) { return p.get() == tile; });
      std::rotate(tiles.begin(), it, it + 1);
      tile->AddUse();
    }
  }
  if (!tile)
    tile = Enqueue(originX, originY, size, dataType);
  try {
    AwaitFilled(tile);
  } catch (...) {
    tile->Release();
    throw;
  }
  return tile;
}

void THeightDataSource::CheckTileSize(int size) {
  if (size > MaxTileSide)
    throw EInvalidArgument("A tile of size " + std::to_string(size) + " is past the limit of " +
                           std::to_string(MaxTileSide));
  if (size < MinTileSide)
    throw EInvalidArgument("A tile of size " + std::to_string(size) + " is below the least of " +
                           std::to_string(MinTileSide));
}

void THeightDataSource::AwaitFilled(THeightData *tile) {
  const int timeout = RequestTimeout();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (!Filled(tile->State())) {
    bool abandoned = false;
    {
      // The worker fills under this lock: holding it, a tile is either filled by this thread
      // now or by nobody.
      TListLock<THeightDataPtr> lock(tiles_);
      if (WorkerLimit() <= 0) {
        if (tile->State() == TTileState::tsPending) {
          // Queued for a worker that has since been stopped.
          PrepareTileGuarded(tile);
        }
        abandoned = !Filled(tile->State());
      } else {
        abandoned = std::chrono::steady_clock::now() >= deadline;
      }
      if (abandoned) {
        tile->MarkStale();
        tile->SetState(TTileState::tsEmpty);
      }
    }
    if (abandoned)
      throw Exception(ClassName() + " " + Name() + ": the tile at (" + std::to_string(tile->OriginX()) +
                      ", " + std::to_string(tile->OriginY()) + ") of size " + std::to_string(tile->Size()) +
                      " was not prepared" +
                      (WorkerLimit() <= 0 ? std::string(" (left pending)")
                                          : " within " + std::to_string(timeout) + " ms"));
    TThread::Sleep(1);
  }
}

THeightData *THeightDataSource::QueueTile(int originX, int originY, int size, TTileDataType dataType) {
  THeightData *tile = Enqueue(originX, originY, size, dataType);
  tile->Release();
  return tile;
}

THeightData *THeightDataSource::Enqueue(int originX, int originY, int size, TTileDataType dataType) {
  CheckTileSize(size);
  THeightDataPtr created(tileClass_(this, originX, originY, size, dataType));
  THeightData *tile = created.get();
  tile->stock_ = stock_.get();
  // Used from before it is pooled: a trim on another thread cannot take it while it is filled.
  tile->AddUse();
  {
    TListLock<THeightDataPtr> lock(tiles_);
    lock.Items().push_back(std::move(created));
    index_->Add(tile);
  }
  if (WorkerLimit() > 0 && worker_)
    worker_->Wake();
  if (WorkerLimit() == 0) {
    try {
      PrepareTileGuarded(tile);
    } catch (...) {
      tile->Release();
      throw;
    }
  }
  return tile;
}

void THeightDataSource::MarkAreaStale(const TRect &area) {
  TListLock<THeightDataPtr> lock(tiles_);
  auto &tiles = lock.Items();
  for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
    THeightData *tile = it->get();
    const std::int64_t x = tile->OriginX(), y = tile->OriginY(), size = tile->Size();
    const bool misses = area.Right < x || area.Bottom < y || area.Left >= x + size || area.Top >= y + size;
    if (!misses)
      tile->MarkStale();
  }
}

void THeightDataSource::MarkAllStale() {
  MarkAreaStale(TRect{-2147483646, -2147483646, 2147483646, 2147483646});
}

void THeightDataSource::TrimPool() {
  // Taken out of the pool first and destroyed once the pool is whole again: their destroy
  // listeners may ask the source for tiles.
  std::vector<THeightDataPtr> doomed;
  {
    TListLock<THeightDataPtr> lock(tiles_);
    // The list of the last trim, whose room a trim of every frame reuses (a listener's trim
    // within this one starts a list of its own).
    doomed.swap(spareDoomed_);
    auto &tiles = lock.Items();
    std::int64_t total = 0;
    auto takeOut = [&](THeightDataPtr &tile) {
      Unindex(tile.get());
      doomed.push_back(std::move(tile));
    };
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
      if (!(*it)->Stale())
        total += (*it)->DataSize();
      else if ((*it)->UseCount() == 0)
        takeOut(*it);
    }
    if (MaxPoolSize() < total)
      for (auto &tile : tiles)
        if (tile && tile->State() == TTileState::tsReady && tile->UseCount() == 0)
          takeOut(tile);
    if (!doomed.empty())
      std::erase_if(tiles, [](const THeightDataPtr &tile) { return !tile; });
  }
  for (auto &tile : doomed)
    tile.reset();
  doomed.clear();
  TListLock<THeightDataPtr> lock(tiles_);
  if (spareDoomed_.capacity() < doomed.capacity())
    spareDoomed_.swap(doomed);
}

void THeightDataSource::ClearPool() {
  TListLock<THeightDataPtr> lock(tiles_);
  auto &tiles = lock.Items();
  if (!IsDestroying())
    for (const auto &tile : tiles)
      if (tile->UseCount() > 0)
        throw Exception("ERR: HeightData still in use");
  std::vector<THeightDataPtr> doomed;
  doomed.swap(tiles);
  index_->Clear();
  lastSampled_ = nullptr;
  for (auto &tile : doomed)
    tile.reset();
}

int THeightDataSource::TileCount() {
  TListLock<THeightDataPtr> lock(tiles_);
  return static_cast<int>(lock.Items().size());
}

float THeightDataSource::SampleHeight(float x, float y, int tileSize) {
  // Far beyond any tile origin, or not a place at all (a body thrown off by the physics).
  if (!(std::fabs(x) < CoordinateLimit && std::fabs(y) < CoordinateLimit))
    return FallbackHeight();
  if (tileSize > 1) {
    // Almost always the tile of the grid cell that holds the point is pooled and filled: found
    // by its origin in one probe, it answers as any other tile over the point would, since
    // every tile holds the source's samples of its place.
    const int originX = TileOrigin(x, tileSize), originY = TileOrigin(y, tileSize);
    TListLock<THeightDataPtr> lock(tiles_);
    if (THeightData *tile = AnsweringTile(originX, originY, tileSize)) {
      if (tile->State() == TTileState::tsEmpty)
        return FallbackHeight();
      return tile->InterpolateAt(OffsetInTile(x, originX, tileSize), OffsetInTile(y, originY, tileSize));
    }
  }
  return SampleHeightByCoveringTile(x, y, tileSize);
}

THeightData *THeightDataSource::AnsweringTile(int originX, int originY, int tileSize) {
  // Queries come in runs over one tile (the corners of a box, the probes beside a contact).
  THeightData *tile = lastSampled_;
  if (!(tile && tile->OriginX() == originX && tile->OriginY() == originY && tile->Size() == tileSize &&
        Answers(tile))) {
    tile = index_->First(originX, originY, tileSize);
    while (tile && !Answers(tile))
      tile = THeightTileIndex::Next(tile);
    lastSampled_ = tile;
  }
  return tile;
}

void THeightDataSource::SampleHeights(const float *x, const float *y, float *heights, int count,
                                      int tileSize) {
  // Points in the tile of the first of their batch are interpolated together when the grid's
  // side is a power of two: dividing by it is exact, so a point inside that tile's cells is one
  // whose own tile of the grid it is, at the offsets SampleHeight would take.
  const int side = tileSize - 1;
  if (!(SampleHeightReadsTiles() && side > 0 && (side & (side - 1)) == 0)) {
    for (int i = 0; i < count; ++i)
      heights[i] = SampleHeight(x[i], y[i], tileSize);
    return;
  }
  static_assert(MaxHeightBatch == heightcells::MaxBatch);
  // The first point's tile, when every point of its cells lies within the limit.
  const float inner = CoordinateLimit - static_cast<float>(tileSize);
  for (int first = 0; first < count; first += MaxHeightBatch) {
    const int n = std::min(MaxHeightBatch, count - first);
    const float *bx = x + first, *by = y + first;
    float *bh = heights + first;
    if (n > 1 && std::fabs(bx[0]) < inner && std::fabs(by[0]) < inner) {
      // Let go before the points are asked one by one: a tile not made yet is waited for, and
      // the worker that makes it needs the pool.
      TListLock<THeightDataPtr> lock(tiles_);
      THeightData *tile = AnsweringTile(TileOrigin(bx[0], tileSize), TileOrigin(by[0], tileSize), tileSize);
      if (tile && tile->InterpolateInside(bx, by, bh, n))
        continue;
    }
    for (int i = 0; i < n; ++i)
      bh[i] = SampleHeight(bx[i], by[i], tileSize);
  }
}

float THeightDataSource::SampleHeightByCoveringTile(float x, float y, int tileSize) {
  int originX = 0, originY = 0, size = 0;
  TTileDataType dataType = TTileDataType::tdAny;
  bool covered = false;
  {
    TListLock<THeightDataPtr> lock(tiles_);
    for (const auto &tile : lock.Items()) {
      const double ox = tile->OriginX(), oy = tile->OriginY(), last = tile->Size() - 1;
      if (ox <= x && x < ox + last && oy <= y && y < oy + last) {
        covered = !tile->Stale();
        originX = tile->OriginX(), originY = tile->OriginY(), size = tile->Size(),
        dataType = tile->DataType();
        break;
      }
    }
  }
  THeightData *tile;
  if (covered) {
    tile = AcquireTile(originX, originY, size, dataType);
  } else {
    if (tileSize <= 1)
      return FallbackHeight();
    tile = AcquireTile(TileOrigin(x, tileSize), TileOrigin(y, tileSize), tileSize, TTileDataType::tdAny);
  }
  // Held while it is read: another thread may mark it stale and trim the pool meanwhile.
  const float height = tile->State() == TTileState::tsEmpty
                           ? FallbackHeight()
                           : tile->InterpolateAt(OffsetInTile(x, tile->OriginX(), tile->Size()),
                                                 OffsetInTile(y, tile->OriginY(), tile->Size()));
  tile->Release();
  return height;
}

void PublishHeightDataSource() {
  PublishProperty<THeightDataSource>("THeightDataSource", "MaxPoolSize",
                                     [](THeightDataSource &o, const TFormValue &v) {
                                       const int size = v.AsInteger();
                                       if (size < 0)
                                         throw EFormValueError("MaxPoolSize cannot be negative");
                                       o.SetMaxPoolSize(size);
                                     });
}

} // namespace driftfield
