#pragma once

/// \file
/// Height data tiles and the sources that make, pool and hand them out.

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Threads.h>
#include <driftfield/Platform/Math/VectorTypes.h>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace driftfield {

enum class TTileState : std::uint8_t { tsPending, tsPreparing, tsReady, tsEmpty };
enum class TTileDataType : std::uint8_t { tdUInt8, tdInt16, tdFloat32, tdAny };
enum class TTexCoordMode : std::uint8_t { tcFromPosition, tcFromTile };

class THeightBufferStock;
class THeightData;
class THeightDataSource;
class THeightTileIndex;

/// Something a user hangs on a tile. The tile never owns it: the user that attached it frees
/// it, at the latest when the tile tells its destroy listeners that it goes.
class THeightDataAttachment {
public:
  virtual ~THeightDataAttachment() = default;
};

/// The users told when a tile is destroyed, each under a key of its own (usually itself), so
/// that any number of users share a tile and each takes back only its own listener.
class THeightDataListeners {
public:
  using TListener = std::function<void(THeightData *)>;
  /// Adds the listener of key, or replaces it.
  void Add(const void *key, TListener listener);
  void Remove(const void *key);
  bool Contains(const void *key) const;
  bool Empty() const { return count_ == 0; }
  int Count() const { return static_cast<int>(count_); }
  /// Calls every listener with tile, in the order they were added. A listener that an earlier
  /// one removed is not called.
  void Notify(THeightData *tile) const;

private:
  using TEntry = std::pair<const void *, TListener>;
  /// A tile has a user or two: those fit in the tile itself, so that tiles entering the view
  /// take nothing from the heap for them.
  static constexpr std::size_t InlineCount = 2;
  TEntry &At(std::size_t i) { return i < InlineCount ? inline_[i] : more_[i - InlineCount]; }
  const TEntry &At(std::size_t i) const { return i < InlineCount ? inline_[i] : more_[i - InlineCount]; }
  const TListener *Find(const void *key) const;

  std::array<TEntry, InlineCount> inline_;
  std::vector<TEntry> more_;
  std::size_t count_ = 0;
};

/// One square tile of height samples. Its source owns it: users count themselves in with
/// AddUse and out with Release, and only the source destroys it.
class THeightData {
public:
  THeightData(THeightDataSource *owner, int originX, int originY, int size, TTileDataType dataType);
  THeightData(const THeightData &) = delete;
  THeightData &operator=(const THeightData &) = delete;
  /// Tiles come and go by the hundred as the view moves: the memory of a freed tile is kept
  /// for the next one (tiles of subclasses of another size use the heap as usual).
  static void *operator new(std::size_t size);
  static void operator delete(void *memory, std::size_t size);

  THeightDataSource *Owner() const { return owner_; }
  TTileState State() const { return state_.load(); }
  void SetState(TTileState state) { state_.store(state); }
  int Size() const { return size_; }
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }
  int UseCount() const { return useCount_.load(); }
  TTileDataType DataType() const { return dataType_; }
  int DataSize() const { return dataSize_; }
  bool Stale() const { return stale_.load(); }

  /// The sample buffer of the current type, row after row, and its row table; null for the
  /// other types.
  std::uint8_t *ByteData() { return NullIfEmpty(byteData_); }
  std::uint8_t **ByteRows() { return NullIfEmpty(byteRows_); }
  std::int16_t *Int16Data() { return NullIfEmpty(int16Data_); }
  std::int16_t **Int16Rows() { return NullIfEmpty(int16Rows_); }
  float *Float32Data() { return NullIfEmpty(float32Data_); }
  float **Float32Rows() { return NullIfEmpty(float32Rows_); }

  TTexCoordMode TexCoordMode() const { return texCoordMode_; }
  void SetTexCoordMode(TTexCoordMode mode) { texCoordMode_ = mode; }
  TTexPoint TexCoordOffset() const { return texCoordOffset_; }
  void SetTexCoordOffset(TTexPoint offset) { texCoordOffset_ = offset; }
  TTexPoint TexCoordScale() const { return texCoordScale_; }
  void SetTexCoordScale(TTexPoint scale) { texCoordScale_ = scale; }
  const std::string &TileMaterialName() const { return tileMaterialName_; }
  void SetTileMaterialName(const std::string &name) { tileMaterialName_ = name; }
  THeightDataAttachment *Attachment() const { return attachment_; }
  void SetAttachment(THeightDataAttachment *attachment) { attachment_ = attachment; }
  int InUseMark() const { return inUseMark_; }
  void SetInUseMark(int mark) { inUseMark_ = mark; }

  /// Called with the tile from its destructor.
  THeightDataListeners OnDestroying;

  void AddUse() { ++useCount_; }
  /// Down by one, never below 0. A stale tile is freed by the pool's next trim after its last
  /// user lets go, never before.
  void Release() {
    int count = useCount_.load();
    while (count > 0 && !useCount_.compare_exchange_weak(count, count - 1)) {
    }
  }
  /// The source no longer hands the tile out; its users keep it as it is until they let go.
  void MarkStale();

  /// Allocates the samples (contents undefined) and their row table; the tile must have none.
  virtual void AllocateData(TTileDataType type);
  void ConvertData(TTileDataType type);

  std::uint8_t ByteAt(int x, int y) const;
  std::int16_t Int16At(int x, int y) const;
  float Float32At(int x, int y) const;
  /// The sample on the common 16-bit scale: a byte b is (b - 128) * 128.
  float HeightAt(int x, int y) const;
  /// Height at fractional tile coordinates, from the triangle of the grid cell that holds the
  /// point; 0 for an empty tile. The caller keeps 0 <= x, y < Size - 1.
  float InterpolateAt(float x, float y) const;
  /// The heights of count points (1 to THeightDataSource::MaxHeightBatch) at source
  /// coordinates (x[i], y[i]), interpolated as InterpolateAt does, when every point lies inside
  /// the tile's cells (its offset from the origin at least 0 and below Size - 1); false, with
  /// nothing written, when one does not or the tile has no samples. Four points at a time in
  /// SIMD lanes.
  bool InterpolateInside(const float *x, const float *y, float *heights, int count) const;

protected:
  /// Only the source destroys tiles (see THeightDataDeleter).
  virtual ~THeightData();

private:
  friend struct THeightDataDeleter;
  friend class THeightTileIndex;
  friend class THeightDataSource;
  template <typename T> static T *NullIfEmpty(std::vector<T> &v) { return v.empty() ? nullptr : v.data(); }
  /// Tells the owner that the tile was marked stale or its samples changed.
  void Changed();
  /// Buffers come from, and go back to, the stock of the source that pooled the tile.
  template <typename T> void Obtain(std::vector<T> &buffer, std::size_t count);
  template <typename T> void GiveBack(std::vector<T> &buffer);
  template <typename T> void BuildRows(std::vector<T> &data, std::vector<T *> &rows);
  template <typename From, typename To, typename Conversion>
  void ConvertSamples(std::vector<From> &from, std::vector<To> &to, Conversion convert);
  void CheckSample(int x, int y, TTileDataType type) const;
  /// Builds the row table of the samples of type and sets DataSize and DataType.
  void IndexSamples(TTileDataType type);

  THeightDataSource *owner_;
  std::atomic<TTileState> state_{TTileState::tsPending};
  int size_;
  int originX_, originY_;
  /// Users on different threads may share a tile.
  std::atomic<int> useCount_{0};
  TTileDataType dataType_;
  int dataSize_ = 0;
  std::vector<std::uint8_t> byteData_;
  std::vector<std::uint8_t *> byteRows_;
  std::vector<std::int16_t> int16Data_;
  std::vector<std::int16_t *> int16Rows_;
  std::vector<float> float32Data_;
  std::vector<float *> float32Rows_;
  TTexCoordMode texCoordMode_ = TTexCoordMode::tcFromPosition;
  TTexPoint texCoordOffset_{0, 0};
  TTexPoint texCoordScale_{1, 1};
  std::string tileMaterialName_;
  THeightDataAttachment *attachment_ = nullptr;
  int inUseMark_ = 0;
  /// Set under the pool lock; read by users on any thread.
  std::atomic<bool> stale_{false};
  /// The next tile pooled at the same origin and size (THeightTileIndex).
  THeightData *nextAtPlace_ = nullptr;
  THeightBufferStock *stock_ = nullptr;
};

/// Sets the tile's Owner to nil and destroys it: the one way a tile ends.
struct THeightDataDeleter {
  void operator()(THeightData *tile) const;
};
using THeightDataPtr = std::unique_ptr<THeightData, THeightDataDeleter>;

/// Makes a tile; a source may substitute a subclass of THeightData.
using THeightDataClass =
    std::function<THeightData *(THeightDataSource *owner, int originX, int originY, int size, TTileDataType)>;

/// The source's worker: fills pending tiles, and sleeps while there are none until Wake.
class THeightDataSourceThread : public TThread {
public:
  explicit THeightDataSourceThread(THeightDataSource *source) : source_(source) {}
  ~THeightDataSourceThread() override;
  /// How many times the worker has gone to sleep with nothing to fill.
  int IdleCount() const { return idleCount_.load(); }
  /// Tells the worker that there may be tiles to fill, or that it is to stop.
  void Wake();

protected:
  void Execute() override;

private:
  THeightDataSource *source_;
  std::atomic<int> idleCount_{0};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

/// Makes tiles on demand, pools them and hands them out. Concrete sources say how a tile is
/// filled (PrepareTile). The pool is guarded by one re-entrant lock; tiles are filled by the
/// thread that asks for them, or by the worker when WorkerLimit is above 0.
class THeightDataSource : public TComponent {
public:
  explicit THeightDataSource(TComponent *owner);
  ~THeightDataSource() override;
  std::string ClassName() const override { return "THeightDataSource"; }

  /// Fills the tile. The base sets it ready; overrides set tsPreparing, fill, and finish with
  /// the base, or set tsEmpty when they have nothing for the tile.
  virtual void PrepareTile(THeightData *tile);
  /// The pooled tile with these four values, moved to the front, or a new one; returned once
  /// it is ready or empty. Registers no use: while another thread may mark tiles stale and
  /// trim the pool, the tile may be gone when this returns (use AcquireTile there). A tile that
  /// nobody fills (PrepareTile left it pending without a worker, or the worker did not finish it
  /// within RequestTimeout) is marked stale and empty and the request fails with an error
  /// naming the tile.
  virtual THeightData *RequestTile(int originX, int originY, int size, TTileDataType dataType);
  /// RequestTile with a use registered under the pool lock, before the tile is waited for: it
  /// stays the caller's until Release, whatever other threads change or trim meanwhile.
  THeightData *AcquireTile(int originX, int originY, int size, TTileDataType dataType);
  /// The smallest and the largest tile side a source makes: one past the largest picture side a
  /// bitmap source takes. A request for a tile outside them is refused with an error naming the
  /// size and the limit.
  static constexpr int MinTileSide = 1;
  static constexpr int MaxTileSide = 4097;

  /// Creates and pools a tile and, without a worker, fills it at once.
  virtual THeightData *QueueTile(int originX, int originY, int size, TTileDataType dataType);
  /// Marks stale every pooled tile that meets area (Right and Bottom inclusive).
  virtual void MarkAreaStale(const TRect &area);
  /// Interpolated height at source coordinates on the common 16-bit scale; tileSize is the size
  /// of the tile to request when no pooled tile covers the point.
  virtual float SampleHeight(float x, float y, int tileSize);
  /// The heights under count points (x[i], y[i]), each to the bit as SampleHeight gives it,
  /// found together: the pool is locked once, and points that share a tile are interpolated in
  /// SIMD lanes.
  void SampleHeights(const float *x, const float *y, float *heights, int count, int tileSize);
  /// At most this many points are interpolated together (THeightData::InterpolateInside).
  static constexpr int MaxHeightBatch = 8;
  /// Coordinates at or beyond this (or not numbers) lie beyond every tile: the fallback height.
  static constexpr float CoordinateLimit = 2.0e9f;
  /// The origin of the tile of the grid of tiles tileSize samples a side that holds the point
  /// at v (within CoordinateLimit): v's floor to a whole tile side.
  static int TileOrigin(float v, int tileSize) {
    const double side = tileSize - 1, q = v / side;
    // std::floor without the library call: the same whole number in this range.
    const auto whole = static_cast<double>(static_cast<long long>(q));
    return static_cast<int>(side * (whole > q ? whole - 1 : whole));
  }
  /// Where v lies in the cells of the tile at origin that covers it. A point a hair below a
  /// tile's far edge (-1e-10 in the tile at -16) would round onto that edge in single
  /// precision; it is kept inside the last cell.
  static float OffsetInTile(float v, int origin, int tileSize) {
    const auto offset = static_cast<float>(static_cast<double>(v) - origin);
    const auto last = static_cast<float>(tileSize - 1);
    return offset < last ? offset : std::nextafter(last, 0.0f);
  }
  /// Whether SampleHeight interpolates the samples of this source's own tiles, so that a reader
  /// of the tiles (the terrain collider) gets the same heights from them; false for a source
  /// that answers from finer data than its tiles hold.
  virtual bool SampleHeightReadsTiles() const { return true; }

  void MarkAllStale();
  /// How many times one of its tiles was marked stale or had its samples converted since the
  /// source was made: a reader that keeps tiles, or where their samples lie, finds them as they
  /// were while it stays the same.
  std::uint64_t TilesChanged() const { return tilesChanged_.load(std::memory_order_acquire); }
  /// Frees the stale tiles that nobody uses and, when the pool is over MaxPoolSize bytes, every
  /// ready tile that nobody uses.
  void TrimPool();
  /// Frees every tile; raises "ERR: HeightData still in use" (and frees nothing) if a tile has
  /// users, unless the source is being destroyed.
  void ClearPool();

  /// The pool, front first. Lock it (TListLock) to look at it.
  TThreadList<THeightDataPtr> &Tiles() { return tiles_; }
  int TileCount();

  int WorkerLimit() const { return workerLimit_.load(); }
  /// The worker thread; null once the source is being destroyed.
  const THeightDataSourceThread *Worker() const { return worker_.get(); }
  /// Wakes the worker for the tiles already queued.
  void SetWorkerLimit(int limit);
  int MaxPoolSize() const { return maxPoolSize_.load(); }
  void SetMaxPoolSize(int size) { maxPoolSize_.store(size); }
  float FallbackHeight() const { return fallbackHeight_.load(); }
  void SetFallbackHeight(float height) { fallbackHeight_.store(height); }
  void SetTileClass(THeightDataClass tileClass) { tileClass_ = std::move(tileClass); }
  /// How long RequestTile waits for the worker to fill a tile, in milliseconds.
  int RequestTimeout() const { return requestTimeout_.load(); }
  void SetRequestTimeout(int milliseconds) { requestTimeout_.store(milliseconds); }

protected:
  /// The teardown that must run while the concrete source still exists: free notification of
  /// the components that refer to it, then the worker, then the pool. Every concrete source
  /// calls it first in its destructor; repeating it does nothing.
  void DestroySource();

private:
  friend class THeightDataSourceThread;
  friend class THeightData; // counts its changes
  /// The worker's pass: fills up to WorkerLimit pending tiles under the pool lock. Answers
  /// whether it started any.
  bool PreparePendingTiles();
  /// Fills a tile; a fill that fails leaves it stale and empty, so that no one waits for it.
  void PrepareTileGuarded(THeightData *tile);
  THeightData *FindTile(int originX, int originY, int size, TTileDataType dataType);
  /// Takes a tile that leaves the pool out of the lookups.
  void Unindex(THeightData *tile);
  /// The height from the first tile that covers the point, the way the design asks for it: a
  /// walk of the pool, then a request.
  float SampleHeightByCoveringTile(float x, float y, int tileSize);
  /// The first pooled tile of the grid at this origin that may answer a height query, or null;
  /// called with the pool locked.
  THeightData *AnsweringTile(int originX, int originY, int tileSize);
  /// Waits until tile is ready or empty, or gives up on it (RequestTile).
  void AwaitFilled(THeightData *tile);
  /// QueueTile with a use registered before the tile enters the pool.
  THeightData *Enqueue(int originX, int originY, int size, TTileDataType dataType);
  static void CheckTileSize(int size);

  /// Outlives the tiles, which give their buffers back to it when they go.
  std::unique_ptr<THeightBufferStock> stock_;
  TThreadList<THeightDataPtr> tiles_;
  std::unique_ptr<THeightTileIndex> index_;
  /// Room for the tiles a trim frees, kept from one trim to the next.
  std::vector<THeightDataPtr> spareDoomed_;
  /// The tile that answered the last height query, while it is pooled.
  THeightData *lastSampled_ = nullptr;
  std::unique_ptr<THeightDataSourceThread> worker_;
  std::atomic<int> workerLimit_{0};
  std::atomic<int> maxPoolSize_{0};
  THeightDataClass tileClass_;
  std::atomic<float> fallbackHeight_{0};
  std::atomic<std::uint64_t> tilesChanged_{0};
  std::atomic<int> requestTimeout_{10000};
};

/// Publishes the properties every height source has (MaxPoolSize) to the form description.
void PublishHeightDataSource();

} // namespace driftfield
