/*
 * Generates a synthetic height map from a spec and writes it as raw samples, PNG or TIFF.
 * WriteHeightMap checks the size against the format and passes the work to one writer. The writer
 * asks a TRowMaker for a row of float samples at a time, converts them to the file's sample type
 * and byte order, and reports progress. PatternSample computes a single sample with the same
 * helpers, so a caller can tell what the file holds; a change in how voids or patterns are chosen
 * has to be made in both places.
 */
#include "HeightMapWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <png.h>
#include <tiffio.h>

using namespace driftfield;

namespace {

[[noreturn]] void Fail(const std::string &path, const std::string &cause) {
  throw std::runtime_error("cannot write " + path + ": " + cause);
}

// Smooth in [-1, 1]: waves of several lengths that do not line up, each a product of a wave
// along x and one along y, so that a row costs a few multiplications a sample once the waves
// of its columns are known.
using TWaves = std::array<double, 7>;

// Element k here is multiplied by element k of RowWaves, so both lists must keep the same order;
// the amplitudes are in this half alone. By the angle sum formulas elements 1 and 2 add up to one
// slanted wave, 0.3 * sin((x + 2y) / 53), and elements 3 and 4 to 0.15 * cos((3x - y) / 29).
TWaves ColumnWaves(int x) {
  const double u = x;
  return {0.45 * std::sin(u / 97.0),     0.3 * std::sin(u / 53.0),      0.3 * std::cos(u / 53.0),
          0.15 * std::cos(3 * u / 29.0), 0.15 * std::sin(3 * u / 29.0), 0.1 * std::sin(u / 11.0),
          0.1 * std::cos(u / 11.0)};
}

TWaves RowWaves(int y) {
  const double v = y;
  return {std::cos(v / 131.0), std::cos(2 * v / 53.0), std::sin(2 * v / 53.0), std::cos(v / 29.0),
          std::sin(v / 29.0),  std::cos(v / 17.0),     std::sin(v / 23.0)};
}

double Hills(const TWaves &column, const TWaves &row) {
  double h = 0;
  for (std::size_t k = 0; k < column.size(); ++k)
    h += column[k] * row[k];
  return h;
}

} // namespace

// Only TIFF takes its sample type from the spec; for the other formats the format decides and
// spec.SampleType is ignored.
THeightSampleType SampleTypeOf(const THeightMapSpec &spec) {
  switch (spec.Format) {
  case THeightFileFormat::hffR16:
  case THeightFileFormat::hffPNG:
    return THeightSampleType::hstUInt16;
  case THeightFileFormat::hffR32:
    return THeightSampleType::hstFloat32;
  case THeightFileFormat::hffHGT:
    return THeightSampleType::hstInt16;
  case THeightFileFormat::hffTIFF:
    return spec.SampleType;
  case THeightFileFormat::hffGDAL:
    // WriteHeightMap refuses this format, so the fallback type below never reaches a file.
    break;
  }
  return THeightSampleType::hstUInt16;
}

// R16, PNG and integer TIFFs without a NoData text cannot mark a missing sample, so they have no
// voids whatever spec.Voids says.
bool IsVoid(const THeightMapSpec &spec, int x, int y) {
  if (spec.Voids <= 0 || spec.Format == THeightFileFormat::hffR16 ||
      spec.Format == THeightFileFormat::hffPNG ||
      (spec.Format == THeightFileFormat::hffTIFF && spec.NoData.empty() &&
       spec.SampleType != THeightSampleType::hstFloat32))
    return false;
  // Voids on a diagonal line, 3 x 3 each.
  for (int k = 0; k < spec.Voids; ++k) {
    // The centre of slice k when the side is cut into Voids equal slices: a width of 300 with 3
    // voids gives 50, 150 and 250. The product is taken in long long so that many voids on a wide
    // map do not overflow an int.
    const int cx = static_cast<int>((static_cast<long long>(k) * 2 + 1) * spec.Width / (2 * spec.Voids));
    const int cy = static_cast<int>((static_cast<long long>(k) * 2 + 1) * spec.Height / (2 * spec.Voids));
    // Flipping cy makes the diagonal climb from bottom left to top right: on a 300 x 300 map with
    // 3 voids the first centre is (50, 249).
    if (std::abs(x - cx) <= 1 && std::abs(y - (spec.Height - 1 - cy)) <= 1)
      return true;
  }
  return false;
}

namespace {

// What a void holds in a map made to spec.
float VoidSample(const THeightMapSpec &spec) {
  if (spec.Format == THeightFileFormat::hffHGT)
    return -32768;
  // The void sample is the parsed NoData text, so that it agrees with the tag PlaceTiff writes.
  // std::stof throws if the text does not start with a number.
  if (spec.Format == THeightFileFormat::hffTIFF && !spec.NoData.empty())
    return std::stof(spec.NoData);
  // IsVoid lets only R32 and float TIFFs without a NoData text get this far, and both can hold a
  // NaN.
  return std::nanf("");
}

float NorthHighSample(THeightSampleType type, bool north) {
  switch (type) {
  case THeightSampleType::hstUInt8:
    return north ? 200 : 10;
  case THeightSampleType::hstUInt16:
    return north ? 40000 : 1000;
  case THeightSampleType::hstInt16:
  case THeightSampleType::hstFloat32:
    return north ? 2000 : 100;
  }
  return 0;
}

// Maps a wave height to a level around the middle of the chosen range: h = 0.5 gives 2200 for
// int16 and float32. The integer types are rounded here, so the writers' later casts have no
// fraction to cut off.
float HillsSample(THeightSampleType type, double h) {
  switch (type) {
  case THeightSampleType::hstUInt8:
    return static_cast<float>(std::lround(127.5 + 127 * h));
  case THeightSampleType::hstUInt16:
    return static_cast<float>(std::lround(32767.5 + 32000 * h));
  case THeightSampleType::hstInt16:
    return static_cast<float>(std::lround(1500 + 1400 * h));
  case THeightSampleType::hstFloat32:
    return static_cast<float>(1500 + 1400 * h);
  }
  return 0;
}

// index counts samples row after row and starts again at the end of the range: sample 300 of a
// uint8 map is 44. The 8 and 16 bit levels are all exact in a float.
float RampSample(THeightSampleType type, long long index) {
  switch (type) {
  case THeightSampleType::hstUInt8:
    return static_cast<float>(index % 256);
  case THeightSampleType::hstUInt16:
    return static_cast<float>(index % 65536);
  // Runs from -32767 at index 0 to 32767 at index 65534, then starts over.
  case THeightSampleType::hstInt16:
    // Past -32768, which an hgt file keeps for voids.
    return static_cast<float>(index % 65535 - 32767);
  case THeightSampleType::hstFloat32:
    // A ramp in eighths, exact in single precision below 2^21 samples.
    return static_cast<float>(index % (1 << 21)) * 0.125f - 1000.0f;
  }
  return 0;
}

} // namespace

// A void wins over the pattern. For hills both wave sets are worked out anew for this one point,
// which is why whole rows go through TRowMaker instead.
float PatternSample(const THeightMapSpec &spec, int x, int y) {
  if (IsVoid(spec, x, y))
    return VoidSample(spec);
  // y is widened before the multiplication, because the sample count of a large map does not fit
  // an int.
  if (spec.Pattern == THeightPattern::Ramp)
    return RampSample(SampleTypeOf(spec), static_cast<long long>(y) * spec.Width + x);
  if (spec.Pattern == THeightPattern::NorthHigh)
    return NorthHighSample(SampleTypeOf(spec), y < spec.Height / 2);
  return HillsSample(SampleTypeOf(spec), Hills(ColumnWaves(x), RowWaves(y)));
}

namespace {

// The same samples as PatternSample, a row at a time.
class TRowMaker {
public:
  explicit TRowMaker(const THeightMapSpec &spec) : spec_(spec), type_(SampleTypeOf(spec)) {
    // The column waves do not depend on the row, so they are computed once for the whole map. The
    // other patterns leave columns_ empty, and Fill does not touch it for them.
    if (spec.Pattern == THeightPattern::Hills)
      for (int x = 0; x < spec.Width; ++x)
        columns_.push_back(ColumnWaves(x));
  }
  // Resizes row to the map's width, so a caller can pass the same vector again and keep its
  // memory.
  void Fill(int y, std::vector<float> &row) const {
    row.resize(static_cast<std::size_t>(spec_.Width));
    const TWaves waves = RowWaves(y);
    for (int x = 0; x < spec_.Width; ++x) {
      float &sample = row[static_cast<std::size_t>(x)];
      if (IsVoid(spec_, x, y))
        sample = VoidSample(spec_);
      else if (spec_.Pattern == THeightPattern::Ramp)
        sample = RampSample(type_, static_cast<long long>(y) * spec_.Width + x);
      else if (spec_.Pattern == THeightPattern::NorthHigh)
        sample = NorthHighSample(type_, y < spec_.Height / 2);
      else
        sample = HillsSample(type_, Hills(columns_[static_cast<std::size_t>(x)], waves));
    }
  }

private:
  // Held by reference: the spec must outlive the row maker.
  const THeightMapSpec &spec_;
  THeightSampleType type_;
  std::vector<TWaves> columns_;
};

// Closes the file when an exception leaves WriteRaw. The result of fclose is lost here, so the
// normal path closes by hand and checks it.
struct TFileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Writes bare samples without a header, top row first. The bytes are split off by shifts, so the
// file is the same on any machine: high byte first for hgt, low byte first for the rest.
void WriteRaw(const std::string &path, const THeightMapSpec &spec, const std::function<void(int)> &progress) {
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file)
    Fail(path, std::strerror(errno));
  const THeightSampleType type = SampleTypeOf(spec);
  const bool bigEndian = spec.Format == THeightFileFormat::hffHGT;
  const TRowMaker rows(spec);
  std::vector<float> row;
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < spec.Height; ++y) {
    rows.Fill(y, row);
    bytes.clear();
    for (float v : row) {
      if (type == THeightSampleType::hstFloat32) {
        std::uint32_t bits;
        // Copying the bits keeps the float's exact pattern, including a NaN. 1.0f is 0x3F800000
        // and goes out as 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        for (int k = 0; k < 4; ++k)
          bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
      } else {
        // Negative levels pass through int16_t first, since converting a negative float straight
        // to an unsigned type is undefined. An hgt void, -32768, becomes 0x8000.
        const auto bits = static_cast<std::uint16_t>(
            type == THeightSampleType::hstInt16 ? static_cast<std::uint16_t>(static_cast<std::int16_t>(v))
                                                : static_cast<std::uint16_t>(v));
        if (bigEndian) {
          bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
          bytes.push_back(static_cast<std::uint8_t>(bits));
        } else {
          bytes.push_back(static_cast<std::uint8_t>(bits));
          bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
      }
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
      Fail(path, std::strerror(errno));
    if (progress)
      progress(y + 1);
  }
  // Closing writes out what is still buffered, so a full disk may show only here. release() comes
  // first so that the deleter does not close the file again.
  if (std::fclose(file.release()) != 0)
    Fail(path, std::strerror(errno));
}

void WritePng(const std::string &path, const THeightMapSpec &spec, const std::function<void(int)> &progress) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    Fail(path, std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const TRowMaker rows(spec);
  std::vector<float> row;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(spec.Width) * 2);
  // A failed allocation and a later libpng error both end here; libpng jumps back instead of
  // returning a code. The file is closed before Fail throws, as no owner object holds it.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    Fail(path, "libpng failed");
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.Width), static_cast<png_uint_32>(spec.Height), 16,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < spec.Height; ++y) {
    rows.Fill(y, row);
    for (std::size_t x = 0; x < row.size(); ++x) {
      // PNG stores 16-bit samples high byte first: 40000 is 0x9C40 and becomes 9C 40.
      const auto v = static_cast<std::uint16_t>(row[x]);
      bytes[2 * x] = static_cast<std::uint8_t>(v >> 8);
      bytes[2 * x + 1] = static_cast<std::uint8_t>(v);
    }
    png_write_row(png, bytes.data());
    if (progress)
      progress(y + 1);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0)
    Fail(path, std::strerror(errno));
}

// Stores the sample in the machine's own byte order, which is what libtiff expects in its buffers.
// memcpy is used because at points into a byte buffer and need not be aligned for the wider types.
void PutSample(std::uint8_t *at, float v, THeightSampleType type) {
  switch (type) {
  case THeightSampleType::hstUInt8:
    *at = static_cast<std::uint8_t>(v);
    break;
  case THeightSampleType::hstUInt16: {
    const auto s = static_cast<std::uint16_t>(v);
    std::memcpy(at, &s, 2);
    break;
  }
  case THeightSampleType::hstInt16: {
    const auto s = static_cast<std::int16_t>(v);
    std::memcpy(at, &s, 2);
    break;
  }
  case THeightSampleType::hstFloat32:
    std::memcpy(at, &v, 4);
    break;
  }
}

// The GeoTIFF and NoData tags, which libtiff does not all know, added to every TIFF it makes.
TIFFExtendProc previousExtender = nullptr;

void ExtendTags(TIFF *tiff) {
  // The count of -1 means a variable number of values. The second last number says whether
  // TIFFSetField takes a count before the data: it does for the three geographic tags, while the
  // NoData text is passed alone. The calls in PlaceTiff must match this.
  static const TIFFFieldInfo fields[] = {
      {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char *>("ModelPixelScale")},
      {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char *>("ModelTiepoint")},
      {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char *>("GeoKeyDirectory")},
      {42113, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("GDALNoData")},
  };
  TIFFMergeFieldInfo(tiff, fields, sizeof fields / sizeof fields[0]);
  // An extender installed earlier still gets its turn, so its tags stay known.
  if (previousExtender)
    previousExtender(tiff);
}

void PlaceTiff(TIFF *tiff, const THeightMapSpec &spec) {
  const THeightGeoreference &g = spec.Georeference;
  if (g.Known) {
    // The tie point at the outer corner of the first sample's area.
    const double scale[3] = {g.CellX, g.CellY, 0};
    // The origin is the centre of the first sample, so the corner lies half a cell west and north:
    // origin (100, 200) with cells of 10 gives (95, 205).
    const double tie[6] = {0, 0, 0, g.OriginX - g.CellX / 2, g.OriginY + g.CellY / 2, 0};
    // Groups of four: a header announcing two keys, then key 1024, geographic (2) or projected (1)
    // coordinates, and key 1025, where 1 says that a sample covers an area.
    const std::uint16_t keys[12] = {
        1, 1, 0, 2, 1024, 0, 1, static_cast<std::uint16_t>(g.Geographic ? 2 : 1), 1025, 0, 1, 1};
    TIFFSetField(tiff, 33550, 3, scale);
    TIFFSetField(tiff, 33922, 6, tie);
    TIFFSetField(tiff, 34735, 12, keys);
  }
  if (!spec.NoData.empty())
    TIFFSetField(tiff, 42113, spec.NoData.c_str());
}

void WriteTiff(const std::string &path, const THeightMapSpec &spec,
               const std::function<void(int)> &progress) {
  // A static initialiser runs once per process. Registering ExtendTags a second time would return
  // ExtendTags itself as the previous extender, and it would then call itself without end.
  static const TIFFExtendProc added = previousExtender = TIFFSetTagExtender(ExtendTags);
  (void)added;
  const THeightSampleType type = SampleTypeOf(spec);
  const int bytesPerSample = type == THeightSampleType::hstFloat32 ? 4
                             : type == THeightSampleType::hstUInt8 ? 1
                                                                   : 2;
  // Maps past 4 GiB need BigTIFF.
  const bool big = static_cast<double>(spec.Width) * spec.Height * bytesPerSample > 3.5e9;
  // The choice goes by the uncompressed size, before anything is written: 40000 x 40000 uint16
  // samples are 3.2e9 bytes and stay classic, 50000 x 50000 are 5e9 and get BigTIFF.
  TIFF *tiff = TIFFOpen(path.c_str(), big ? "w8" : "w");
  if (!tiff)
    Fail(path, "libtiff cannot create it");
  // Closes the TIFF if a Fail below throws.
  std::unique_ptr<TIFF, void (*)(TIFF *)> closer(tiff, TIFFClose);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(spec.Width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(spec.Height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bytesPerSample * 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
               type == THeightSampleType::hstFloat32 ? SAMPLEFORMAT_IEEEFP
               : type == THeightSampleType::hstInt16 ? SAMPLEFORMAT_INT
                                                     : SAMPLEFORMAT_UINT);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  PlaceTiff(tiff, spec);
  int compression = COMPRESSION_NONE;
  if (spec.Compression == "lzw")
    compression = COMPRESSION_LZW;
  else if (spec.Compression == "deflate")
    compression = COMPRESSION_ADOBE_DEFLATE;
  else if (spec.Compression != "none")
    Fail(path, "unknown compression " + spec.Compression);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  // This has to follow the compression tag, because libtiff knows the predictor tag only once a
  // codec that uses it is chosen. Without compression a requested predictor is ignored.
  if (spec.Predictor && compression != COMPRESSION_NONE)
    TIFFSetField(tiff, TIFFTAG_PREDICTOR,
                 type == THeightSampleType::hstFloat32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  const TRowMaker rows(spec);
  std::vector<float> row;
  if (spec.TileSide > 0) {
    // TIFF requires tile sides to be multiples of 16.
    const int side = spec.TileSide;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(side));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(side));
    // One row of tiles across the full width is the most of the map held at once: width 1000, side
    // 256 and uint16 samples take 512000 bytes.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(side) * spec.Width * bytesPerSample);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(side) * side * bytesPerSample);
    for (int top = 0; top < spec.Height; top += side) {
      // The last band may have fewer rows than a tile, and clearing keeps rows of the band before
      // out of it.
      std::fill(band.begin(), band.end(), 0);
      for (int j = 0; j < side && top + j < spec.Height; ++j) {
        rows.Fill(top + j, row);
        for (int x = 0; x < spec.Width; ++x)
          PutSample(&band[(static_cast<std::size_t>(j) * spec.Width + x) * bytesPerSample], row[x], type);
      }
      for (int left = 0; left < spec.Width; left += side) {
        // libtiff takes whole tiles even at the edge. At width 1000 and side 256 the fourth tile
        // starts at 768 and has 232 real columns; the rest stays zero.
        std::fill(tile.begin(), tile.end(), 0);
        for (int j = 0; j < side; ++j)
          for (int i = 0; i < side && left + i < spec.Width; ++i)
            std::memcpy(&tile[(static_cast<std::size_t>(j) * side + i) * bytesPerSample],
                        &band[(static_cast<std::size_t>(j) * spec.Width + left + i) * bytesPerSample],
                        bytesPerSample);
        if (TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left),
                          static_cast<std::uint32_t>(top), 0, 0) < 0)
          Fail(path, "libtiff could not write a tile");
      }
      // The last band can reach past the map, so the count is capped at the height.
      if (progress)
        progress(std::min(top + side, spec.Height));
    }
  } else {
    // A strip needs at least one row, so zero or a negative setting counts as 1.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(std::max(1, spec.RowsPerStrip)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(spec.Width) * bytesPerSample);
    for (int y = 0; y < spec.Height; ++y) {
      rows.Fill(y, row);
      for (int x = 0; x < spec.Width; ++x)
        PutSample(&bytes[static_cast<std::size_t>(x) * bytesPerSample], row[x], type);
      // Rows must go in from top to bottom, since libtiff compresses a strip as it fills.
      if (TIFFWriteScanline(tiff, bytes.data(), static_cast<std::uint32_t>(y), 0) < 0)
        Fail(path, "libtiff could not write a row");
      if (progress)
        progress(y + 1);
    }
  }
  // Closing writes the remaining data and the directory. release() keeps the closer from doing it
  // twice.
  TIFFClose(closer.release());
}

} // namespace

// Size and shape are checked before a writer opens the file, so a map refused for them leaves an
// existing file untouched.
void WriteHeightMap(const std::string &path, const THeightMapSpec &spec,
                    const std::function<void(int)> &progress) {
  if (spec.Width < 2 || spec.Height < 2 || spec.Width > THeightFile::MaxSide ||
      spec.Height > THeightFile::MaxSide)
    Fail(path, "a size of " + std::to_string(spec.Width) + " x " + std::to_string(spec.Height) +
                   " is outside 2 .. " + std::to_string(THeightFile::MaxSide));
  const bool square = spec.Width == spec.Height;
  switch (spec.Format) {
  case THeightFileFormat::hffR16:
  case THeightFileFormat::hffR32:
    // A raw file records no dimensions, and a reader can work out the side from the length only if
    // the map is square.
    if (!square)
      Fail(path, "a raw map is square");
    WriteRaw(path, spec, progress);
    break;
  case THeightFileFormat::hffHGT:
    // An hgt file has no header either; its length tells a reader which of the two sides it has.
    if (!square || (spec.Width != 1201 && spec.Width != 3601))
      Fail(path, "an hgt map is 1201 or 3601 a side");
    WriteRaw(path, spec, progress);
    break;
  case THeightFileFormat::hffPNG:
    WritePng(path, spec, progress);
    break;
  case THeightFileFormat::hffTIFF:
    WriteTiff(path, spec, progress);
    break;
  case THeightFileFormat::hffGDAL:
    Fail(path, "the map writer writes the engine's own formats (convert with gdal_translate)");
  }
}
