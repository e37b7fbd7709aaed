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
  // The process id in the folder name keeps two runs of the suite at the same moment from writing
  // over each other's maps.
  TMapFolder() : dir_(fs::temp_directory_path() / ("heightfiles-test-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~TMapFolder() {
    // The overload taking an error code does not report a failed removal by throwing; a
    // filesystem_error leaving a destructor would end the process.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }
  // The map of spec under name, written at the first call.
  std::string Map(const std::string &name, const THeightMapSpec &spec) {
    const std::string path = Path(name);
    // The name alone is the key, so a second call with the same name and another spec gets the
    // first file back. Tests that share a map, such as hills.hgt with its 5 voids, must pass the
    // same spec, since whichever runs first writes it.
    if (!written_.count(name)) {
      WriteHeightMap(path, spec);
      written_[name] = true;
    }
    return path;
  }
  std::string Bytes(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::string path = Path(name);
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the path is handed out. Nothing is noted in written_: each call writes anew, and a
    // name also used with Map would be overwritten.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

private:
  fs::path dir_;
  std::map<std::string, bool> written_;
};

TMapFolder &Maps() {
  // Built at the first call and destroyed at normal process exit, which is when the folder is
  // removed. All tests of one process share it.
  static TMapFolder folder;
  return folder;
}

// The default sample type also goes into r32 and hgt specs that name none, so a check of a file's
// type asks SampleTypeOf(spec) instead of reading the field.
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
  // The changes below go by position: 3 is hills.hgt, 5 is lzw.tif and 6 is tiles.tif. A layout
  // inserted earlier in the list would shift them onto the wrong map.
  specs[3].Spec.Voids = 5;
  specs[5].Spec.Compression = "lzw";
  specs[5].Spec.Predictor = true;
  // 200 rows in strips of 7 make 28 full strips and a last one of 4, so the short final strip is
  // read too.
  specs[5].Spec.RowsPerStrip = 7;
  specs[6].Spec.Compression = "deflate";
  specs[6].Spec.Predictor = true;
  // Tiles of 64 do not divide 300 x 200: there are 5 across and 4 down, the last column holding 44
  // columns of the map and the last row 8 rows. The decoder has to drop the padding beyond them.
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
    // Mismatches are counted and checked once, so a broken decoder gives one failure for a map and
    // not one for each sample. Void samples are skipped, because ReadBlock gives a filled value
    // there and not the pattern's.
    int wrong = 0;
    for (int y = 0; y < spec.Height; ++y)
      for (int x = 0; x < spec.Width; ++x)
        if (!IsVoid(spec, x, y) &&
            samples[static_cast<std::size_t>(y) * spec.Width + x] != PatternSample(spec, x, y))
          ++wrong;
    EXPECT_EQ(wrong, 0);
    // A block in the middle reads as the whole does.
    std::vector<float> block(5 * 3);
    // The block covers columns 70 to 74 and rows 90 to 92. In lzw.tif, with 7 rows a strip, row 90
    // ends one strip and row 91 starts the next, so the block is put together from two strips.
    // Index 7 is row 1, column 2 of the block: sample (72, 91) of the map.
    file->ReadBlock(70, 90, 5, 3, block.data());
    EXPECT_EQ(block[7], samples[static_cast<std::size_t>(91) * spec.Width + 72]);
  }
}

TEST(HeightFiles, VoidsOfEveryKindAreFilledFromTheirNeighbours) {
  struct TCase {
    std::string Name;
    THeightMapSpec Spec;
    std::string Mark;
  };
  std::vector<TCase> cases = {
      {"hills.hgt", Spec(hffHGT, 1201, 1201, THeightPattern::Hills), "-32768"},
      {"nodata16.tif", Spec(hffTIFF, 256, 200, THeightPattern::Hills, hstInt16), "-32768"},
      {"nodatafloat.tif", Spec(hffTIFF, 256, 200, THeightPattern::Hills, hstFloat32), "-9999"},
      {"nan.tif", Spec(hffTIFF, 256, 200, THeightPattern::Hills, hstFloat32), "NaN"},
      {"nan.r32", Spec(hffR32, 256, 256, THeightPattern::Hills), "NaN"},
  };
  // Only the two TIFF cases with a numeric mark set NoData. The hgt case expects its mark without
  // one, and the NaN cases expect NaN itself to be reported as the mark.
  cases[1].Spec.NoData = "-32768";
  cases[1].Spec.Compression = "lzw";
  cases[2].Spec.NoData = "-9999";
  cases[2].Spec.TileSide = 32;
  for (TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // This must be set before Map writes the file. Each of the five voids covers nine samples,
    // hence the count of 45 below.
    c.Spec.Voids = 5;
    const auto file = THeightFile::Open(Maps().Map(c.Name, c.Spec));
    EXPECT_EQ(file->VoidCount(), 5 * 9);
    EXPECT_EQ(file->VoidMark(), c.Mark);
    std::vector<float> raw(static_cast<std::size_t>(c.Spec.Width) * c.Spec.Height), filled(raw.size());
    // The raw read leaves voids as NaN whatever mark the file stores, while ReadBlock returns them
    // filled. Comparing the two shows that filling changes the voids and nothing else.
    file->ReadRawBlock(0, 0, c.Spec.Width, c.Spec.Height, raw.data());
    file->ReadBlock(0, 0, c.Spec.Width, c.Spec.Height, filled.data());
    int checked = 0, wrong = 0;
    for (int y = 0; y < c.Spec.Height; ++y)
      for (int x = 0; x < c.Spec.Width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * c.Spec.Width + x;
        if (!IsVoid(c.Spec, x, y)) {
          // A valid sample is wrong if the raw value differs from the pattern or if filling
          // altered it. The two are joined with a logical or, so one sample adds at most 1.
          wrong += raw[at] != PatternSample(c.Spec, x, y) || filled[at] != raw[at];
          continue;
        }
        wrong += !std::isnan(raw[at]);
        // Between the lowest and highest samples around the void.
        float low = 1e9f, high = -1e9f;
        // The bounds start the wrong way round, low at 1e9 and high at -1e9. If the window held no
        // valid sample, both comparisons below would fail instead of passing by default.
        for (int j = -2; j <= 2; ++j)
          for (int i = -2; i <= 2; ++i)
            if (!IsVoid(c.Spec, x + i, y + j)) {
              low = std::min(low, PatternSample(c.Spec, x + i, y + j));
              high = std::max(high, PatternSample(c.Spec, x + i, y + j));
            }
        EXPECT_GE(filled[at], low) << x << ", " << y;
        EXPECT_LE(filled[at], high) << x << ", " << y;
        // A single sample and a block must agree on the filled value, so a height does not depend
        // on which call asked for it.
        EXPECT_EQ(file->Sample(x, y), filled[at]);
        ++checked;
      }
    // Without this count, a map in which IsVoid found nothing would pass, since none of the checks
    // on voids would have run.
    EXPECT_EQ(checked, 45);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(HeightFiles, AVoidFarFromEveryValidSampleOfItsLinesIsFilledFromThoseItHas) {
  // A 4 x 4 r32 map: a void at (1, 1) with 10 to its left (distance 1) and 40 below it
  // (distance 2), its right and top neighbours void too; (3, 0) with no valid sample in its
  // row or column but the ones given.
  const float v = std::nanf("");
  // Only the nearest valid sample in each of the four directions counts. Going down from (1, 1)
  // that is the 8 in row 2, and the 40 behind it plays no part. Going right and up there is
  // nothing valid, so those directions drop out of the mean.
  const std::vector<float> samples = {v,  v,  5, v, //
                                      10, v,  v, v, //
                                      7,  8,  9, v, //
                                      1,  40, 3, v};
  // 16 floats make 64 bytes, from which the reader works out a square of 4 x 4. The floats are
  // copied byte for byte, so NaN reaches the file as it is.
  std::vector<std::uint8_t> bytes(samples.size() * 4);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  // Bytes in memory are opened with the format stated, while the path overload used elsewhere is
  // given none.
  const auto file = THeightFile::Open(HeightBytesFromMemory(bytes, "voids.r32"), hffR32);
  // Three voids in each of the first two rows and one in each of the last two. The fills below are
  // means weighted by 1 / distance; where only one direction has a sample, its weight cancels and
  // the sample itself is the result.
  EXPECT_EQ(file->VoidCount(), 8);
  // Left 10 at 1 and below 8 at 1: (10 + 8) / 2.
  EXPECT_FLOAT_EQ(file->Sample(1, 1), 9);
  // (3, 0): 5 to its left at 2, nothing right, above or below: 5.
  EXPECT_FLOAT_EQ(file->Sample(3, 0), 5);
  // (0, 0): right 5 at 2 (weight 1/2), below 10 at 1 (weight 1).
  EXPECT_FLOAT_EQ(file->Sample(0, 0), (5 * 0.5f + 10) / 1.5f);
}

// A hand-made TIFF header: little-endian, one directory of the given entries (tag, type,
// count, value), no image data unless the entries point at some.
std::vector<std::uint8_t> TiffWith(const std::vector<std::array<std::uint32_t, 4>> &entries) {
  // The byte order mark, the number 42 that identifies a TIFF, and 8 as the offset of the first
  // directory, which follows directly.
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&b](std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // A directory is a 2-byte count, 12 bytes an entry and a 4-byte offset of the next one. With the
  // 8 bytes before it, n entries end at 14 + 12 n: 110 for eight entries. TIFF wants the entries
  // in ascending tag order, and the callers list them so.
  put16(static_cast<std::uint32_t>(entries.size()));
  for (const auto &e : entries) {
    put16(e[0]);
    put16(e[1]);
    put32(e[2]);
    // Type 3 is a 16-bit value, which sits in the first two bytes of the 4-byte field with the
    // rest zero. When the values of an entry do not fit in the field, it holds their offset
    // instead, as for the colour map's 768 values at 200.
    if (e[1] == 3)
      put16(e[3]), put16(0);
    else
      put32(e[3]);
  }
  // A zero offset says that no further directory follows.
  put32(0);
  // The zero bytes after the directory give small images something to point at. In shorttable.tif
  // they are exactly the first strip: 16 samples x 2 rows x 2 bytes = 64 bytes, starting at 110.
  b.resize(b.size() + 64, 0);
  return b;
}

TEST(HeightFiles, BadFilesAreErrorsNamingTheFileAndTheCause) {
  TMapFolder &maps = Maps();
  const std::string ramp = maps.Map("ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp));
  // The valid maps are read back whole, so that the bad files below can be made from them by
  // cutting or changing a few bytes. Each then fails for the one thing changed.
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
  const float infinite = -INFINITY;
  // Sample (5, 3) of a 16 x 16 map is number 3 x 16 + 5 = 53, at byte 212. The message has to name
  // it by column and row.
  std::memcpy(&floats[(3 * 16 + 5) * 4], &infinite, 4);
  std::vector<std::uint8_t> widePng = pngBytes;
  // The header's width, 256, made 100000 (with its checksum left wrong: the limit speaks first).
  widePng[16] = 0, widePng[17] = 1, widePng[18] = 0x86, widePng[19] = 0xA0;

  // A colour map of 256 entries at 200, past the directory's end at 134.
  std::vector<std::uint8_t> palette = TiffWith({{256, 3, 1, 4},
                                                {257, 3, 1, 4},
                                                {258, 3, 1, 8},
                                                {262, 3, 1, 3},
                                                {273, 4, 1, 134},
                                                {277, 3, 1, 1},
                                                {278, 3, 1, 4},
                                                {279, 4, 1, 16},
                                                {320, 3, 768, 200}});
  // A colour map holds 256 entries for each of three colours at 2 bytes, 1536 in all. The file is
  // made long enough for the table to be complete, so the refusal has to come from the image being
  // a palette one and not from a cut file.
  palette.resize(200 + 1536, 0);

  struct TCase {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    // The side passed to Open; 0 leaves it to be worked out from the file's size.
    int RawSide;
    std::string Cause;
  };
  // The full ramp is 131072 bytes. One byte less leaves half a sample; two less leave 65535
  // samples, which is no square. onestrip.tif claims 65536 x 65536 samples of 2 bytes in one
  // strip, 8 GiB once decoded, from 64 stored bytes, so it has to be refused by its header.
  const std::vector<TCase> cases = {
      {"odd.r16", std::vector<std::uint8_t>(rampBytes.begin(), rampBytes.end() - 1), 0, "not a whole number"},
      {"short.r16", std::vector<std::uint8_t>(rampBytes.begin(), rampBytes.end() - 2), 0,
       "do not make a square"},
      {"sided.r16", rampBytes, 255, "do not match the side 255"},
      {"huge.r16", rampBytes, THeightFile::MaxSide + 1, "outside 1 .."},
      {"inf.r32", floats, 0, "the sample at (5, 3) is infinite"},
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
      {"palette.tif", palette, 0, "palette"},
      {"miniswhite.tif",
       TiffWith({{256, 3, 1, 4},
                 {257, 3, 1, 4},
                 {258, 3, 1, 16},
                 {262, 3, 1, 0},
                 {273, 4, 1, 8},
                 {277, 3, 1, 1},
                 {278, 3, 1, 4},
                 {279, 4, 1, 32}}),
       0, "MinIsWhite"},
      // Eight strips of 2 rows by the layout, the first alone in the table (at the end of the
      // header's 110 bytes).
      {"shorttable.tif",
       TiffWith({{256, 3, 1, 16},
                 {257, 3, 1, 16},
                 {258, 3, 1, 16},
                 {262, 3, 1, 1},
                 {273, 4, 1, 110},
                 {277, 3, 1, 1},
                 {278, 3, 1, 2},
                 {279, 4, 1, 64}}),
       0, "shorter than its layout"},
      {"map.dem", rampBytes, 0, "unknown extension"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = maps.Bytes(c.Name, c.Bytes);
    try {
      // Opening and reading stand in one statement, so an error counts whether the header or the
      // decoding reveals it. The unnamed vector lives to the end of the statement, long enough for
      // the read to write into it.
      THeightFile::Open(path, c.RawSide)->ReadBlock(0, 0, 16, 16, std::vector<float>(256).data());
      ADD_FAILURE() << "no error";
    } catch (const EHeightFileError &e) {
      // The message must hold the full path as well as the cause, so that a user with many maps
      // can tell which one is bad.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Cause), std::string::npos) << e.what();
    }
  }
  // A file that is not there is reported with another exception type than one with bad contents.
  // Path only composes the name and writes nothing.
  EXPECT_THROW(THeightFile::Open(maps.Path("missing.r16")), EFOpenError);
}

// The bytes of a file in memory, counting the reads asked of them.
class TCountingBytes : public THeightBytes {
public:
  // Wraps an in-memory file and passes each call on; only ReadAt is counted, so asking for the
  // name or the size does not disturb the numbers the tests compare.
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
  // Mutable because ReadAt is const in the interface and still has to count.
  mutable int reads_ = 0;
};

TEST(HeightFiles, SamplesAskedOverAndOverAreReadOnceABlock) {
  // 100 x 100 samples: the blocks of the last row and column are cut short.
  const THeightMapSpec spec = Spec(hffR32, 100, 100, THeightPattern::Hills, hstFloat32);
  std::ifstream in(Maps().Map("hills100.r32", spec), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto counting = std::make_unique<TCountingBytes>(std::move(bytes), "hills100.r32");
  // Taken before the pointer is moved into the file. The object itself stays where it is and
  // belongs to the file from then on, so this reference holds only while the file lives.
  const TCountingBytes &reads = *counting;
  std::unique_ptr<THeightFile> file = THeightFile::Open(std::move(counting), hffR32);
  THeightSampleCache cache;
  // The cache gets a plain pointer and does not own the file. It is declared after the file and is
  // therefore destroyed before it.
  cache.Reset(file.get());
  // Opening a float file looks for voids in the whole of it.
  const int opening = reads.Reads();
  // A thousand bodies lying on one place, at a hundred steps: the rows of one block, once.
  for (int i = 0; i < 100000; ++i)
    ASSERT_EQ(cache.Sample(40 + i % 3, 70 + i % 2), PatternSample(spec, 40 + i % 3, 70 + i % 2));
  // At least one read shows that the samples come from the file after opening. At most one for
  // each row of a block shows that the repeats come from the cache: columns 40 to 42 and rows 70
  // to 71 all lie in the block of columns 32 to 47 and rows 64 to 79.
  EXPECT_GE(reads.Reads() - opening, 1);
  EXPECT_LE(reads.Reads() - opening, THeightSampleCache::BlockSide);
  // Every sample, each exactly the file's: a read for each block of 16 x 16 at most.
  const int before = reads.Reads();
  // Going row by row crosses seven blocks in every row. The limit below, 7 x 7 x 16 = 784 reads,
  // holds only if all seven stay cached at once; with room for a single block, each of the 100
  // rows would load seven blocks again.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(cache.Sample(x, y), PatternSample(spec, x, y)) << "at " << x << ", " << y;
  EXPECT_LE(reads.Reads() - before, 7 * 7 * THeightSampleCache::BlockSide) << "the rows of each block, once";
}

TEST(HeightFiles, ARowOfTilesWiderThanTheCacheIsDecodedOnceReadingByBands) {
  // Nine tiles of 2 MiB across: 18 MiB, past the cache of 16 MiB that would otherwise decode
  // the whole row of tiles again for every row of samples.
  THeightMapSpec spec = Spec(hffTIFF, 9 * 1024, 1024, THeightPattern::Ramp);
  spec.TileSide = 1024;
  std::ifstream in(Maps().Map("widetiles.tif", spec), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto counting = std::make_unique<TCountingBytes>(std::move(bytes), "widetiles.tif");
  const TCountingBytes &reads = *counting;
  const auto file = THeightFile::Open(std::move(counting), hffTIFF);
  const int opening = reads.Reads();
  // In bands of 300 rows, as a reader of the whole map does.
  std::vector<float> band(static_cast<std::size_t>(spec.Width) * 300);
  int wrong = 0;
  // The bands start at 0, 300, 600 and 900, the last being 124 rows high. All four lie in the one
  // row of tiles, so decoding the tiles anew for each band would take 36 reads and not 9.
  for (int top = 0; top < spec.Height; top += 300) {
    const int rows = std::min(300, spec.Height - top);
    file->ReadBlock(0, top, spec.Width, rows, band.data());
    // One sample of each band is compared, in its last row at column 5000, which is in the fifth
    // of the nine tiles.
    wrong += band[static_cast<std::size_t>(rows - 1) * spec.Width + 5000] !=
             PatternSample(spec, 5000, top + rows - 1);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(reads.Reads() - opening, 9) << "one read a tile";
}

TEST(HeightFiles, VoidsOfAMapTooLargeToScanAreFilledAsTheyAreRead) {
  // 8448 x 8448 floats (past MaxScanSamples) in 33 x 33 tiles of 256, all held in one tile's
  // bytes: sample (i, j) of a tile is i + 1000 j, but for a void of 3 x 3 at (100, 100).
  constexpr int Side = 8448, Tile = 256, Tiles = 33 * 33;
  // The two tables of 1089 entries take 4356 bytes each: offsets from 256 to 4612, counts from
  // there to 8968, both clear of the header before them and of the tile data at 12288. Anyone
  // adding directory entries has to keep the header below 256 bytes.
  constexpr std::uint32_t OffsetsAt = 256, CountsAt = OffsetsAt + 4 * Tiles, DataAt = 12288;
  std::vector<std::uint8_t> bytes = TiffWith({{256, 4, 1, Side},
                                              {257, 4, 1, Side},
                                              {258, 3, 1, 32},
                                              {259, 3, 1, 1},
                                              {262, 3, 1, 1},
                                              {277, 3, 1, 1},
                                              {322, 3, 1, Tile},
                                              {323, 3, 1, Tile},
                                              {324, 4, Tiles, OffsetsAt},
                                              {325, 4, Tiles, CountsAt},
                                              {339, 3, 1, 3}});
  bytes.resize(DataAt + Tile * Tile * 4, 0);
  // Every tile points at the same stored data. The file is thus 274432 bytes long, while the map
  // it describes would take about 285 MB as floats.
  for (int k = 0; k < Tiles; ++k) {
    const std::uint32_t offset = DataAt, count = Tile * Tile * 4;
    std::memcpy(&bytes[OffsetsAt + 4 * k], &offset, 4);
    std::memcpy(&bytes[CountsAt + 4 * k], &count, 4);
  }
  // The largest value, 255 + 1000 x 255 = 255255, is exact in a float, so valid samples can be
  // compared for equality.
  auto tileSample = [](int i, int j) {
    return i >= 100 && i <= 102 && j >= 100 && j <= 102 ? std::nanf("") : static_cast<float>(i + 1000 * j);
  };
  for (int j = 0; j < Tile; ++j)
    for (int i = 0; i < Tile; ++i) {
      const float v = tileSample(i, j);
      std::memcpy(&bytes[DataAt + 4 * (j * Tile + i)], &v, 4);
    }
  auto counting = std::make_unique<TCountingBytes>(std::move(bytes), "sparse.tif");
  const TCountingBytes &reads = *counting;
  const auto file = THeightFile::Open(std::move(counting), hffTIFF);
  // Reading the map would take a read for each of its 1089 tiles, so fewer than 20 means that only
  // the header and the tables were touched.
  EXPECT_LT(reads.Reads(), 20) << "opened without reading the map";
  // A map that was not scanned cannot say how many voids it has; -1 stands for not counted, as
  // distinct from 0 for none.
  EXPECT_EQ(file->VoidCount(), -1);
  // The void of the tile at (2, 5): its middle from a sample 2 away each way, its corner
  // (100, 100) from 1 away left and above and 3 away right and below.
  std::vector<float> block(5 * 5);
  file->ReadBlock(2 * Tile + 99, 5 * Tile + 99, 5, 5, block.data());
  // For a void whose four neighbours are equally far away the weights cancel. For the middle this
  // gives (101099 + 101103 + 99101 + 103101) / 4 = 101101, the value the tile's slope would have
  // there.
  auto expected = [&](int i, int j, int reach) {
    const float share = 1.0f / static_cast<float>(reach);
    return (tileSample(i - reach, j) * share + tileSample(i + reach, j) * share +
            tileSample(i, j - reach) * share + tileSample(i, j + reach) * share) /
           (4 * share);
  };
  EXPECT_FLOAT_EQ(block[2 * 5 + 2], expected(101, 101, 2));
  const float near = 1.0f, far = 1.0f / 3;
  // The corner shows the weighting. Weights 1 and 1/3 give (100099 + 99100 + (100103 + 103100) /
  // 3) / (8 / 3) = 100100, whereas a plain mean of the four would be 100600.5.
  EXPECT_FLOAT_EQ(block[1 * 5 + 1], (tileSample(99, 100) * near + tileSample(103, 100) * far +
                                     tileSample(100, 99) * near + tileSample(100, 103) * far) /
                                        (2 * near + 2 * far));
  EXPECT_EQ(block[0], tileSample(99, 99));
  // This counts the reads of opening as well. It fails if filling a void makes the reader go
  // through the map.
  EXPECT_LT(reads.Reads(), 40) << "the tiles around the block alone";
}

// --- misuse -------------------------------------------------------------------------------

TEST(HeightFiles, ACallersMistakeIsAnErrorNamingTheFileTheValueAndTheLimit) {
  // The spec is built in place with the same 5 voids as in the other tests, because the shared
  // folder keeps whichever hills.hgt was written first.
  const std::string hgt = Maps().Map("hills.hgt", [] {
    THeightMapSpec spec = Spec(hffHGT, 1201, 1201, THeightPattern::Hills);
    spec.Voids = 5;
    return spec;
  }());
  const auto file = THeightFile::Open(hgt);
  float out[4];
  TComponent owner(nullptr);
  TGLHeightFileHDS source(nullptr);
  THeightSampleCache cache;
  cache.Reset(file.get());
  struct TCase {
    std::string Name;
    std::function<void()> Call;
    // Every one of these pieces must appear in the message, so that the caller learns what was
    // passed and, where a limit is listed, what was allowed.
    std::vector<std::string> Says;
  };
  // The calls keep references to the locals above and run in the loop below while those still
  // exist. NaN has its own case because a check for too small or too large is false for it both
  // times, so it needs to be refused explicitly.
  const std::vector<TCase> cases = {
      {"Sample past the side", [&] { file->Sample(5000, 5000); }, {hgt, "(5000, 5000)", "1201 x 1201"}},
      {"Sample at -1", [&] { file->Sample(-1, 0); }, {hgt, "(-1, 0)", "columns 0 .. 1200"}},
      {"ReadBlock at -1",
       [&] { file->ReadBlock(-1, 0, 2, 2, out); },
       {hgt, "2 x 2 samples at (-1, 0)", "1201"}},
      {"ReadBlock past the end", [&] { file->ReadBlock(1200, 1200, 2, 2, out); }, {hgt, "(1200, 1200)"}},
      {"ReadBlock of a negative width", [&] { file->ReadBlock(0, 0, -5, 1, out); }, {hgt, "-5 x 1"}},
      {"cached sample past the side", [&] { cache.Sample(1201, 3); }, {hgt, "(1201, 3)", "1201 x 1201"}},
      {"null bytes", [] { THeightFile::Open(nullptr, hffR16); }, {"null"}},
      {"unknown format",
       [] {
         THeightFile::Open(HeightBytesFromMemory({1, 2}, "x.r16"), static_cast<THeightFileFormat>(9));
       },
       {"x.r16", "format 9"}},
      {"an empty file name", [&] { OpenHeightFile(&owner, ""); }, {"no file named"}},
      {"scale 0", [&] { source.SetHeightScale(0); }, {"HeightScale 0", "flatten"}},
      {"scale 3e38", [&] { source.SetHeightScale(3e38f); }, {"HeightScale 3e+38", "1e+06"}},
      {"scale NaN", [&] { source.SetHeightScale(std::nanf("")); }, {"HeightScale nan"}},
      {"offset infinite", [&] { source.SetHeightOffset(INFINITY); }, {"HeightOffset inf", "1e+12"}},
      {"a negative side", [&] { source.SetRawSide(-5); }, {"-5"}},
      {"an edge mode out of range",
       [&] { source.SetEdgeMode(static_cast<THeightEdgeMode>(7)); },
       {"EdgeMode 7"}},
      {"a row order out of range",
       [&] { source.SetRowOrder(static_cast<THeightRowOrder>(9)); },
       {"RowOrder 9"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Call();
      ADD_FAILURE() << "no error";
    } catch (const EInvalidArgument &e) {
      for (const std::string &word : c.Says)
        EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
    }
  }
  // After all the refusals nothing is half done: the failed open left no component with its owner,
  // and the refused scales did not replace the one the source started with.
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(source.HeightScale(), 1.0f);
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
  // Takes a place in samples and multiplies by the terrain's scale of 4 to get the scene point.
  // The point's own Z, 17, enters none of the expected heights.
  float At(float x, float y) { return terrain->HeightAtPoint({4 * x, 4 * y, 17, 1}); }

  // The scene outlives the body of each test, while the height sources are locals of it. A test
  // that connects one therefore disconnects it before it goes out of scope.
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
    // With no owner component given, the test itself has to free the source.
    std::unique_ptr<TGLHeightFileHDS> owned(source);
    // File row y at Y = y, so that source and file places are the same.
    source->SetRowOrder(THeightRowOrder::roFirstRowSouth);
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
        // The heights are compared for equality, so the expected value must be rounded just as the
        // source rounds it. fma rounds once; a separate multiplication and addition round twice
        // and can differ in the last bit.
        inexact += h != std::fma(sample, c.Scale, c.Offset);
        // Two neighbours with different samples must not come out at the same height, which is how
        // levels lost to a coarser type would show. A void neighbour is left out, as no height was
        // stored for it in this row.
        if (x > 0 && !IsVoid(c.Spec, x - 1, y) && PatternSample(c.Spec, x - 1, y) != sample)
          steps += h == previous[static_cast<std::size_t>(x - 1)];
        previous[static_cast<std::size_t>(x)] = h;
        ++levels;
      }
    EXPECT_EQ(inexact, 0);
    EXPECT_EQ(steps, 0);
    // A ramp has no voids, so all 256 x 256 = 65536 samples must have been compared.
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
  // The offset of -32768 moves the levels 0 to 65535 onto -32768 to 32767, exactly the range of a
  // signed 16-bit tile.
  auto height = [&spec](int x, int y) { return PatternSample(spec, x, y) - 32768; };
  source->SetRowOrder(THeightRowOrder::roFirstRowSouth);
  terrain->SetHeightDataSource(source.get());
  EXPECT_EQ(At(-1, 3), height(255, 3));
  // Wrapping must work over several widths and for negative places: column 772 is 3 x 256 + 4, and
  // row -1783 is -7 x 256 + 9.
  EXPECT_EQ(At(256 * 3 + 4, -256 * 7 + 9), height(4, 9));
  source->SetEdgeMode(THeightEdgeMode::emClamp);
  EXPECT_EQ(At(-1, 3), height(0, 3));
  EXPECT_EQ(At(1000, 300), height(255, 255));
  // Both places lie between samples, but all the neighbours clamp to the corner, so interpolation
  // returns the corner's height exactly.
  EXPECT_EQ(At(-5.5f, -0.25f), height(0, 0));

  // A tile across the far corner, clamped; the renderer's 16-bit tiles hold every level of an
  // r16 map drawn at offset -32768.
  THeightData *tile = source->RequestTile(250, 250, 17, TTileDataType::tdInt16);
  ASSERT_EQ(tile->State(), TTileState::tsReady);
  EXPECT_EQ(tile->Int16At(0, 0), height(250, 250));
  // Column 250 + 16 = 266 is held at 255, while row 250 + 2 = 252 is still inside the map.
  EXPECT_EQ(tile->Int16At(16, 2), height(255, 252));
  EXPECT_EQ(tile->Int16At(3, 16), height(253, 255));
  source->SetEdgeMode(THeightEdgeMode::emWrap);
  source->SetHeightScale(0.5f);
  THeightData *floats = source->RequestTile(250, 250, 17, TTileDataType::tdFloat32);
  // The same place of the tile now wraps, 266 - 256 = 10, and has the new scale. A tile made under
  // the former settings must not be handed out again.
  EXPECT_EQ(floats->Float32At(16, 2), std::fma(PatternSample(spec, 10, 252), 0.5f, -32768.0f));
  THeightData *any = source->RequestTile(-17, 0, 17, TTileDataType::tdAny);
  EXPECT_EQ(any->DataType(), TTileDataType::tdFloat32);
  EXPECT_EQ(any->Float32At(0, 0), std::fma(PatternSample(spec, 239, 0), 0.5f, -32768.0f));
  // Heights past the 16-bit range are held at its ends in 16-bit tiles.
  source->SetHeightOffset(0);
  source->SetHeightScale(4);
  // Sample (0, 200) is 256 x 200 = 51200; four times that is 204800, which is held at 32767 and
  // does not wrap round to a meaningless value.
  EXPECT_EQ(source->RequestTile(0, 200, 17, TTileDataType::tdInt16)->Int16At(0, 0), 32767);
  terrain->SetHeightDataSource(nullptr);
}

TEST_F(HeightFileTerrain, TilesPastAClampedEdgeReadEachSampleOnce) {
  const THeightMapSpec spec = Spec(hffR16, 256, 256, THeightPattern::Ramp);
  std::ifstream in(Maps().Map("ramp.r16", spec), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto counting = std::make_unique<TCountingBytes>(std::move(bytes), "ramp.r16");
  const TCountingBytes &reads = *counting;
  TGLHeightFileHDS source(nullptr);
  source.SetEdgeMode(THeightEdgeMode::emClamp);
  source.SetHeightFile(THeightFile::Open(std::move(counting), hffR16));
  EXPECT_EQ(source.FileName(), "ramp.r16");
  // Wholly past the south-west corner: every sample is the corner's, read once (it was read
  // once a sample).
  THeightData *outside = source.RequestTile(-100, -100, 17, TTileDataType::tdFloat32);
  // The count starts with the opening, so a total of 1 also means that opening an r16 map reads no
  // samples.
  EXPECT_EQ(reads.Reads(), 1);
  // With the first row to the north, the south-west corner is column 0 of the last file row, 255.
  EXPECT_EQ(outside->Float32At(16, 16), PatternSample(spec, 0, 255));
  // Across the corner: 9 rows in the file, each read as its corner sample and the rest.
  const int before = reads.Reads();
  THeightData *across = source.RequestTile(-8, -8, 17, TTileDataType::tdInt16);
  // The tile covers -8 to 8 both ways. Rows 0 to 8 are in the file; the rows below them repeat row
  // 0 and must cost no further reads.
  EXPECT_LE(reads.Reads() - before, 9 * 2);
  int wrong = 0;
  for (int j = 0; j < 17; ++j)
    for (int i = 0; i < 17; ++i)
      wrong += across->Int16At(i, j) !=
               static_cast<std::int16_t>(
                   std::min(32767.0f, PatternSample(spec, std::max(0, i - 8), 255 - std::max(0, j - 8))));
  // The expected values mirror the clamping: places below 0 become 0, and rows count back from
  // 255. The levels there start at 256 x 247 = 63232, so at scale 1 they are held at 32767.
  EXPECT_EQ(wrong, 0);
  outside->Release();
  across->Release();
}

TEST_F(HeightFileTerrain, AFileThatCannotBeOpenedLeavesNothingBehind) {
  TComponent owner(nullptr);
  const std::string path = Maps().Bytes("bad.hgt", std::vector<std::uint8_t>(10, 0));
  EXPECT_THROW(OpenHeightFile(&owner, path, 1, 0), EHeightFileError);
  // The source must not stay behind with its owner when the open fails, or every failed attempt
  // would add an unusable component.
  EXPECT_EQ(owner.ComponentCount(), 0);
  TGLHeightFileHDS *source =
      OpenHeightFile(&owner, Maps().Map("ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp)), 2, 1);
  EXPECT_EQ(owner.ComponentCount(), 1);
  // A bad file named later keeps the one the source had.
  EXPECT_THROW(source->SetFileName(path), EHeightFileError);
  EXPECT_EQ(source->File()->Width(), 256);
  // Y = 255 is file row 0 in the default order, so the sample is 3 and the height 3 x 2 + 1 = 7.
  // Both the earlier file and its scale and offset are still in force.
  EXPECT_EQ(source->HeightAt(3, 255), 7.0f);
  // Without a file, every tile is empty and every height the fallback.
  source->SetFileName("");
  source->SetFallbackHeight(-3);
  // No file is a valid state and not an error: tiles come back marked empty, and heights asked for
  // one at a time are the fallback.
  EXPECT_EQ(source->RequestTile(0, 0, 17, TTileDataType::tdInt16)->State(), TTileState::tsEmpty);
  EXPECT_EQ(source->SampleHeight(5, 5, 17), -3.0f);
}

// --- the bitmap source's 16-bit PNG --------------------------------------------------------

TEST(BitmapSixteenBitPNG, GreyLevelsStayLinear) {
  // Row y of the ramp holds the levels 256 y .. 256 y + 255: each keeps its high byte, y.
  const std::string path = Maps().Map("ramp.png", Spec(hffPNG, 256, 256, THeightPattern::Ramp));
  TGLBitmapHDS source(nullptr);
  source.Picture().LoadFromFile(path);
  // The bitmap source has the picture's top row at Y = 0, so tile row y is picture row 128 + y.
  // Any brightness curve applied on the way to 8 bits would shift middle greys like these.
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

// --- north up and places ----------------------------------------------------------------------

namespace {

// A GeoTIFF placed as a projected map of 30 m cells.
THeightGeoreference Utm() {
  // Geographic is left unset, which makes the cell size a length in metres and not an angle in
  // degrees.
  THeightGeoreference g;
  g.Known = true;
  g.OriginX = 500015;
  g.OriginY = 4199985;
  g.CellX = g.CellY = 30;
  return g;
}

} // namespace

TEST_F(HeightFileTerrain, AMapWhoseNorthIsHighShowsItsHighGroundAtLargeYInEveryFormat) {
  THeightMapSpec geotiff = Spec(hffTIFF, 64, 64, THeightPattern::NorthHigh, hstInt16);
  geotiff.Georeference = Utm();
  geotiff.TileSide = 16;
  const std::vector<TNamedSpec> cases = {
      {"north.r16", Spec(hffR16, 64, 64, THeightPattern::NorthHigh)},
      {"north.png", Spec(hffPNG, 64, 64, THeightPattern::NorthHigh)},
      {"N45E006.hgt", Spec(hffHGT, 1201, 1201, THeightPattern::NorthHigh)},
      {"north.tif", geotiff},
  };
  for (const auto &[name, spec] : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<TGLHeightFileHDS> source(OpenHeightFile(nullptr, Maps().Map(name, spec), 0.01f, 0));
    EXPECT_EQ(source->RowOrder(), THeightRowOrder::roFirstRowNorth);
    terrain->SetHeightDataSource(source.get());
    const float high = std::fma(PatternSample(spec, 0, 0), 0.01f, 0),
                low = std::fma(PatternSample(spec, 0, spec.Height - 1), 0.01f, 0);
    ASSERT_GT(high, low);
    // Y = Height - 3 is file row 2 and Y = 2 is the third row from the end. Comparing them with
    // the first and last rows relies on the pattern being level at both ends.
    const float north = static_cast<float>(spec.Height - 3), south = 2;
    // The renderer's height, the collider's (the source's exact surface), the drawn tile.
    EXPECT_EQ(At(5, north), high);
    EXPECT_EQ(At(5, south), low);
    // Column 7.5 lies between two samples; as the pattern has the same level along a row there,
    // interpolation still gives it exactly.
    EXPECT_EQ(source->SampleHeight(7.5f, north, 17), high);
    EXPECT_EQ(source->SampleHeight(7.5f, south, 17), low);
    THeightData *top = source->RequestTile(0, spec.Height - 17, 17, TTileDataType::tdFloat32);
    // The tile starts at Y = Height - 17, so its row 16 is the map's northernmost row, file row 0.
    EXPECT_EQ(top->Float32At(3, 16), high);
    top->Release();
    // The other order is a mirror.
    source->SetRowOrder(THeightRowOrder::roFirstRowSouth);
    EXPECT_EQ(At(5, north), low);
    EXPECT_EQ(At(5, south), high);
    terrain->SetHeightDataSource(nullptr);
  }

  // The bitmap source keeps its picture's top row at Y = 0 unless told otherwise.
  TGLBitmapHDS bitmap(nullptr);
  bitmap.Picture().LoadFromFile(Maps().Map("north.png", Spec(hffPNG, 64, 64, THeightPattern::NorthHigh)));
  EXPECT_EQ(bitmap.RowOrder(), THeightRowOrder::roFirstRowSouth);
  // Each call asks for a tile and gives it back at once, so a later call sees the row order then
  // in force.
  auto byteAt = [&bitmap](int y) {
    THeightData *tile = bitmap.RequestTile(0, y, 17, TTileDataType::tdUInt8);
    const int value = tile->ByteAt(0, 0);
    tile->Release();
    return value;
  };
  EXPECT_EQ(byteAt(0), 40000 >> 8);
  EXPECT_EQ(byteAt(48), 1000 >> 8);
  bitmap.SetRowOrder(THeightRowOrder::roFirstRowNorth);
  EXPECT_EQ(byteAt(0), 1000 >> 8);
  // A tile of 17 rows from 47 ends at 63, the last row of the picture. In the turned order Y = 47
  // is picture row 63 - 47 = 16, still in the high part; Y = 0 is row 63, in the low one.
  EXPECT_EQ(byteAt(47), 40000 >> 8);
}

TEST(HeightFiles, PlacesComeFromGeoTiffTagsAndHgtNames) {
  THeightMapSpec geographic = Spec(hffTIFF, 32, 32, THeightPattern::Ramp);
  geographic.Georeference.Known = geographic.Georeference.Geographic = true;
  geographic.Georeference.OriginX = -77.5;
  geographic.Georeference.OriginY = -11.25;
  geographic.Georeference.CellX = geographic.Georeference.CellY = 1.0 / 3600;
  THeightMapSpec projected = Spec(hffTIFF, 32, 32, THeightPattern::Ramp);
  projected.Georeference = Utm();
  const THeightMapSpec hgt = Spec(hffHGT, 1201, 1201, THeightPattern::NorthHigh);
  struct TCase {
    std::string Name;
    THeightMapSpec Spec;
    bool Known, Geographic;
    // One cell size serves both axes, since every placed map here has square cells. Maps without a
    // place expect zeros throughout.
    double OriginX, OriginY, Cell;
  };
  // An hgt name gives the south-west corner of its degree, while the first row is the northern
  // edge: N45E006 starts at latitude 45 + 1 = 46, and s12w077 at -12 + 1 = -11. 1201 samples span
  // the degree, so a cell is 1/1200. Lower-case names count too, and tile.hgt, which names no
  // place, stays unplaced.
  const std::vector<TCase> cases = {
      {"geographic.tif", geographic, true, true, -77.5, -11.25, 1.0 / 3600},
      {"projected.tif", projected, true, false, 500015, 4199985, 30},
      {"N45E006.hgt", hgt, true, true, 6, 46, 1.0 / 1200},
      {"s12w077.hgt", hgt, true, true, -77, -11, 1.0 / 1200},
      {"tile.hgt", hgt, false, false, 0, 0, 0},
      {"plain.tif", Spec(hffTIFF, 32, 32, THeightPattern::Ramp), false, false, 0, 0, 0},
      {"ramp.r16", Spec(hffR16, 256, 256, THeightPattern::Ramp), false, false, 0, 0, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The file is a temporary that is gone after this statement, so its georeference is kept as a
    // copy.
    const THeightGeoreference g = THeightFile::Open(Maps().Map(c.Name, c.Spec))->Georeference();
    EXPECT_EQ(g.Known, c.Known);
    EXPECT_EQ(g.Geographic, c.Geographic);
    EXPECT_NEAR(g.OriginX, c.OriginX, 1e-9);
    EXPECT_NEAR(g.OriginY, c.OriginY, 1e-9);
    EXPECT_NEAR(g.CellX, c.Cell, 1e-12);
    EXPECT_NEAR(g.CellY, c.Cell, 1e-12);
  }
  // A degree of latitude is about 111.2 km; one of longitude at 45.5 N about 0.70 of it.
  const THeightGeoreference g = THeightFile::Open(Maps().Map("N45E006.hgt", hgt))->Georeference();
  // A cell of 1/1200 degree is about 92.7 m from north to south.
  EXPECT_NEAR(g.CellMetresY(), 111195.0 / 1200, 0.1);
  // The width of a cell is taken at the middle row, which is why the number of rows is passed: 600
  // cells of 1/1200 degree south of 46 is 45.5, where a cell is about 65 m wide.
  EXPECT_NEAR(g.CellMetresX(1201), 111195.0 / 1200 * std::cos(45.5 * M_PI / 180), 0.1);
  // A projected map's cells are already in metres, so neither the latitude nor the number of rows
  // changes them.
  EXPECT_EQ(Utm().CellMetresX(32), 30);
}
