#include <driftfield/Terrain/HeightFile.h>

#include "Internal/HeightFileReaders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace driftfield {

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

THeightFileFormat HeightFileFormatOf(const std::string &fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  std::string extension;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = fileName.substr(dot + 1);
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

class TFileBytes : public THeightBytes {
public:
  explicit TFileBytes(std::string path) : name_(std::move(path)) {
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
      throw EFOpenError("Cannot open height file " + name_ + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd_);
      throw EFOpenError("Cannot open height file " + name_ + ": not a regular file");
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
  }
  ~TFileBytes() override { ::close(fd_); }
  const std::string &Name() const override { return name_; }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void *buffer, std::size_t count) const override {
    if (offset > size_ || count > size_ - offset)
      throw EHeightFileError("Height file " + name_ + ": truncated (a read of " + std::to_string(count) +
                             " bytes at " + std::to_string(offset) + " passes its end at " +
                             std::to_string(size_) + ")");
    auto *target = static_cast<char *>(buffer);
    while (count > 0) {
      const ssize_t got = ::pread(fd_, target, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR)
        continue;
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
  const THeightFileFormat format = HeightFileFormatOf(path);
  return Open(HeightBytesFromFile(path), format, rawSide);
}

std::unique_ptr<THeightFile> THeightFile::Open(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format,
                                               int rawSide) {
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
  }
  Assert(false);
  return nullptr;
}

float THeightFile::Sample(int x, int y) const {
  float value;
  ReadBlock(x, y, 1, 1, &value);
  return value;
}

void THeightFile::Fail(const std::string &cause) const {
  throw EHeightFileError("Height file " + name_ + ": " + cause);
}

void THeightFile::CheckBlock(int x, int y, int w, int h) const {
  Assert(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x <= width_ - w && y <= height_ - h);
}

// ---------------------------------------------------------------------------------------------
// r16 and r32

namespace {

std::int64_t IntegerSquareRoot(std::uint64_t n) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n)
    --r;
  while ((r + 1) * (r + 1) <= n)
    ++r;
  return static_cast<std::int64_t>(r);
}

class TRawHeightFile : public THeightFileBase {
public:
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
      if (static_cast<std::uint64_t>(side * side) != samples)
        Fail("its " + std::to_string(samples) + " samples do not make a square; give its side");
    } else if (static_cast<std::uint64_t>(side * side) != samples) {
      Fail("its " + std::to_string(samples) + " samples do not match the side " + std::to_string(side) +
           " (" + std::to_string(side * side) + " samples)");
    }
    if (side < 2 || side > MaxSide)
      Fail("a side of " + std::to_string(side) + " samples is outside 2 .. " + std::to_string(MaxSide));
    SetShape(static_cast<int>(side), static_cast<int>(side),
             floats ? THeightSampleType::hstFloat32 : THeightSampleType::hstUInt16);
  }

  void ReadBlock(int x, int y, int w, int h, float *out) const override {
    CheckBlock(x, y, w, h);
    // Decoded in place: the row's bytes go to the back of its float samples, which are at
    // least as wide, and are read front to back.
    for (int j = 0; j < h; ++j) {
      float *row = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(sampleBytes_);
      auto *raw = reinterpret_cast<std::uint8_t *>(row) + (static_cast<std::size_t>(w) * 4 - count);
      const std::uint64_t at = (static_cast<std::uint64_t>(y + j) * static_cast<std::uint64_t>(width_) +
                                static_cast<std::uint64_t>(x)) *
                               static_cast<std::uint64_t>(sampleBytes_);
      bytes_->ReadAt(at, raw, count);
      if (sampleBytes_ == 2) {
        for (int i = 0; i < w; ++i) {
          const std::uint8_t *p = raw + 2 * i;
          row[i] = static_cast<float>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
        }
      } else {
        for (int i = 0; i < w; ++i) {
          const std::uint8_t *p = raw + 4 * i;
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

class THgtHeightFile : public THeightFileBase {
public:
  explicit THgtHeightFile(std::unique_ptr<THeightBytes> bytes)
      : THeightFileBase(THeightFileFormat::hffHGT, bytes->Name()), bytes_(std::move(bytes)) {
    const std::uint64_t size = bytes_->Size();
    int side = 0;
    for (int candidate : {1201, 3601})
      if (size == static_cast<std::uint64_t>(candidate) * static_cast<std::uint64_t>(candidate) * 2)
        side = candidate;
    if (side == 0)
      Fail("its size of " + std::to_string(size) +
           " bytes does not match 1201 or 3601 samples a side (2884802 or 25934402 bytes)");
    SetShape(side, side, THeightSampleType::hstInt16);
    FindVoids();
  }

  void ReadBlock(int x, int y, int w, int h, float *out) const override {
    CheckBlock(x, y, w, h);
    for (int j = 0; j < h; ++j) {
      float *row = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      auto *raw = reinterpret_cast<std::uint8_t *>(row) + static_cast<std::size_t>(w) * 2;
      const std::uint64_t index = static_cast<std::uint64_t>(y + j) * static_cast<std::uint64_t>(width_) +
                                  static_cast<std::uint64_t>(x);
      bytes_->ReadAt(index * 2, raw, static_cast<std::size_t>(w) * 2);
      for (int i = 0; i < w; ++i) {
        const auto value = static_cast<std::int16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
        row[i] = value == HgtVoid ? Filled(index + static_cast<std::uint64_t>(i)) : static_cast<float>(value);
      }
    }
  }

private:
  struct TVoid {
    std::uint32_t Index;
    float Sum = 0, Weight = 0;
  };

  float Filled(std::uint64_t index) const {
    const auto it = std::lower_bound(voids_.begin(), voids_.end(), index,
                                     [](const TVoid &v, std::uint64_t i) { return v.Index < i; });
    Assert(it != voids_.end() && it->Index == index);
    return it->Weight > 0 ? it->Sum / it->Weight : 0.0f;
  }

  // The nearest sample in each of the four directions counts with the inverse of its distance:
  // a row sweep each way finds the left and right ones, a column sweep each way those above
  // and below.
  void FindVoids() {
    const auto side = static_cast<std::size_t>(width_);
    std::vector<std::int16_t> grid(side * side);
    {
      std::vector<std::uint8_t> raw(side * side * 2);
      bytes_->ReadAt(0, raw.data(), raw.size());
      for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<std::int16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
    }
    // Lines without a void need no sweep: real files have few voids, in few lines.
    std::vector<std::uint8_t> rowHasVoid(side, 0), columnHasVoid(side, 0);
    for (std::size_t i = 0; i < grid.size(); ++i)
      if (grid[i] == HgtVoid) {
        voids_.push_back({static_cast<std::uint32_t>(i)});
        rowHasVoid[i / side] = 1;
        columnHasVoid[i % side] = 1;
      }
    voidCount_ = static_cast<std::int64_t>(voids_.size());
    if (voids_.empty())
      return;
    // Each void's place in voids_, by sample: the sweeps down the columns meet the voids out of
    // their order.
    std::vector<std::uint32_t> slot(grid.size(), 0);
    for (std::size_t k = 0; k < voids_.size(); ++k)
      slot[voids_[k].Index] = static_cast<std::uint32_t>(k);
    auto add = [&](std::size_t index, std::int16_t value, std::size_t distance) {
      TVoid &v = voids_[slot[index]];
      const float weight = 1.0f / static_cast<float>(distance);
      v.Sum += static_cast<float>(value) * weight;
      v.Weight += weight;
    };
    // Along each line (row or column), both ways.
    auto sweep = [&](std::size_t first, std::size_t step) {
      for (int direction : {1, -1}) {
        std::size_t lastValid = 0;
        bool haveValid = false;
        for (std::size_t k = 0; k < side; ++k) {
          const std::size_t at = direction > 0 ? k : side - 1 - k;
          const std::size_t index = first + at * step;
          if (grid[index] != HgtVoid) {
            lastValid = at;
            haveValid = true;
          } else if (haveValid) {
            const std::size_t distance = direction > 0 ? at - lastValid : lastValid - at;
            add(index, grid[first + lastValid * step], distance);
          }
        }
      }
    };
    for (std::size_t line = 0; line < side; ++line) {
      if (rowHasVoid[line])
        sweep(line * side, 1);
      if (columnHasVoid[line])
        sweep(line, side);
    }
  }

  std::unique_ptr<THeightBytes> bytes_;
  std::vector<TVoid> voids_;
};

} // namespace

std::unique_ptr<THeightFile> OpenRawHeightFile(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format,
                                               int rawSide) {
  return std::make_unique<TRawHeightFile>(std::move(bytes), format, rawSide);
}

std::unique_ptr<THeightFile> OpenHgtHeightFile(std::unique_ptr<THeightBytes> bytes) {
  return std::make_unique<THgtHeightFile>(std::move(bytes));
}

} // namespace driftfield
