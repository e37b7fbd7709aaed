// Height files of every format, written here by the map writer, read back by the decoders and
// through the height-file source: exact samples and exact heights, edges, bad files.

#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>
#include <driftfield/Terrain/HeightFile.h>

#include "HeightMapWriter.h"
#include "Terrain/Internal/HeightSampleCache.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

using namespace driftfield;
namespace fs = std::filesystem;

namespace {

using enum THeightFileFormat;
using enum THeightSampleType;

// The maps of this suite, written once per process into a folder of its own.
class TMapFolder {
public:
  TMapFolder() : dir_(fs::temp_directory_path() / ("heightfiles-test-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~TMapFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }
  // The map of spec under name, written at the first call.
  std::string Map(const std::string &name, const THeightMapSpec &spec) {
    const std::string path = Path(name);
    if (!written_.count(name)) {
      WriteHeightMap(path, spec);
      written_[name] = true;
    }
    return path;
  }
  std::string Bytes(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

private:
  fs::path dir_;
  std::map<std::string, bool> written_;
};

TMapFolder &Maps() {
  static TMapFolder folder;
  return folder;
}

THeightMapSpec Spec(THeightFileFormat format, int width, int height, THeightPattern pattern,
                    THeightSampleType type = hstUInt16) {
  THeightMapSpec spec;
  spec.Format = format;
  spec.Width = width;
  spec.Height = height;
  spec.Pattern = pattern;
  spec.SampleType = type;
  return spec;
}

struct TNamedSpec {
  std::string Name;
  THeightMapSpec Spec;
};

std::vector<TNamedSpec> EveryLayout() {
  std::vector<TNamedSpec> specs = {
      {"ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp)},
      {"ramp.png", Spec(hffPNG, 256, 256, THeightPattern::Ramp)},
      {"ramp.r32", Spec(hffR32, 256, 256, THeightPattern::Ramp)},
      {"hills.hgt", Spec(hffHGT, 1201, 1201, THeightPattern::Hills)},
      {"strips.tif", Spec(hffTIFF, 300, 200, THeightPattern::Ramp)},
      {"lzw.tif", Spec(hffTIFF, 300, 200, THeightPattern::Hills, hstInt16)},
      {"tiles.tif", Spec(hffTIFF, 300, 200, THeightPattern::Ramp, hstFloat32)},
  };
  specs[3].Spec.Voids = 5;
  specs[5].Spec.Compression = "lzw";
  specs[5].Spec.Predictor = true;
  specs[5].Spec.RowsPerStrip = 7;
  specs[6].Spec.Compression = "deflate";
  specs[6].Spec.Predictor = true;
  specs[6].Spec.TileSide = 64;
  return specs;
}

// --- the decoders --------------------------------------------------------------------------

TEST(HeightFiles, EveryFormatAndLayoutGivesItsSamplesExactly) {
  for (const auto &[name, spec] : EveryLayout()) {
    SCOPED_TRACE(name);
    const auto file = THeightFile::Open(Maps().Map(name, spec));
    EXPECT_EQ(file->Format(), spec.Format);
    EXPECT_EQ(file->SampleType(), SampleTypeOf(spec));
    ASSERT_EQ(file->Width(), spec.Width);
    ASSERT_EQ(file->Height(), spec.Height);
    std::vector<float> samples(static_cast<std::size_t>(spec.Width) * spec.Height);
    file->ReadBlock(0, 0, spec.Width, spec.Height, samples.data());
    int wrong = 0;
    for (int y = 0; y < spec.Height; ++y)
      for (int x = 0; x < spec.Width; ++x)
        if (!IsVoid(spec, x, y) &&
            samples[static_cast<std::size_t>(y) * spec.Width + x] != PatternSample(spec, x, y))
          ++wrong;
    EXPECT_EQ(wrong, 0);
    // A block in the middle reads as the whole does.
    std::vector<float> block(5 * 3);
    file->ReadBlock(70, 90, 5, 3, block.data());
    EXPECT_EQ(block[7], samples[static_cast<std::size_t>(91) * spec.Width + 72]);
  }
}

TEST(HeightFiles, HgtVoidsAreFilledFromTheirNeighbours) {
  THeightMapSpec spec = Spec(hffHGT, 1201, 1201, THeightPattern::Hills);
  spec.Voids = 5;
  const auto file = THeightFile::Open(Maps().Map("hills.hgt", spec));
  EXPECT_EQ(file->VoidCount(), 5 * 9);
  int checked = 0;
  for (int y = 1; y < 1200; ++y)
    for (int x = 1; x < 1200; ++x) {
      if (!IsVoid(spec, x, y))
        continue;
      // Between the lowest and highest samples around the void.
      float low = 1e9f, high = -1e9f;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
          if (!IsVoid(spec, x + i, y + j)) {
            low = std::min(low, PatternSample(spec, x + i, y + j));
            high = std::max(high, PatternSample(spec, x + i, y + j));
          }
      const float filled = file->Sample(x, y);
      EXPECT_GE(filled, low) << x << ", " << y;
      EXPECT_LE(filled, high) << x << ", " << y;
      ++checked;
    }
  EXPECT_EQ(checked, 45);
}

// A hand-made TIFF header: little-endian, one directory of the given entries (tag, type,
// count, value), no image data unless the entries point at some.
std::vector<std::uint8_t> TiffWith(const std::vector<std::array<std::uint32_t, 4>> &entries) {
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&b](std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(static_cast<std::uint32_t>(entries.size()));
  for (const auto &e : entries) {
    put16(e[0]);
    put16(e[1]);
    put32(e[2]);
    if (e[1] == 3)
      put16(e[3]), put16(0);
    else
      put32(e[3]);
  }
  put32(0);
  b.resize(b.size() + 64, 0);
  return b;
}

TEST(HeightFiles, BadFilesAreErrorsNamingTheFileAndTheCause) {
  TMapFolder &maps = Maps();
  const std::string ramp = maps.Map("ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp));
  std::vector<std::uint8_t> rampBytes(fs::file_size(ramp));
  std::ifstream(ramp, std::ios::binary)
      .read(reinterpret_cast<char *>(rampBytes.data()), static_cast<std::streamsize>(rampBytes.size()));
  const std::string png = maps.Map("ramp.png", Spec(hffPNG, 256, 256, THeightPattern::Ramp));
  std::vector<std::uint8_t> pngBytes(fs::file_size(png));
  std::ifstream(png, std::ios::binary)
      .read(reinterpret_cast<char *>(pngBytes.data()), static_cast<std::streamsize>(pngBytes.size()));
  const std::string tiff = maps.Map("strips.tif", Spec(hffTIFF, 300, 200, THeightPattern::Ramp));
  std::vector<std::uint8_t> tiffBytes(fs::file_size(tiff));
  std::ifstream(tiff, std::ios::binary)
      .read(reinterpret_cast<char *>(tiffBytes.data()), static_cast<std::streamsize>(tiffBytes.size()));

  std::vector<std::uint8_t> floats(16 * 16 * 4, 0);
  const float nan = std::nanf("");
  std::memcpy(&floats[(3 * 16 + 5) * 4], &nan, 4);
  std::vector<std::uint8_t> widePng = pngBytes;
  // The header's width, 256, made 100000 (with its checksum left wrong: the limit speaks first).
  widePng[16] = 0, widePng[17] = 1, widePng[18] = 0x86, widePng[19] = 0xA0;

  struct TCase {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    int RawSide;
    std::string Cause;
  };
  const std::vector<TCase> cases = {
      {"odd.r16", std::vector<std::uint8_t>(rampBytes.begin(), rampBytes.end() - 1), 0, "not a whole number"},
      {"short.r16", std::vector<std::uint8_t>(rampBytes.begin(), rampBytes.end() - 2), 0,
       "do not make a square"},
      {"sided.r16", rampBytes, 255, "do not match the side 255"},
      {"huge.r16", rampBytes, THeightFile::MaxSide + 1, "outside 1 .."},
      {"nan.r32", floats, 0, "the sample at (5, 3) is not a finite number"},
      {"short.hgt", std::vector<std::uint8_t>(1000, 0), 0, "does not match 1201 or 3601"},
      {"cut.png", std::vector<std::uint8_t>(pngBytes.begin(), pngBytes.end() - 20), 0, "PNG"},
      {"wide.png", widePng, 0, "PNG"},
      {"text.png", std::vector<std::uint8_t>(100, 'x'), 0, "PNG"},
      {"cut.tif", std::vector<std::uint8_t>(tiffBytes.begin(), tiffBytes.begin() + 2000), 0, "TIFF"},
      {"text.tif", std::vector<std::uint8_t>(100, 'x'), 0, "TIFF"},
      {"rgb.tif",
       TiffWith({{256, 3, 1, 4},
                 {257, 3, 1, 4},
                 {258, 3, 1, 16},
                 {262, 3, 1, 2},
                 {273, 4, 1, 8},
                 {277, 3, 1, 3},
                 {278, 3, 1, 4},
                 {279, 4, 1, 96}}),
       0, "3 samples a pixel"},
      {"double.tif",
       TiffWith({{256, 3, 1, 4},
                 {257, 3, 1, 4},
                 {258, 3, 1, 64},
                 {262, 3, 1, 1},
                 {273, 4, 1, 8},
                 {277, 3, 1, 1},
                 {278, 3, 1, 4},
                 {279, 4, 1, 128},
                 {339, 3, 1, 3}}),
       0, "not supported"},
      {"onestrip.tif",
       TiffWith({{256, 4, 1, 65536},
                 {257, 4, 1, 65536},
                 {258, 3, 1, 16},
                 {259, 3, 1, 5},
                 {262, 3, 1, 1},
                 {273, 4, 1, 8},
                 {277, 3, 1, 1},
                 {278, 4, 1, 65536},
                 {279, 4, 1, 64}}),
       0, "past the limit"},
      {"map.dem", rampBytes, 0, "unknown extension"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = maps.Bytes(c.Name, c.Bytes);
    try {
      THeightFile::Open(path, c.RawSide)->ReadBlock(0, 0, 16, 16, std::vector<float>(256).data());
      ADD_FAILURE() << "no error";
    } catch (const EHeightFileError &e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Cause), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(THeightFile::Open(maps.Path("missing.r16")), EFOpenError);
}

// The bytes of a file in memory, counting the reads asked of them.
class TCountingBytes : public THeightBytes {
public:
  TCountingBytes(std::vector<std::uint8_t> bytes, std::string name)
      : bytes_(HeightBytesFromMemory(std::move(bytes), std::move(name))) {}
  const std::string &Name() const override { return bytes_->Name(); }
  std::uint64_t Size() const override { return bytes_->Size(); }
  void ReadAt(std::uint64_t offset, void *buffer, std::size_t count) const override {
    ++reads_;
    bytes_->ReadAt(offset, buffer, count);
  }
  int Reads() const { return reads_; }

private:
  std::unique_ptr<THeightBytes> bytes_;
  mutable int reads_ = 0;
};

TEST(HeightFiles, SamplesAskedOverAndOverAreReadOnceABlock) {
  // 100 x 100 samples: the blocks of the last row and column are cut short.
  const THeightMapSpec spec = Spec(hffR32, 100, 100, THeightPattern::Hills, hstFloat32);
  std::ifstream in(Maps().Map("hills100.r32", spec), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto counting = std::make_unique<TCountingBytes>(std::move(bytes), "hills100.r32");
  const TCountingBytes &reads = *counting;
  std::unique_ptr<THeightFile> file = THeightFile::Open(std::move(counting), hffR32);
  THeightSampleCache cache;
  cache.Reset(file.get());
  // A thousand bodies lying on one place, at a hundred steps: the rows of one block, once.
  for (int i = 0; i < 100000; ++i)
    ASSERT_EQ(cache.Sample(40 + i % 3, 70 + i % 2), PatternSample(spec, 40 + i % 3, 70 + i % 2));
  EXPECT_GE(reads.Reads(), 1);
  EXPECT_LE(reads.Reads(), THeightSampleCache::BlockSide);
  // Every sample, each exactly the file's: a read for each block of 16 x 16 at most.
  const int before = reads.Reads();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(cache.Sample(x, y), PatternSample(spec, x, y)) << "at " << x << ", " << y;
  EXPECT_LE(reads.Reads() - before, 7 * 7 * THeightSampleCache::BlockSide) << "the rows of each block, once";
}

// --- the source ----------------------------------------------------------------------------

// A terrain of Scale (4, 4, 128): one local unit is one scene unit, so that HeightAtPoint is
// the source's height itself.
class HeightFileTerrain : public ::testing::Test {
protected:
  HeightFileTerrain() {
    terrain = scene.Objects().AddNewChild<TGLTerrainRenderer>();
    terrain->Scale().SetVector(4, 4, 128);
  }
  float At(float x, float y) { return terrain->HeightAtPoint({4 * x, 4 * y, 17, 1}); }

  TScene scene{nullptr};
  TGLTerrainRenderer *terrain = nullptr;
};

TEST_F(HeightFileTerrain, EveryLevelOfARampIsItsOwnHeightExactlyWithNoStairSteps) {
  struct TCase {
    std::string Name;
    THeightMapSpec Spec;
    float Scale, Offset;
  };
  THeightMapSpec hgt = Spec(hffHGT, 1201, 1201, THeightPattern::Hills);
  hgt.Voids = 5;
  const std::vector<TCase> cases = {
      {"ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp), 0.01f, -100.3f},
      {"ramp.png", Spec(hffPNG, 256, 256, THeightPattern::Ramp), 1.0f / 64, 7},
      {"ramp.r32", Spec(hffR32, 256, 256, THeightPattern::Ramp), 0.3f, 2.5f},
      {"hills.hgt", hgt, 0.1f, -40},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TGLHeightFileHDS *source = OpenHeightFile(nullptr, Maps().Map(c.Name, c.Spec), c.Scale, c.Offset);
    std::unique_ptr<TGLHeightFileHDS> owned(source);
    terrain->SetHeightDataSource(source);
    // 256 x 256 samples: the whole of a ramp, the middle of the hgt map with a void.
    const int first = c.Spec.Width > 256 ? 480 : 0, end = first + 256;
    int inexact = 0, steps = 0, levels = 0, voids = 0;
    std::vector<float> previous(static_cast<std::size_t>(end));
    for (int y = first; y < end; ++y)
      for (int x = first; x < end; ++x) {
        voids += IsVoid(c.Spec, x, y);
        if (IsVoid(c.Spec, x, y))
          continue;
        const float h = At(static_cast<float>(x), static_cast<float>(y));
        const float sample = PatternSample(c.Spec, x, y);
        inexact += h != std::fma(sample, c.Scale, c.Offset);
        if (x > 0 && !IsVoid(c.Spec, x - 1, y) && PatternSample(c.Spec, x - 1, y) != sample)
          steps += h == previous[static_cast<std::size_t>(x - 1)];
        previous[static_cast<std::size_t>(x)] = h;
        ++levels;
      }
    EXPECT_EQ(inexact, 0);
    EXPECT_EQ(steps, 0);
    if (c.Spec.Pattern == THeightPattern::Ramp)
      EXPECT_EQ(levels, 65536);
    else
      EXPECT_EQ(voids, 9);
    // Halfway between two samples of a row, the mean of their heights.
    const float a = std::fma(PatternSample(c.Spec, 20, 7), c.Scale, c.Offset),
                b = std::fma(PatternSample(c.Spec, 21, 7), c.Scale, c.Offset);
    EXPECT_FLOAT_EQ(At(20.5f, 7), a + (b - a) * 0.5f);
    terrain->SetHeightDataSource(nullptr);
  }
}

TEST_F(HeightFileTerrain, EdgesWrapOrClampAndTilesHoldTheHeights) {
  const THeightMapSpec spec = Spec(hffR16, 256, 256, THeightPattern::Ramp);
  std::unique_ptr<TGLHeightFileHDS> source(OpenHeightFile(nullptr, Maps().Map("ramp.r16", spec), 1, -32768));
  auto height = [&spec](int x, int y) { return PatternSample(spec, x, y) - 32768; };
  terrain->SetHeightDataSource(source.get());
  EXPECT_EQ(At(-1, 3), height(255, 3));
  EXPECT_EQ(At(256 * 3 + 4, -256 * 7 + 9), height(4, 9));
  source->SetEdgeMode(THeightEdgeMode::emClamp);
  EXPECT_EQ(At(-1, 3), height(0, 3));
  EXPECT_EQ(At(1000, 300), height(255, 255));
  EXPECT_EQ(At(-5.5f, -0.25f), height(0, 0));

  // A tile across the far corner, clamped; the renderer's 16-bit tiles hold every level of an
  // r16 map drawn at offset -32768.
  THeightData *tile = source->RequestTile(250, 250, 17, TTileDataType::tdInt16);
  ASSERT_EQ(tile->State(), TTileState::tsReady);
  EXPECT_EQ(tile->Int16At(0, 0), height(250, 250));
  EXPECT_EQ(tile->Int16At(16, 2), height(255, 252));
  EXPECT_EQ(tile->Int16At(3, 16), height(253, 255));
  source->SetEdgeMode(THeightEdgeMode::emWrap);
  source->SetHeightScale(0.5f);
  THeightData *floats = source->RequestTile(250, 250, 17, TTileDataType::tdFloat32);
  EXPECT_EQ(floats->Float32At(16, 2), std::fma(PatternSample(spec, 10, 252), 0.5f, -32768.0f));
  THeightData *any = source->RequestTile(-17, 0, 17, TTileDataType::tdAny);
  EXPECT_EQ(any->DataType(), TTileDataType::tdFloat32);
  EXPECT_EQ(any->Float32At(0, 0), std::fma(PatternSample(spec, 239, 0), 0.5f, -32768.0f));
  // Heights past the 16-bit range are held at its ends in 16-bit tiles.
  source->SetHeightOffset(0);
  source->SetHeightScale(4);
  EXPECT_EQ(source->RequestTile(0, 200, 17, TTileDataType::tdInt16)->Int16At(0, 0), 32767);
  terrain->SetHeightDataSource(nullptr);
}

TEST_F(HeightFileTerrain, AFileThatCannotBeOpenedLeavesNothingBehind) {
  TComponent owner(nullptr);
  const std::string path = Maps().Bytes("bad.hgt", std::vector<std::uint8_t>(10, 0));
  EXPECT_THROW(OpenHeightFile(&owner, path, 1, 0), EHeightFileError);
  EXPECT_EQ(owner.ComponentCount(), 0);
  TGLHeightFileHDS *source =
      OpenHeightFile(&owner, Maps().Map("ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp)), 2, 1);
  EXPECT_EQ(owner.ComponentCount(), 1);
  // A bad file named later keeps the one the source had.
  EXPECT_THROW(source->SetFileName(path), EHeightFileError);
  EXPECT_EQ(source->File()->Width(), 256);
  EXPECT_EQ(source->HeightAt(3, 0), 7.0f);
  // Without a file, every tile is empty and every height the fallback.
  source->SetFileName("");
  source->SetFallbackHeight(-3);
  EXPECT_EQ(source->RequestTile(0, 0, 17, TTileDataType::tdInt16)->State(), TTileState::tsEmpty);
  EXPECT_EQ(source->SampleHeight(5, 5, 17), -3.0f);
}

// --- the bitmap source's 16-bit PNG --------------------------------------------------------

TEST(BitmapSixteenBitPNG, GreyLevelsStayLinear) {
  // Row y of the ramp holds the levels 256 y .. 256 y + 255: each keeps its high byte, y.
  const std::string path = Maps().Map("ramp.png", Spec(hffPNG, 256, 256, THeightPattern::Ramp));
  TGLBitmapHDS source(nullptr);
  source.Picture().LoadFromFile(path);
  THeightData *tile = source.RequestTile(0, 128, 17, TTileDataType::tdUInt8);
  int wrong = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x)
      wrong += tile->ByteAt(x, y) != 128 + y;
  EXPECT_EQ(wrong, 0);
  // Sample 32768, at (0, 128), gives 128.
  EXPECT_EQ(tile->ByteAt(0, 0), 128);
}

} // namespace
