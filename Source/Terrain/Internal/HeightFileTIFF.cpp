// TIFF height maps through libtiff, as GIS and terrain tools write them: one band of integers
// or floats, in strips or tiles, with any compression and predictor libtiff decodes. Strips
// and tiles are decoded when first asked for and kept in a small cache, so that a map of any
// size costs the memory of the parts in use.

#include "HeightFileReaders.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include <tiffio.h>

namespace driftfield {

namespace {

class TTiffHeightFile : public THeightFileBase {
public:
  explicit TTiffHeightFile(std::unique_ptr<THeightBytes> bytes)
      : THeightFileBase(THeightFileFormat::hffTIFF, bytes->Name()), bytes_(std::move(bytes)) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, Error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Warning, this);
    // Nothing a header says is allocated past this.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(MaxChunkBytes));
    tiff_ = TIFFClientOpenExt(name_.c_str(), "rm", this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                              MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_)
      Fail("TIFF: " + (message_.empty() ? std::string("not a TIFF file") : message_));
    try {
      ReadLayout();
    } catch (...) {
      TIFFClose(tiff_);
      throw;
    }
  }
  ~TTiffHeightFile() override { TIFFClose(tiff_); }

  void ReadBlock(int x, int y, int w, int h, float *out) const override {
    CheckBlock(x, y, w, h);
    std::lock_guard lock(mutex_);
    for (int j = 0; j < h; ++j) {
      const int row = y + j;
      float *target = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      int i = 0;
      while (i < w) {
        const int column = x + i;
        const int chunkColumn = column / chunkWidth_, chunkRow = row / chunkHeight_;
        const std::uint32_t index =
            static_cast<std::uint32_t>(chunkRow) * static_cast<std::uint32_t>(chunksAcross_) +
            static_cast<std::uint32_t>(chunkColumn);
        const std::vector<std::uint8_t> &chunk = Chunk(index, chunkRow);
        const int inX = column - chunkColumn * chunkWidth_, inY = row - chunkRow * chunkHeight_;
        const int count = std::min(w - i, chunkWidth_ - inX);
        const std::uint8_t *source =
            chunk.data() + (static_cast<std::size_t>(inY) * static_cast<std::size_t>(chunkWidth_) +
                            static_cast<std::size_t>(inX)) *
                               static_cast<std::size_t>(sampleBytes_);
        Convert(source, count, target + i, column, row);
        i += count;
      }
    }
  }

private:
  void ReadLayout() {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samplesPerPixel = 1, bits = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (width < 1 || height < 1 || width > static_cast<std::uint32_t>(MaxSide) ||
        height > static_cast<std::uint32_t>(MaxSide))
      Fail("TIFF: a size of " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 .. " +
           std::to_string(MaxSide) + " a side");
    if (samplesPerPixel != 1)
      Fail("TIFF: " + std::to_string(samplesPerPixel) + " samples a pixel; a height map has one band");
    THeightSampleType type;
    if (format == SAMPLEFORMAT_UINT && bits == 16)
      type = THeightSampleType::hstUInt16;
    else if (format == SAMPLEFORMAT_INT && bits == 16)
      type = THeightSampleType::hstInt16;
    else if (format == SAMPLEFORMAT_IEEEFP && bits == 32)
      type = THeightSampleType::hstFloat32;
    else if (format == SAMPLEFORMAT_UINT && bits == 8)
      type = THeightSampleType::hstUInt8;
    else
      Fail("TIFF: samples of " + std::to_string(bits) + " bits in sample format " + std::to_string(format) +
           " are not supported (16-bit integers, 32-bit floats or 8-bit unsigned)");
    if (!TIFFIsCODECConfigured(compression))
      Fail("TIFF: compression " + std::to_string(compression) + " is not supported");
    sampleBytes_ = bits / 8;

    std::int64_t chunkBytes;
    if (TIFFIsTiled(tiff_)) {
      std::uint32_t tileWidth = 0, tileHeight = 0;
      TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight);
      if (tileWidth < 1 || tileHeight < 1 || tileWidth > static_cast<std::uint32_t>(MaxSide) ||
          tileHeight > static_cast<std::uint32_t>(MaxSide))
        Fail("TIFF: a tile of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
             " is not supported");
      tiled_ = true;
      chunkWidth_ = static_cast<int>(tileWidth);
      chunkHeight_ = static_cast<int>(tileHeight);
    } else {
      std::uint32_t rowsPerStrip = height;
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      chunkWidth_ = static_cast<int>(width);
      chunkHeight_ = static_cast<int>(std::clamp<std::uint32_t>(rowsPerStrip, 1, height));
    }
    chunkBytes = std::int64_t{chunkWidth_} * chunkHeight_ * sampleBytes_;
    if (chunkBytes > MaxChunkBytes)
      Fail(std::string("TIFF: a ") + (tiled_ ? "tile" : "strip") + " of " + std::to_string(chunkBytes) +
           " bytes is past the limit of " + std::to_string(MaxChunkBytes) +
           " (rewrite it in smaller strips or tiles, for instance with tiffcp -r 16)");
    chunksAcross_ = static_cast<int>((width + static_cast<std::uint32_t>(chunkWidth_) - 1) /
                                     static_cast<std::uint32_t>(chunkWidth_));
    const std::uint32_t chunksDown =
        (height + static_cast<std::uint32_t>(chunkHeight_) - 1) / static_cast<std::uint32_t>(chunkHeight_);
    const std::uint32_t count = tiled_ ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    if (static_cast<std::uint64_t>(count) != static_cast<std::uint64_t>(chunksAcross_) * chunksDown)
      Fail("TIFF: " + std::to_string(count) + " " + (tiled_ ? "tiles" : "strips") +
           " where the layout needs " +
           std::to_string(static_cast<std::uint64_t>(chunksAcross_) * chunksDown));
    if (planar != PLANARCONFIG_CONTIG && samplesPerPixel != 1)
      Fail("TIFF: separate planes are not supported");
    SetShape(static_cast<int>(width), static_cast<int>(height), type);
  }

  // The decoded strip or tile; under mutex_.
  const std::vector<std::uint8_t> &Chunk(std::uint32_t index, int chunkRow) const {
    const auto found = cache_.find(index);
    if (found != cache_.end()) {
      lru_.splice(lru_.begin(), lru_, found->second);
      return found->second->second;
    }
    std::vector<std::uint8_t> data;
    if (!lru_.empty() && cachedBytes_ + ChunkBytes() > CacheBytes) {
      // The oldest chunk's memory serves the new one.
      data.swap(lru_.back().second);
      cachedBytes_ -= static_cast<std::int64_t>(data.size());
      cache_.erase(lru_.back().first);
      lru_.pop_back();
    }
    // A strip at the bottom may be shorter; what it lacks stays zero and is never read.
    const auto bytes = static_cast<std::size_t>(ChunkBytes());
    data.assign(bytes, 0);
    message_.clear();
    tmsize_t got;
    if (tiled_) {
      got = TIFFReadEncodedTile(tiff_, index, data.data(), static_cast<tmsize_t>(bytes));
      if (got >= 0 && got < static_cast<tmsize_t>(bytes))
        got = -1;
    } else {
      const int rows = std::min(chunkHeight_, height_ - chunkRow * chunkHeight_);
      got = TIFFReadEncodedStrip(tiff_, index, data.data(),
                                 static_cast<tmsize_t>(rows) * chunkWidth_ * sampleBytes_);
      if (got >= 0 && got < static_cast<tmsize_t>(rows) * chunkWidth_ * sampleBytes_)
        got = -1;
    }
    if (got < 0)
      Fail(std::string("TIFF: ") + (tiled_ ? "tile " : "strip ") + std::to_string(index) + " cannot be read" +
           (message_.empty() ? std::string() : ": " + message_));
    lru_.emplace_front(index, std::move(data));
    cache_[index] = lru_.begin();
    cachedBytes_ += static_cast<std::int64_t>(bytes);
    return lru_.front().second;
  }

  std::int64_t ChunkBytes() const { return std::int64_t{chunkWidth_} * chunkHeight_ * sampleBytes_; }

  // libtiff hands samples over in this machine's byte order.
  void Convert(const std::uint8_t *source, int count, float *target, int x, int y) const {
    switch (sampleType_) {
    case THeightSampleType::hstUInt8:
      Widen<std::uint8_t>(source, count, target);
      break;
    case THeightSampleType::hstUInt16:
      Widen<std::uint16_t>(source, count, target);
      break;
    case THeightSampleType::hstInt16:
      Widen<std::int16_t>(source, count, target);
      break;
    case THeightSampleType::hstFloat32:
      Widen<float>(source, count, target);
      for (int i = 0; i < count; ++i)
        CheckFinite(target[i], x + i, y);
      break;
    }
  }
  template <typename T> static void Widen(const std::uint8_t *source, int count, float *target) {
    for (int i = 0; i < count; ++i) {
      T v;
      std::memcpy(&v, source + sizeof(T) * static_cast<std::size_t>(i), sizeof(T));
      target[i] = static_cast<float>(v);
    }
  }

  static int Error(TIFF *, void *user, const char *module, const char *format, va_list args) {
    auto *self = static_cast<TTiffHeightFile *>(user);
    char text[300];
    std::vsnprintf(text, sizeof text, format, args);
    self->message_ = (module ? std::string(module) + ": " : std::string()) + text;
    return 1;
  }
  static int Warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

  static tmsize_t ReadProc(thandle_t handle, void *buffer, tmsize_t size) {
    auto *self = static_cast<TTiffHeightFile *>(handle);
    const std::uint64_t total = self->bytes_->Size();
    if (size <= 0 || self->position_ >= total)
      return 0;
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - self->position_));
    try {
      self->bytes_->ReadAt(self->position_, buffer, count);
    } catch (...) {
      return -1;
    }
    self->position_ += count;
    return static_cast<tmsize_t>(count);
  }
  static tmsize_t WriteProc(thandle_t, void *, tmsize_t) { return -1; }
  static toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto *self = static_cast<TTiffHeightFile *>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
      base = self->position_;
    else if (whence == SEEK_END)
      base = self->bytes_->Size();
    self->position_ = base + offset;
    return self->position_;
  }
  static int CloseProc(thandle_t) { return 0; }
  static toff_t SizeProc(thandle_t handle) { return static_cast<TTiffHeightFile *>(handle)->bytes_->Size(); }
  static int MapProc(thandle_t, void **, toff_t *) { return 0; }
  static void UnmapProc(thandle_t, void *, toff_t) {}

  std::unique_ptr<THeightBytes> bytes_;
  TIFF *tiff_ = nullptr;
  bool tiled_ = false;
  int chunkWidth_ = 0, chunkHeight_ = 0, chunksAcross_ = 0, sampleBytes_ = 2;

  // libtiff reads through one handle at a time; the cache and the read position go with it.
  mutable std::mutex mutex_;
  mutable std::uint64_t position_ = 0;
  mutable std::string message_;
  using TCached = std::pair<std::uint32_t, std::vector<std::uint8_t>>;
  mutable std::list<TCached> lru_;
  mutable std::unordered_map<std::uint32_t, std::list<TCached>::iterator> cache_;
  mutable std::int64_t cachedBytes_ = 0;
};

} // namespace

std::unique_ptr<THeightFile> OpenTiffHeightFile(std::unique_ptr<THeightBytes> bytes) {
  return std::make_unique<TTiffHeightFile>(std::move(bytes));
}

} // namespace driftfield
