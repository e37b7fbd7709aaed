/*
 * Reads square or rectangular height rasters as float samples addressed by column and row. Open
 * picks a reader for the format and hands it ownership of a byte source, either a file or a buffer
 * in memory. The reader's constructor checks the size, sets the shape and, where the format can
 * mark missing data, has FindVoids scan the samples through the reader's own ReadSamples. That
 * scan leaves a list of voids, sorted by sample index, with the sums needed to fill them. A later
 * ReadBlock decodes the samples asked for, with NaN for a void, and then replaces each NaN from
 * that list or, for rasters too large to scan, from its surroundings.
 */
#include <driftfield/Terrain/HeightFile.h>

#include "Internal/HeightFileReaders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace driftfield {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a format is added. The names are string literals, which the caller must not free.
const char *HeightFileFormatName(THeightFileFormat format) {
  switch (format) {
  case THeightFileFormat::hffR16:
    return "r16";
  case THeightFileFormat::hffR32:
    return "r32";
  case THeightFileFormat::hffHGT:
    return "hgt";
  case THeightFileFormat::hffPNG:
    return "png";
  case THeightFileFormat::hffTIFF:
    return "tiff";
  case THeightFileFormat::hffGDAL:
    return "gdal";
  }
  Assert(false);
  return "";
}

const char *HeightSampleTypeName(THeightSampleType type) {
  switch (type) {
  case THeightSampleType::hstUInt8:
    return "uint8";
  case THeightSampleType::hstUInt16:
    return "uint16";
  case THeightSampleType::hstInt16:
    return "int16";
  case THeightSampleType::hstFloat32:
    return "float32";
  }
  Assert(false);
  return "";
}

// Only the name is looked at, not the content, and letter case does not matter: "Alps.TIF" gives
// hffTIFF. hffGDAL is never the answer, and an extension that is not listed throws.
THeightFileFormat HeightFileFormatOf(const std::string &fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  std::string extension;
  // A dot counts only after the last slash: "/maps.v2/alps" has no extension, rather than
  // "v2/alps".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = fileName.substr(dot + 1);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 may be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "r16" || extension == "raw")
    return THeightFileFormat::hffR16;
  if (extension == "r32" || extension == "f32")
    return THeightFileFormat::hffR32;
  if (extension == "hgt")
    return THeightFileFormat::hffHGT;
  if (extension == "png")
    return THeightFileFormat::hffPNG;
  if (extension == "tif" || extension == "tiff")
    return THeightFileFormat::hffTIFF;
  throw EHeightFileError("Height file " + fileName + ": unknown extension \"" + extension +
                         "\" (known: r16, raw, r32, f32, hgt, png, tif, tiff)");
}

// ---------------------------------------------------------------------------------------------
// Bytes

namespace {

// Holds one open descriptor for its whole life. Reads use pread, which neither uses nor moves the
// descriptor's file position, so ReadAt can be const and one read does not disturb another.
class TFileBytes : public THeightBytes {
public:
  explicit TFileBytes(std::string path) : name_(std::move(path)) {
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
      throw EFOpenError("Cannot open height file " + name_ + ": " + std::strerror(errno));
    struct stat status {};
    // A destructor does not run for an object whose constructor throws, so the descriptor is
    // closed by hand here. Directories, pipes and devices are refused because their st_size is not
    // a length of data to read.
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd_);
      throw EFOpenError("Cannot open height file " + name_ + ": not a regular file");
    }
    // The size is taken once, at opening. ReadAt checks against this value, so a file that grows
    // later is still read only up to here.
    size_ = static_cast<std::uint64_t>(status.st_size);
  }
  ~TFileBytes() override { ::close(fd_); }
  const std::string &Name() const override { return name_; }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void *buffer, std::size_t count) const override {
    // Comparing count with the bytes left, after offset is known not to pass the end, avoids
    // offset + count, which could wrap around and slip through.
    if (offset > size_ || count > size_ - offset)
      throw EHeightFileError("Height file " + name_ + ": truncated (a read of " + std::to_string(count) +
                             " bytes at " + std::to_string(offset) + " passes its end at " +
                             std::to_string(size_) + ")");
    auto *target = static_cast<char *>(buffer);
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped until
    // count is used up. A count of zero reads nothing.
    while (count > 0) {
      const ssize_t got = ::pread(fd_, target, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR)
        continue;
      // Zero means the end of the file came before the size recorded at opening, and errno says
      // nothing in that case, hence the separate text.
      if (got <= 0)
        throw EHeightFileError("Height file " + name_ + ": read failed at " + std::to_string(offset) + ": " +
                               (got < 0 ? std::strerror(errno) : "the file got shorter"));
      target += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
  }

private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Owns its buffer and follows the same rules as the file source: a read past the end throws before
// anything is copied.
class TMemoryBytes : public THeightBytes {
public:
  TMemoryBytes(std::vector<std::uint8_t> bytes, std::string name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}
  const std::string &Name() const override { return name_; }
  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, void *buffer, std::size_t count) const override {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw EHeightFileError("Height file " + name_ + ": truncated (a read of " + std::to_string(count) +
                             " bytes at " + std::to_string(offset) + " passes its end at " +
                             std::to_string(bytes_.size()) + ")");
    // An empty vector's data() may be null, and memcpy must not get a null pointer even for zero
    // bytes.
    if (count > 0)
      std::memcpy(buffer, bytes_.data() + offset, count);
  }

private:
  std::vector<std::uint8_t> bytes_;
  std::string name_;
};

} // namespace

std::unique_ptr<THeightBytes> HeightBytesFromFile(const std::string &path) {
  return std::make_unique<TFileBytes>(path);
}

std::unique_ptr<THeightBytes> HeightBytesFromMemory(std::vector<std::uint8_t> bytes, std::string name) {
  return std::make_unique<TMemoryBytes>(std::move(bytes), std::move(name));
}

// ---------------------------------------------------------------------------------------------
// THeightFile

std::unique_ptr<THeightFile> THeightFile::Open(const std::string &path, int rawSide) {
  // The format is settled before the file is opened, so an unknown extension is reported even when
  // the file does not exist.
  const THeightFileFormat format = HeightFileFormatOf(path);
  return Open(HeightBytesFromFile(path), format, rawSide);
}

// Takes over the byte source. rawSide matters to the raw formats alone; the other readers find
// their shape from the data.
std::unique_ptr<THeightFile> THeightFile::Open(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format,
                                               int rawSide) {
  if (!bytes)
    throw EInvalidArgument("THeightFile::Open: no bytes to read (the byte source is null)");
  switch (format) {
  case THeightFileFormat::hffR16:
  case THeightFileFormat::hffR32:
    return OpenRawHeightFile(std::move(bytes), format, rawSide);
  case THeightFileFormat::hffHGT:
    return OpenHgtHeightFile(std::move(bytes));
  case THeightFileFormat::hffPNG:
    return OpenPngHeightFile(std::move(bytes));
  case THeightFileFormat::hffTIFF:
    return OpenTiffHeightFile(std::move(bytes));
  case THeightFileFormat::hffGDAL:
    // The source has not been moved from on this path, so its name can still be used in the
    // message.
    throw EInvalidArgument("THeightFile::Open " + bytes->Name() +
                           ": a GDAL raster opens with OpenGdalHeightFile (Driftfield::TerrainGDAL)");
  }
  // Reached only by a value that is no enumerator, such as an integer cast to the format type.
  throw EInvalidArgument("THeightFile::Open " + bytes->Name() + ": format " +
                         std::to_string(static_cast<int>(format)) + " is none of the height-file formats");
}

float THeightFile::Sample(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw EInvalidArgument("Height file " + name_ + ": the sample (" + std::to_string(x) + ", " +
                           std::to_string(y) + ") is outside its " + std::to_string(width_) + " x " +
                           std::to_string(height_) + " samples (columns 0 .. " + std::to_string(width_ - 1) +
                           ", rows 0 .. " + std::to_string(height_ - 1) + ")");
  float value;
  // Going through ReadBlock means that a single sample gets the same void filling as a block.
  ReadBlock(x, y, 1, 1, &value);
  return value;
}

// Decoding comes first because the filling finds its work by looking for NaN in out. The exact
// list from FindVoids is preferred; the local fill runs only when that list is empty and
// fillLocally_ is set. With neither, the samples stay as decoded.
void THeightFile::ReadBlock(int x, int y, int w, int h, float *out) const {
  ReadRawBlock(x, y, w, h, out);
  if (!voids_.empty())
    FillVoids(x, y, w, h, out);
  else if (fillLocally_)
    FillVoidsLocally(x, y, w, h, out);
}

// Gives the samples without filling, so voids stay NaN. An empty block is checked for its position
// too, but never reaches the decoder.
void THeightFile::ReadRawBlock(int x, int y, int w, int h, float *out) const {
  CheckBlock(x, y, w, h);
  if (w > 0 && h > 0)
    ReadSamples(x, y, w, h, out);
}

void THeightFile::Fail(const std::string &cause) const {
  throw EHeightFileError("Height file " + name_ + ": " + cause);
}

void THeightFile::CheckBlock(int x, int y, int w, int h) const {
  // Written as x <= width_ - w because x + w could overflow an int. The tests for negative values
  // come first, so the subtraction cannot overflow either. An empty block may start right at the
  // edge, at x equal to width_.
  if (!(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x <= width_ - w && y <= height_ - h))
    throw EInvalidArgument("Height file " + name_ + ": the block of " + std::to_string(w) + " x " +
                           std::to_string(h) + " samples at (" + std::to_string(x) + ", " +
                           std::to_string(y) + ") is outside its " + std::to_string(width_) + " x " +
                           std::to_string(height_) + " samples");
}

// Each NaN is looked up by its index in the whole raster, not in the block. In a raster 5 wide,
// the sample at column 3 of row 2 has index 2 * 5 + 3 = 13.
void THeightFile::FillVoids(int x, int y, int w, int h, float *out) const {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      float &sample =
          out[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)];
      if (!std::isnan(sample))
        continue;
      const std::uint64_t index = static_cast<std::uint64_t>(y + j) * static_cast<std::uint64_t>(width_) +
                                  static_cast<std::uint64_t>(x + i);
      // The binary search relies on voids_ being in ascending order of Index, which FindVoids
      // ensures by adding them row by row, left to right.
      const auto it = std::lower_bound(voids_.begin(), voids_.end(), index,
                                       [](const TVoid &v, std::uint64_t at) { return v.Index < at; });
      // Only a file changed under us gives a void not found when it was opened.
      if (it == voids_.end() || it->Index != index)
        Fail("the sample at (" + std::to_string(x + i) + ", " + std::to_string(y + j) +
             ") is a void that was not there when the file was opened (was it changed?)");
      // The weighted mean of up to four neighbours. With 10 at distance 1 and 40 at distance 3,
      // Sum is 10 + 13.33 and Weight 1.333, which gives 17.5. A void with no valid sample in its
      // whole row or column has Weight 0 and becomes 0.
      sample = it->Weight > 0 ? it->Sum / it->Weight : 0.0f;
    }
}

// The nearest valid sample in each of the four directions counts with the inverse of its
// distance. The file is read in bands of rows: each row holds its own left and right
// neighbours, a sweep down the bands carries the last valid sample of every column to the voids
// below it, and a second sweep, up the bands and only when there are voids, those above them.
// Memory: one band and two numbers a column, whatever the file's size.
// In parts of at most Part x Part samples, each read with LocalFillReach around it where it
// holds a void: memory stays bounded whatever the block's size.
void THeightFile::FillVoidsLocally(int x, int y, int w, int h, float *out) const {
  constexpr int Part = 256, Reach = LocalFillReach;
  std::vector<float> around;
  for (int top = 0; top < h; top += Part)
    for (int left = 0; left < w; left += Part) {
      const int pw = std::min(Part, w - left), ph = std::min(Part, h - top);
      // Parts without a void skip the second, larger read.
      bool any = false;
      for (int j = 0; j < ph && !any; ++j)
        for (int i = 0; i < pw && !any; ++i)
          any = std::isnan(out[static_cast<std::size_t>(top + j) * static_cast<std::size_t>(w) +
                               static_cast<std::size_t>(left + i)]);
      if (!any)
        continue;
      // The window is the part widened by Reach on each side and cut at the raster's edges, so
      // ReadSamples can be called without CheckBlock. A search then leaves the window early only
      // where the raster itself ends, which makes a fill independent of how the block was cut into
      // parts.
      const int ax = std::max(0, x + left - Reach), ay = std::max(0, y + top - Reach);
      const int aw = std::min(width_, x + left + pw + Reach) - ax,
                ah = std::min(height_, y + top + ph + Reach) - ay;
      around.resize(static_cast<std::size_t>(aw) * static_cast<std::size_t>(ah));
      ReadSamples(ax, ay, aw, ah, around.data());
      auto at = [&](int i, int j) {
        return around[static_cast<std::size_t>(j) * aw + static_cast<std::size_t>(i)];
      };
      for (int j = 0; j < ph; ++j)
        for (int i = 0; i < pw; ++i) {
          // Results go to out while neighbours are read from around, which keeps its NaNs, so a
          // filled value never serves as the source of another fill.
          float &sample = out[static_cast<std::size_t>(top + j) * static_cast<std::size_t>(w) +
                              static_cast<std::size_t>(left + i)];
          if (!std::isnan(sample))
            continue;
          // The sample's position in the raster, less the window's corner, gives its position in
          // around.
          const int cx = x + left + i - ax, cy = y + top + j - ay;
          float sum = 0, weight = 0;
          for (const auto &[dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
            for (int d = 1; d <= Reach; ++d) {
              const int px = cx + dx * d, py = cy + dy * d;
              if (px < 0 || py < 0 || px >= aw || py >= ah)
                break;
              const float v = at(px, py);
              // The first valid sample ends the search in this direction; one at distance 4 has a
              // share of 0.25. A direction without one inside Reach adds nothing.
              if (!std::isnan(v)) {
                const float share = 1.0f / static_cast<float>(d);
                sum += v * share;
                weight += share;
                break;
              }
            }
          sample = weight > 0 ? sum / weight : 0.0f;
        }
    }
}

// Must run after the shape is set, with a width of at least 1 since it divides by it, and from the
// finished reader's constructor, as it calls the virtual ReadSamples. The downward sweep adds each
// void's neighbours above, left and right; the upward sweep adds the one below.
void THeightFile::FindVoids() {
  voids_.clear();
  // The braces widen width_ to 64 bits before the product, which could overflow an int.
  if (std::int64_t{width_} * height_ > MaxScanSamples) {
    FillVoidsAsRead();
    return;
  }
  const auto width = static_cast<std::size_t>(width_);
  // About a million samples a band: a width of 3601 gives 291 rows. A row wider than that would
  // give 0, so at least one row is taken.
  const int band = std::max(1, std::min(height_, (1 << 20) / width_));
  std::vector<float> samples(static_cast<std::size_t>(band) * width);
  // For each column, the row of the last valid sample seen, or -1 while there is none; lastValue
  // has a meaning only where lastRow is not -1.
  std::vector<std::int64_t> lastRow(width, -1);
  std::vector<float> lastValue(width, 0);
  // The distance is at least 1, since a void and its neighbour are different samples, so the
  // division is always defined.
  auto add = [](TVoid &v, float value, std::int64_t distance) {
    const float weight = 1.0f / static_cast<float>(distance);
    v.Sum += value * weight;
    v.Weight += weight;
  };
  for (int top = 0; top < height_; top += band) {
    const int rows = std::min(band, height_ - top);
    ReadSamples(0, top, width_, rows, samples.data());
    for (int j = 0; j < rows; ++j) {
      const int y = top + j;
      const float *row = samples.data() + static_cast<std::size_t>(j) * width;
      // Marks where this row's voids begin in voids_, for the two passes along the row below.
      const std::size_t first = voids_.size();
      for (std::size_t x = 0; x < width; ++x) {
        if (!std::isnan(row[x])) {
          lastRow[x] = y;
          lastValue[x] = row[x];
          continue;
        }
        // Checked before the append, so the list never grows past MaxVoids entries, however much
        // of the raster is empty.
        if (static_cast<std::int64_t>(voids_.size()) >= MaxVoids)
          Fail("more than " + std::to_string(MaxVoids) + " of its samples are voids (" +
               (voidMark_.empty() ? std::string("NaN") : voidMark_) +
               "); fill them before, or cut the map to the area with data");
        TVoid &v = voids_.emplace_back(TVoid{static_cast<std::uint64_t>(y) * width + x});
        if (lastRow[x] >= 0)
          add(v, lastValue[x], y - lastRow[x]);
      }
      if (voids_.size() == first)
        continue;
      // Along the row, both ways.
      std::size_t k = first;
      // In the row NaN, 10, NaN, NaN, 40, this pass gives the third sample 10 at distance 1 and
      // the fourth 10 at distance 2; the first has nothing to its left. k must still step past
      // such a void, or the later sums would land on the wrong entries.
      std::int64_t last = -1;
      for (std::size_t x = 0; x < width; ++x)
        if (!std::isnan(row[x]))
          last = static_cast<std::int64_t>(x);
        else if (last >= 0)
          add(voids_[k++], row[last], static_cast<std::int64_t>(x) - last);
        else
          ++k;
      // The mirrored pass starts behind the row's last void and steps k down before use. In the
      // same row the third sample gets 40 at distance 2, so without neighbours in its column it
      // becomes (10 + 20) / 1.5 = 20.
      k = voids_.size();
      last = -1;
      // x is unsigned, so it is tested before it is decremented; a condition of x >= 0 would never
      // end the loop.
      for (std::size_t x = width; x-- > 0;)
        if (!std::isnan(row[x]))
          last = static_cast<std::int64_t>(x);
        else if (last >= 0)
          add(voids_[--k], row[last], last - static_cast<std::int64_t>(x));
        else
          --k;
    }
  }
  voidCount_ = static_cast<std::int64_t>(voids_.size());
  // Without voids the raster is not read a second time.
  if (voids_.empty())
    return;
  // The rows left from the downward sweep lie above most voids and would give wrong distances.
  // lastValue can stay, as it is read only where lastRow has been set again.
  std::fill(lastRow.begin(), lastRow.end(), -1);
  std::size_t next = voids_.size(); // voids_[next ..] lie below the rows seen
  // Bands are counted from the last row here, so a shorter band comes at the top. Their borders
  // may differ from the first sweep's, which changes nothing, as the state is carried by column.
  for (int bottom = height_; bottom > 0; bottom -= band) {
    const int rows = std::min(band, bottom);
    const int top = bottom - rows;
    ReadSamples(0, top, width_, rows, samples.data());
    for (int j = rows; j-- > 0;) {
      const int y = top + j;
      const float *row = samples.data() + static_cast<std::size_t>(j) * width;
      const std::uint64_t rowStart = static_cast<std::uint64_t>(y) * width;
      // Both the rows and the list are walked backwards. The voids of lower rows are already used
      // up, so an entry at or past rowStart belongs to this row, and its offset from rowStart is
      // its column.
      while (next > 0 && voids_[next - 1].Index >= rowStart) {
        TVoid &v = voids_[--next];
        const std::size_t x = v.Index - rowStart;
        if (lastRow[x] >= 0)
          add(v, lastValue[x], lastRow[x] - y);
      }
      for (std::size_t x = 0; x < width; ++x)
        if (!std::isnan(row[x])) {
          lastRow[x] = y;
          lastValue[x] = row[x];
        }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Georeferencing

namespace {
// Metres in a degree along a great circle of a sphere of the Earth's mean radius (6371 km).
constexpr double MetresPerDegree = 6371000.0 * 3.14159265358979323846 / 180.0;
} // namespace

// A degree of longitude shrinks with the cosine of the latitude, so the width is taken at the
// middle row and used for the whole raster. With OriginY 46, cells of 1/1200 degree and 1201 rows,
// the middle is 45.5 degrees and a cell is about 64.9 m wide.
double THeightGeoreference::CellMetresX(int height) const {
  if (!Geographic)
    return CellX;
  const double middle = OriginY - CellY * (height - 1) / 2.0;
  return CellX * MetresPerDegree * std::cos(middle * 3.14159265358979323846 / 180.0);
}

// On a sphere a degree of latitude has the same length everywhere, so no cosine is needed.
double THeightGeoreference::CellMetresY() const { return Geographic ? CellY * MetresPerDegree : CellY; }

// ---------------------------------------------------------------------------------------------
// r16 and r32

namespace {

// The largest r with r * r <= n. A double holds integers exactly only up to 2^53, so the
// floating-point root may be off either way, and the two loops correct it.
std::int64_t IntegerSquareRoot(std::uint64_t n) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n)
    --r;
  while ((r + 1) * (r + 1) <= n)
    ++r;
  return static_cast<std::int64_t>(r);
}

// Headerless square rasters, with samples stored low byte first: unsigned 16-bit integers for r16,
// 32-bit floats for r32. Nothing in the file gives its shape, so it comes from the size or from
// rawSide.
class TRawHeightFile : public THeightFileBase {
public:
  // The base class is initialised before bytes_, so the name is read while bytes still owns the
  // source. A rawSide of 0 asks for the side to be worked out.
  TRawHeightFile(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format, int rawSide)
      : THeightFileBase(format, bytes->Name()), bytes_(std::move(bytes)) {
    const bool floats = format == THeightFileFormat::hffR32;
    sampleBytes_ = floats ? 4 : 2;
    const std::uint64_t size = bytes_->Size();
    if (size % static_cast<std::uint64_t>(sampleBytes_) != 0)
      Fail("its size of " + std::to_string(size) + " bytes is not a whole number of " +
           std::to_string(sampleBytes_) + "-byte samples");
    const std::uint64_t samples = size / static_cast<std::uint64_t>(sampleBytes_);
    std::int64_t side = rawSide;
    if (rawSide < 0 || rawSide > MaxSide)
      Fail("a side of " + std::to_string(rawSide) + " is outside 1 .. " + std::to_string(MaxSide));
    if (rawSide == 0) {
      side = IntegerSquareRoot(samples);
      // The root is rounded down, so squaring it shows whether the count was a true square: 1000
      // samples give 31, and 961 is not 1000.
      if (static_cast<std::uint64_t>(side * side) != samples)
        Fail("its " + std::to_string(samples) + " samples do not make a square; give its side");
    } else if (static_cast<std::uint64_t>(side * side) != samples) {
      Fail("its " + std::to_string(samples) + " samples do not match the side " + std::to_string(side) +
           " (" + std::to_string(side * side) + " samples)");
    }
    // Also catches an empty file, whose 0 samples pass as a square of side 0, and keeps a side
    // worked out from the size within MaxSide before the cast to int.
    if (side < 2 || side > MaxSide)
      Fail("a side of " + std::to_string(side) + " samples is outside 2 .. " + std::to_string(MaxSide));
    SetShape(static_cast<int>(side), static_cast<int>(side),
             floats ? THeightSampleType::hstFloat32 : THeightSampleType::hstUInt16);
    // Only floats can carry a NaN as a void. Every 16-bit value is a valid height, so r16 skips
    // the scan. voidMark_ is set first because FindVoids quotes it when it fails.
    if (floats) {
      voidMark_ = "NaN";
      FindVoids();
    }
  }

protected:
  void ReadSamples(int x, int y, int w, int h, float *out) const override {
    // Decoded in place: the row's bytes go to the back of its float samples, which are at
    // least as wide, and are read front to back.
    for (int j = 0; j < h; ++j) {
      float *row = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(sampleBytes_);
      // For w = 4 and two bytes a sample, the raw bytes fill bytes 8 to 15 of the row. Writing
      // row[2] covers bytes 8 to 11, all read by then, and row[3] covers its own source only after
      // it was read. Four-byte samples start at 0, each replacing itself.
      auto *raw = reinterpret_cast<std::uint8_t *>(row) + (static_cast<std::size_t>(w) * 4 - count);
      const std::uint64_t at = (static_cast<std::uint64_t>(y + j) * static_cast<std::uint64_t>(width_) +
                                static_cast<std::uint64_t>(x)) *
                               static_cast<std::uint64_t>(sampleBytes_);
      bytes_->ReadAt(at, raw, count);
      if (sampleBytes_ == 2) {
        for (int i = 0; i < w; ++i) {
          const std::uint8_t *p = raw + 2 * i;
          // Putting the bytes together by hand works on any machine byte order: 0x34 0x12 is
          // 0x1234, or 4660.
          row[i] = static_cast<float>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
        }
      } else {
        for (int i = 0; i < w; ++i) {
          const std::uint8_t *p = raw + 4 * i;
          // Each byte is widened to unsigned first; as an int, a high byte shifted by 24 could run
          // into the sign bit.
          const std::uint32_t bits =
              static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
              static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
          float value;
          std::memcpy(&value, &bits, 4);
          CheckFinite(value, x + i, y + j);
          row[i] = value;
        }
      }
    }
  }

private:
  std::unique_ptr<THeightBytes> bytes_;
  int sampleBytes_ = 2;
};

// ---------------------------------------------------------------------------------------------
// hgt

constexpr std::int16_t HgtVoid = -32768;

// The tile an hgt file's name gives ("N45E006.hgt": south-west corner at 45 N, 6 E), or false.
bool HgtTileCorner(const std::string &path, int &latitude, int &longitude) {
  const std::size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The checks below read characters 0 to 6, so a shorter name must be turned away first.
  if (name.size() < 7)
    return false;
  auto digits = [&name](std::size_t at, std::size_t count, int &value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i])))
        return false;
      value = value * 10 + (name[i] - '0');
    }
    return true;
  };
  const char ns = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  const char ew = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
  // The outputs may already be overwritten when this returns false, so a caller must use them only
  // on true.
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || !digits(1, 2, latitude) ||
      !digits(4, 3, longitude) || latitude > 89 || longitude > 180)
    return false;
  // Signs come after the range check: "S12W077.hgt" gives -12 and -77.
  if (ns == 'S')
    latitude = -latitude;
  if (ew == 'W')
    longitude = -longitude;
  return true;
}

class THgtHeightFile : public THeightFileBase {
public:
  explicit THgtHeightFile(std::unique_ptr<THeightBytes> bytes)
      : THeightFileBase(THeightFileFormat::hffHGT, bytes->Name()), bytes_(std::move(bytes)) {
    const std::uint64_t size = bytes_->Size();
    int side = 0;
    // The size alone tells the two resolutions apart, at two bytes a sample.
    for (int candidate : {1201, 3601})
      if (size == static_cast<std::uint64_t>(candidate) * static_cast<std::uint64_t>(candidate) * 2)
        side = candidate;
    if (side == 0)
      Fail("its size of " + std::to_string(size) +
           " bytes does not match 1201 or 3601 samples a side (2884802 or 25934402 bytes)");
    SetShape(side, side, THeightSampleType::hstInt16);
    int latitude = 0, longitude = 0;
    // A name that gives no tile is not an error: the heights still open, only without a position.
    if (HgtTileCorner(name_, latitude, longitude)) {
      // The samples lie on the tile's edges: the first row on its north edge.
      georeference_.Known = georeference_.Geographic = true;
      // The side's samples span one degree from edge to edge, so there are side - 1 cells: 1201
      // samples give 1/1200 degree.
      georeference_.CellX = georeference_.CellY = 1.0 / (side - 1);
      georeference_.OriginX = longitude;
      // The name gives the southern edge, while row 0 is the northern one, a degree further up:
      // S12 starts at -11.
      georeference_.OriginY = latitude + 1;
    }
    voidMark_ = std::to_string(HgtVoid);
    FindVoids();
  }

protected:
  void ReadSamples(int x, int y, int w, int h, float *out) const override {
    for (int j = 0; j < h; ++j) {
      float *row = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      // The raw bytes take the back half of the row and are decoded front to back, as in the raw
      // reader.
      auto *raw = reinterpret_cast<std::uint8_t *>(row) + static_cast<std::size_t>(w) * 2;
      const std::uint64_t index = static_cast<std::uint64_t>(y + j) * static_cast<std::uint64_t>(width_) +
                                  static_cast<std::uint64_t>(x);
      bytes_->ReadAt(index * 2, raw, static_cast<std::size_t>(w) * 2);
      for (int i = 0; i < w; ++i) {
        // These samples are stored high byte first. 0xFF 0xFE makes 65534, which the cast to 16
        // signed bits turns into -2.
        const auto value = static_cast<std::int16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
        // Voids leave the decoder as NaN, the one mark that FindVoids and both fills look for, so
        // -32768 is never taken for a height.
        row[i] = value == HgtVoid ? std::nanf("") : static_cast<float>(value);
      }
    }
  }

private:
  std::unique_ptr<THeightBytes> bytes_;
};

} // namespace

std::unique_ptr<THeightFile> OpenRawHeightFile(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format,
                                               int rawSide) {
  return std::make_unique<TRawHeightFile>(std::move(bytes), format, rawSide);
}

// The size check and the void scan run in the constructor, so a file that does not fit throws
// here, and the byte source is released with the failed reader.
std::unique_ptr<THeightFile> OpenHgtHeightFile(std::unique_ptr<THeightBytes> bytes) {
  return std::make_unique<THgtHeightFile>(std::move(bytes));
}

} // namespace driftfield
