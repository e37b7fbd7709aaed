// TIFF height maps through libtiff, as GIS and terrain tools write them: one band of integers
// or floats, in strips or tiles, with any compression and predictor libtiff decodes, and the
// GeoTIFF tags that place it and the NoData tag that marks its voids. Strips and tiles are
// decoded when first asked for and kept in a small cache, so that a map of any size costs the
// memory of the parts in use.

#include "HeightFileReaders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include <tiffio.h>

namespace driftfield {

namespace {

// The GeoTIFF tags, and GDAL's NoData tag, are not all known to libtiff: they are added to
// every TIFF it opens, so that their values can be asked for by tag.
constexpr ttag_t ModelPixelScaleTag = 33550, ModelTiepointTag = 33922, GeoKeyDirectoryTag = 34735,
                 NoDataTag = 42113;
TIFFExtendProc previousExtender = nullptr;

void ExtendTags(TIFF *tiff) {
  static const TIFFFieldInfo fields[] = {
      {ModelPixelScaleTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char *>("ModelPixelScale")},
      {ModelTiepointTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char *>("ModelTiepoint")},
      {GeoKeyDirectoryTag, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char *>("GeoKeyDirectory")},
      {NoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("GDALNoData")},
  };
  TIFFMergeFieldInfo(tiff, fields, sizeof fields / sizeof fields[0]);
  if (previousExtender)
    previousExtender(tiff);
}

void AddTags() {
  static std::once_flag once;
  std::call_once(once, [] { previousExtender = TIFFSetTagExtender(ExtendTags); });
}

class TTiffHeightFile : public THeightFileBase {
public:
  explicit TTiffHeightFile(std::unique_ptr<THeightBytes> bytes)
      : THeightFileBase(THeightFileFormat::hffTIFF, bytes->Name()), bytes_(std::move(bytes)) {
    AddTags();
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
      ReadGeoreference();
      ReadNoData();
      if (sampleType_ == THeightSampleType::hstFloat32 && voidMark_.empty())
        voidMark_ = "NaN";
      if (!voidMark_.empty())
        FindVoids();
    } catch (...) {
      TIFFClose(tiff_);
      throw;
    }
  }
  ~TTiffHeightFile() override { TIFFClose(tiff_); }

protected:
  // Chunk by chunk, each once: a block as wide as the map reads each strip or tile across it
  // once, whatever their number, and none is decoded again for each of its rows.
  void ReadSamples(int x, int y, int w, int h, float *out) const override {
    std::lock_guard lock(mutex_);
    const int firstChunkRow = y / chunkHeight_, lastChunkRow = (y + h - 1) / chunkHeight_;
    const int firstChunkColumn = x / chunkWidth_, lastChunkColumn = (x + w - 1) / chunkWidth_;
    for (int chunkRow = firstChunkRow; chunkRow <= lastChunkRow; ++chunkRow) {
      const int top = std::max(y, chunkRow * chunkHeight_);
      const int bottom = std::min(y + h, (chunkRow + 1) * chunkHeight_);
      for (int chunkColumn = firstChunkColumn; chunkColumn <= lastChunkColumn; ++chunkColumn) {
        const int left = std::max(x, chunkColumn * chunkWidth_);
        const int right = std::min(x + w, (chunkColumn + 1) * chunkWidth_);
        const std::uint32_t index =
            static_cast<std::uint32_t>(chunkRow) * static_cast<std::uint32_t>(chunksAcross_) +
            static_cast<std::uint32_t>(chunkColumn);
        const std::vector<std::uint8_t> &chunk = Chunk(index, chunkRow);
        for (int row = top; row < bottom; ++row) {
          const std::uint8_t *source =
              chunk.data() + (static_cast<std::size_t>(row - chunkRow * chunkHeight_) *
                                  static_cast<std::size_t>(chunkWidth_) +
                              static_cast<std::size_t>(left - chunkColumn * chunkWidth_)) *
                                 static_cast<std::size_t>(sampleBytes_);
          float *target = out + static_cast<std::size_t>(row - y) * static_cast<std::size_t>(w) +
                          static_cast<std::size_t>(left - x);
          Convert(source, right - left, target, left, row);
        }
      }
    }
  }

private:
  void ReadLayout() {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samplesPerPixel = 1, bits = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    if (width < 1 || height < 1 || width > static_cast<std::uint32_t>(MaxSide) ||
        height > static_cast<std::uint32_t>(MaxSide))
      Fail("TIFF: a size of " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 .. " +
           std::to_string(MaxSide) + " a side");
    if (samplesPerPixel != 1)
      Fail("TIFF: " + std::to_string(samplesPerPixel) + " samples a pixel; a height map has one band");
    // A height is a number: a palette's indices or inverted grey levels are not heights.
    if (photometric == PHOTOMETRIC_PALETTE)
      Fail("TIFF: a palette (colour-mapped) picture is not a height map (save it as grey levels)");
    if (photometric == PHOTOMETRIC_MINISWHITE)
      Fail("TIFF: its samples are inverted grey levels (photometric MinIsWhite); a height map has "
           "them as they are (MinIsBlack)");
    if (photometric != PHOTOMETRIC_MINISBLACK)
      Fail("TIFF: photometric interpretation " + std::to_string(photometric) +
           " is not a height map's (MinIsBlack, 1)");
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
    // A row of strips or tiles across the map is kept whole, so that reading a map in bands
    // of rows (row by row at worst) decodes each once.
    cacheLimit_ = std::max(CacheBytes, std::min(MaxBandBytes, chunkBytes * chunksAcross_));
  }

  // The tie point and pixel scale of a raster without rotation, and from the GeoTIFF keys
  // whether it is geographic and whether a sample is an area (the tie point at its corner) or a
  // point.
  void ReadGeoreference() {
    std::uint16_t scaleCount = 0, tieCount = 0, keyCount = 0;
    double *scale = nullptr, *tie = nullptr;
    std::uint16_t *keys = nullptr;
    if (!TIFFGetField(tiff_, ModelPixelScaleTag, &scaleCount, &scale) || scaleCount < 2 ||
        !TIFFGetField(tiff_, ModelTiepointTag, &tieCount, &tie) || tieCount < 6)
      return;
    if (!(std::isfinite(scale[0]) && std::isfinite(scale[1]) && scale[0] > 0 && scale[1] > 0) ||
        !std::isfinite(tie[0]) || !std::isfinite(tie[1]) || !std::isfinite(tie[3]) || !std::isfinite(tie[4]))
      return;
    bool geographic = false, point = false;
    if (TIFFGetField(tiff_, GeoKeyDirectoryTag, &keyCount, &keys) && keyCount >= 4) {
      const int count = std::min<int>(keys[3], (keyCount - 4) / 4);
      for (int k = 0; k < count; ++k) {
        const std::uint16_t *key = keys + 4 + 4 * k;
        // Keys held in the directory itself (location 0): 1024 the model type, 1025 the raster type.
        if (key[1] != 0)
          continue;
        if (key[0] == 1024)
          geographic = key[3] == 2;
        else if (key[0] == 1025)
          point = key[3] == 2;
      }
    }
    const double centre = point ? 0.0 : 0.5;
    georeference_.Known = true;
    georeference_.Geographic = geographic;
    georeference_.CellX = scale[0];
    georeference_.CellY = scale[1];
    georeference_.OriginX = tie[3] + (0 - tie[0] + centre) * scale[0];
    georeference_.OriginY = tie[4] - (0 - tie[1] + centre) * scale[1];
  }

  void ReadNoData() {
    const char *text = nullptr;
    if (!TIFFGetField(tiff_, NoDataTag, &text) || !text)
      return;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
      ++end;
    if (end == text || (end && *end != '\0'))
      Fail("TIFF: its NoData value \"" + std::string(text).substr(0, 40) + "\" is not a number");
    if (std::isnan(value)) {
      voidMark_ = "NaN";
      return;
    }
    // A NoData value that no sample can hold marks nothing.
    const auto held = static_cast<float>(value);
    if (static_cast<double>(held) != value)
      return;
    noData_ = held;
    hasNoData_ = true;
    voidMark_ = std::string(text);
  }

  // The decoded strip or tile; under mutex_.
  const std::vector<std::uint8_t> &Chunk(std::uint32_t index, int chunkRow) const {
    const auto found = cache_.find(index);
    if (found != cache_.end()) {
      lru_.splice(lru_.begin(), lru_, found->second);
      return found->second->second;
    }
    CheckChunkPlace(index);
    std::vector<std::uint8_t> data;
    if (!lru_.empty() && cachedBytes_ + ChunkBytes() > cacheLimit_) {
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

  // A strip table shorter than the layout is padded with zeros by libtiff: such a strip would
  // be read from the file's header.
  void CheckChunkPlace(std::uint32_t index) const {
    int failed = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff_, index, &failed);
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff_, index, &failed);
    if (failed || offset < 8 || count == 0)
      Fail(std::string("TIFF: ") + (tiled_ ? "tile " : "strip ") + std::to_string(index) +
           " has no place in the file (offset " + std::to_string(offset) + ", " + std::to_string(count) +
           " bytes): its table of " + (tiled_ ? "tiles" : "strips") + " is shorter than its layout");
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
    if (hasNoData_)
      for (int i = 0; i < count; ++i)
        if (target[i] == noData_)
          target[i] = std::nanf("");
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
  std::int64_t cacheLimit_ = CacheBytes;
  bool hasNoData_ = false;
  float noData_ = 0;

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
