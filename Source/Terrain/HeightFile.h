#pragma once

/// \file
/// Height files as terrain tools and elevation models write them, read in parts.

#include <driftfield/Platform/Core/Exceptions.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

/// A height file that cannot be read: the message names the file and the cause.
class EHeightFileError : public EReadError {
public:
  using EReadError::EReadError;
};

/// The kinds of height file read here.
enum class THeightFileFormat : std::uint8_t {
  hffR16,  ///< ".r16", ".raw": unsigned 16-bit little-endian samples, square, no header
  hffR32,  ///< ".r32", ".f32": 32-bit little-endian floats, square, no header
  hffHGT,  ///< ".hgt": signed 16-bit big-endian, 1201 or 3601 a side, -32768 for a void
  hffPNG,  ///< ".png": grey, 8 or 16 bits
  hffTIFF, ///< ".tif", ".tiff": one band of 8/16-bit integers or 32-bit floats (libtiff)
  hffGDAL, ///< any raster GDAL reads, band 1 (Driftfield::TerrainGDAL's OpenGdalHeightFile)
};

/// What one sample of a height file is.
enum class THeightSampleType : std::uint8_t {
  hstUInt8,   ///< unsigned 8-bit
  hstUInt16,  ///< unsigned 16-bit
  hstInt16,   ///< signed 16-bit
  hstFloat32, ///< 32-bit float
};

/// Where a height source puts the first row of its file. A file's first row is its north edge
/// for georeferenced data (GeoTIFF, hgt) and its top edge for a picture (PNG, and every file read
/// top-down): seen from above with north up, that row lies at the largest Y.
enum class THeightRowOrder : std::uint8_t {
  roFirstRowNorth, ///< the first row at the largest Y: the map as it is seen, north up
  roFirstRowSouth, ///< the first row at Y = 0, row y at Y = y: a north-south mirror of the map
};

/// Where the samples of a file lie on the ground, as far as the file says.
struct THeightGeoreference {
  /// False when the file says nothing (r16, r32, PNG, a TIFF without GeoTIFF tags, an hgt
  /// file whose name is not a tile's).
  bool Known = false;
  /// True when the places are longitudes (X) and latitudes (Y) in degrees; false for a
  /// projected map, whose units are its own (metres for nearly all elevation data).
  bool Geographic = false;
  /// The place of the first sample (column 0, row 0: the north-west corner's sample).
  double OriginX = 0, OriginY = 0;
  /// The spacing of the samples, both positive: X grows with the column, Y falls with the row.
  double CellX = 0, CellY = 0;
  /// The spacing in metres: the cell itself for a projected map; for a geographic one, the
  /// length of a degree at the latitude of the map's middle (a sphere of the Earth's mean
  /// radius), good to a fraction of a percent over a map of a few degrees.
  double CellMetresX(int height) const;
  double CellMetresY() const;
};

/// The lower-case name of a format ("r16", "r32", "hgt", "png", "tiff", "gdal").
const char *HeightFileFormatName(THeightFileFormat format);
/// The name of a sample type ("uint8", "uint16", "int16", "float32").
const char *HeightSampleTypeName(THeightSampleType type);
/// The format that a file name's extension stands for; an unknown extension is an error that
/// names the file and the extensions known.
THeightFileFormat HeightFileFormatOf(const std::string &fileName);

/// The bytes of a height file, read at any offset by any number of threads at once.
class THeightBytes {
public:
  virtual ~THeightBytes() = default;
  /// The name errors give (the file's path).
  virtual const std::string &Name() const = 0;
  virtual std::uint64_t Size() const = 0;
  /// Reads count bytes at offset; a read past the end is an error naming the file.
  virtual void ReadAt(std::uint64_t offset, void *buffer, std::size_t count) const = 0;
};

/// The bytes of a file on disk, read with positioned reads: nothing of the file is held in
/// memory. A file that cannot be opened is an error naming it and the cause.
std::unique_ptr<THeightBytes> HeightBytesFromFile(const std::string &path);
/// Bytes held in memory, under a name for the errors.
std::unique_ptr<THeightBytes> HeightBytesFromMemory(std::vector<std::uint8_t> bytes, std::string name);

/// A height file open for reading in parts. Samples are addressed by column x (0 at the left,
/// west) and row y (0 for the first row of the file: its top, north, edge), and read as floats,
/// which hold every sample of every type exactly. A height source puts row 0 at the largest Y
/// by default (THeightRowOrder).
///
/// Voids are samples that hold no height: -32768 in an hgt file, the value of a TIFF's NoData
/// tag (42113, as GDAL writes it), and NaN in a float file. Each reads as the mean of the
/// nearest valid samples to its left, right, above and below, weighted by the inverse of their
/// distance (0 where it has none). In a map of up to MaxScanSamples that can hold voids, they are
/// found when the file is opened (a pass over the whole file, two when there are any; a file of
/// more than MaxVoids voids is refused); in a larger one, which a pass would keep waiting, they
/// are filled as they are read, from the valid samples within LocalFillReach along their row and
/// column. ReadRawBlock gives them as NaN.
///
/// How each format is read, and the limits that keep a hostile header from sizing memory:
/// ~~~
///   r16, r32  positioned reads of the rows asked for; the side is the square root of the
///             sample count, or given (RawSide), and must match the file's size exactly
///   hgt       positioned reads; the place and spacing from the name (N45E006.hgt: the
///             tile whose south-west corner is 45 N, 6 E) and the side (1 or 3 arc-seconds)
///   png       decoded whole: at most MaxWholeSamples samples (4097 x 4097, 32 MiB); a larger
///             map is refused with the advice to convert it to r16 or TIFF
///   tiff      strips or tiles decoded as asked for and kept in a cache of CacheBytes, or of
///             one band of strips or tiles across the map where that is more (at most
///             MaxBandBytes), so that reading it row by row decodes each strip or tile once;
///             a strip or tile may decode to at most MaxChunkBytes; the place and spacing
///             from the GeoTIFF tie point and pixel scale (a raster without rotation)
/// ~~~
/// Every format is at most MaxSide samples a side. An infinite float is an error when it is
/// read, naming the file and the sample; so is a block or sample outside the file, naming the
/// file, the place and the file's size. Reading is safe from several threads at once.
class THeightFile {
public:
  static constexpr int MaxSide = 1 << 20;
  static constexpr std::int64_t MaxWholeSamples = std::int64_t{4097} * 4097;
  static constexpr std::int64_t MaxChunkBytes = std::int64_t{64} << 20;
  static constexpr std::int64_t CacheBytes = std::int64_t{16} << 20;
  static constexpr std::int64_t MaxBandBytes = std::int64_t{256} << 20;
  static constexpr std::int64_t MaxVoids = std::int64_t{1} << 23; // 128 MiB of fills
  static constexpr std::int64_t MaxScanSamples = std::int64_t{8192} * 8192;
  static constexpr int LocalFillReach = 256;

  /// Opens path as the format its extension names. rawSide gives the side of an r16 or r32
  /// file (0: from its size).
  static std::unique_ptr<THeightFile> Open(const std::string &path, int rawSide = 0);
  /// Opens bytes as format; null bytes are an error, and so is hffGDAL (a GDAL raster is
  /// opened by Driftfield::TerrainGDAL).
  static std::unique_ptr<THeightFile> Open(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format,
                                           int rawSide = 0);

  virtual ~THeightFile() = default;
  THeightFile(const THeightFile &) = delete;
  THeightFile &operator=(const THeightFile &) = delete;

  THeightFileFormat Format() const { return format_; }
  const std::string &Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  THeightSampleType SampleType() const { return sampleType_; }
  /// The voids found when the file was opened; -1 for a map past MaxScanSamples, whose voids
  /// are found as they are read.
  std::int64_t VoidCount() const { return voidCount_; }
  /// What marks a void in this file, for a report: "-32768", the NoData value, "NaN"; empty
  /// when the file can hold none.
  const std::string &VoidMark() const { return voidMark_; }
  const THeightGeoreference &Georeference() const { return georeference_; }

  /// The samples of the w x h rectangle at (x, y), which lies inside the file, row after row
  /// into out (w x h values), voids filled.
  void ReadBlock(int x, int y, int w, int h, float *out) const;
  /// The same with voids left as NaN.
  void ReadRawBlock(int x, int y, int w, int h, float *out) const;
  /// One sample, inside the file.
  float Sample(int x, int y) const;

protected:
  THeightFile(THeightFileFormat format, std::string name) : format_(format), name_(std::move(name)) {}
  /// An error naming the file and the cause.
  [[noreturn]] void Fail(const std::string &cause) const;
  /// The samples of a block inside the file, voids as NaN.
  virtual void ReadSamples(int x, int y, int w, int h, float *out) const = 0;
  /// Finds and weighs the voids of the whole file (readers of files that can hold any call it
  /// once their shape is set).
  void FindVoids();
  /// Fills voids as they are read, from LocalFillReach around them, whatever the file's size;
  /// VoidCount is then -1. For a source whose first frame must not wait on a pass over it.
  void FillVoidsAsRead() {
    fillLocally_ = true;
    voidCount_ = -1;
  }

  THeightFileFormat format_;
  std::string name_;
  int width_ = 0, height_ = 0;
  THeightSampleType sampleType_ = THeightSampleType::hstUInt16;
  std::int64_t voidCount_ = 0;
  std::string voidMark_;
  THeightGeoreference georeference_;

private:
  void CheckBlock(int x, int y, int w, int h) const;
  void FillVoids(int x, int y, int w, int h, float *out) const;
  void FillVoidsLocally(int x, int y, int w, int h, float *out) const;

  struct TVoid {
    std::uint64_t Index; // y x width + x
    float Sum = 0, Weight = 0;
  };
  std::vector<TVoid> voids_; // by index
  bool fillLocally_ = false;
};

} // namespace driftfield
