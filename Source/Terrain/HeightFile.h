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
};

/// What one sample of a height file is.
enum class THeightSampleType : std::uint8_t {
  hstUInt8,   ///< unsigned 8-bit
  hstUInt16,  ///< unsigned 16-bit
  hstInt16,   ///< signed 16-bit
  hstFloat32, ///< 32-bit float
};

/// The lower-case name of a format ("r16", "r32", "hgt", "png", "tiff").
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

/// A height file open for reading in parts. Samples are addressed by column x (0 at the left)
/// and row y (0 for the first row of the file), and read as floats, which hold every sample of
/// every type exactly.
///
/// How each format is read, and the limits that keep a hostile header from sizing memory:
/// ~~~
///   r16, r32  positioned reads of the rows asked for; the side is the square root of the
///             sample count, or given (RawSide), and must match the file's size exactly
///   hgt       positioned reads; voids (-32768) read as the mean of the nearest samples to the
///             left, right, above and below, weighted by the inverse of their distance, found
///             once when the file is opened (read whole then: about 100 MB
///             for a while at most)
///   png       decoded whole: at most MaxWholeSamples samples (4097 x 4097, 32 MiB); a larger
///             map is refused with the advice to convert it to r16 or TIFF
///   tiff      strips or tiles decoded as asked for and kept in a cache of CacheBytes; a
///             strip or tile may decode to at most MaxChunkBytes
/// ~~~
/// Every format is at most MaxSide samples a side. A float that is not finite is an error
/// when it is read, naming the file and the sample. Reading is safe from several threads at
/// once.
class THeightFile {
public:
  static constexpr int MaxSide = 1 << 20;
  static constexpr std::int64_t MaxWholeSamples = std::int64_t{4097} * 4097;
  static constexpr std::int64_t MaxChunkBytes = std::int64_t{64} << 20;
  static constexpr std::int64_t CacheBytes = std::int64_t{16} << 20;

  /// Opens path as the format its extension names. rawSide gives the side of an r16 or r32
  /// file (0: from its size).
  static std::unique_ptr<THeightFile> Open(const std::string &path, int rawSide = 0);
  /// Opens bytes as format.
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
  /// Voids filled from their neighbours (hgt only).
  std::int64_t VoidCount() const { return voidCount_; }

  /// The samples of the w x h rectangle at (x, y), which lies inside the file, row after row
  /// into out (w x h values).
  virtual void ReadBlock(int x, int y, int w, int h, float *out) const = 0;
  /// One sample, inside the file.
  float Sample(int x, int y) const;

protected:
  THeightFile(THeightFileFormat format, std::string name) : format_(format), name_(std::move(name)) {}
  /// An error naming the file and the cause.
  [[noreturn]] void Fail(const std::string &cause) const;
  /// Checks a block against the file's bounds (a caller's fault: an assertion).
  void CheckBlock(int x, int y, int w, int h) const;

  THeightFileFormat format_;
  std::string name_;
  int width_ = 0, height_ = 0;
  THeightSampleType sampleType_ = THeightSampleType::hstUInt16;
  std::int64_t voidCount_ = 0;
};

} // namespace driftfield
