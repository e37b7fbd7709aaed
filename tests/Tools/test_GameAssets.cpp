// The pictures the game carries (assets/, made by tools/make_assets), checked byte by byte
// without a picture decoder: the height map's bitmap layout and the landscape it describes, and
// the texture's JPEG frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes ReadAsset(const std::string &name) {
  const std::string path = std::string(DRIFTFIELD_SOURCE_DIR) + "/assets/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::uint32_t U16LE(const TBytes &b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t U32LE(const TBytes &b, std::size_t at) { return U16LE(b, at) | U16LE(b, at + 2) << 16; }
std::uint32_t U16BE(const TBytes &b, std::size_t at) { return b[at] << 8 | b[at + 1]; }

constexpr int MapSide = 256;
constexpr std::size_t PaletteOffset = 14 + 40;
constexpr std::size_t PixelOffset = PaletteOffset + 256 * 4;

class HeightMapAsset : public testing::Test {
protected:
  static void SetUpTestSuite() {
    file_ = ReadAsset("heightmap.bmp");
    if (file_.size() < PixelOffset + MapSide * MapSide) {
      return;
    }
    // Rows are stored bottom-up unless the height is negative; Level() counts rows from the top,
    // as the terrain does.
    const bool bottomUp = std::int32_t(U32LE(file_, 22)) > 0;
    const std::size_t pixels = U32LE(file_, 10);
    levels_.assign(MapSide * MapSide, 0);
    for (int row = 0; row < MapSide && pixels + MapSide * MapSide <= file_.size(); ++row) {
      const int stored = bottomUp ? MapSide - 1 - row : row;
      std::copy_n(&file_[pixels + std::size_t(stored) * MapSide], MapSide,
                  &levels_[std::size_t(row) * MapSide]);
    }
  }

  void SetUp() override {
    ASSERT_GE(file_.size(), PixelOffset + MapSide * MapSide) << "heightmap.bmp is too short";
  }

  // The grey level at column c, row r (from the top), repeating in both directions.
  static int Level(int c, int r) {
    c = (c % MapSide + MapSide) % MapSide;
    r = (r % MapSide + MapSide) % MapSide;
    return levels_[std::size_t(r) * MapSide + c];
  }

  // Mean and largest absolute step between column c and column c + 1 (wrapping), or between
  // rows when acrossRows.
  struct TStep {
    double Mean;
    int Largest;
  };
  static TStep StepAfter(int index, bool acrossRows) {
    double sum = 0;
    int largest = 0;
    for (int along = 0; along < MapSide; ++along) {
      const int step = acrossRows ? std::abs(Level(along, index + 1) - Level(along, index))
                                  : std::abs(Level(index + 1, along) - Level(index, along));
      sum += step;
      largest = std::max(largest, step);
    }
    return {sum / MapSide, largest};
  }

  static TBytes file_;
  static std::vector<std::uint8_t> levels_;
};

TBytes HeightMapAsset::file_;
std::vector<std::uint8_t> HeightMapAsset::levels_;

TEST_F(HeightMapAsset, IsAnUncompressed256Square8BitBitmap) {
  EXPECT_EQ(file_[0], 'B');
  EXPECT_EQ(file_[1], 'M');
  EXPECT_EQ(U32LE(file_, 2), file_.size()) << "file size field";
  EXPECT_EQ(U32LE(file_, 10), PixelOffset) << "pixels follow the header and a 256-entry palette";
  EXPECT_EQ(U32LE(file_, 14), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(std::int32_t(U32LE(file_, 18)), MapSide);
  EXPECT_EQ(std::abs(std::int32_t(U32LE(file_, 22))), MapSide);
  EXPECT_EQ(U16LE(file_, 26), 1u) << "planes";
  EXPECT_EQ(U16LE(file_, 28), 8u) << "bits per pixel";
  EXPECT_EQ(U32LE(file_, 30), 0u) << "BI_RGB, no compression";
  const std::uint32_t coloursUsed = U32LE(file_, 46);
  EXPECT_TRUE(coloursUsed == 0 || coloursUsed == 256) << coloursUsed;
  EXPECT_EQ(file_.size(), PixelOffset + MapSide * MapSide);
}

TEST_F(HeightMapAsset, PaletteIsTheGreyRamp) {
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t *entry = &file_[PaletteOffset + std::size_t(i) * 4];
    EXPECT_TRUE(entry[0] == i && entry[1] == i && entry[2] == i) << "palette entry " << i;
  }
}

TEST_F(HeightMapAsset, RepeatsWithoutSeams) {
  // The terrain repeats the map, so stepping from the last column to the first must be no
  // rougher than the roughest step between neighbouring columns inside; likewise for rows.
  for (bool acrossRows : {false, true}) {
    SCOPED_TRACE(acrossRows ? "rows" : "columns");
    TStep roughestInside{0, 0};
    for (int index = 0; index < MapSide - 1; ++index) {
      const TStep step = StepAfter(index, acrossRows);
      roughestInside.Mean = std::max(roughestInside.Mean, step.Mean);
      roughestInside.Largest = std::max(roughestInside.Largest, step.Largest);
    }
    const TStep seam = StepAfter(MapSide - 1, acrossRows);
    EXPECT_LE(seam.Mean, roughestInside.Mean);
    EXPECT_LE(seam.Largest, roughestInside.Largest);
  }
}

TEST_F(HeightMapAsset, SpansTheWholeByteRangeAsSmoothLandscape) {
  const auto [lowest, highest] = std::minmax_element(levels_.begin(), levels_.end());
  EXPECT_EQ(*lowest, 0);
  EXPECT_EQ(*highest, 255);

  // One pixel step is 4 scene units and one level 0.75: hills, not per-sample noise, keep the
  // average step between neighbours to a few levels.
  double steps = 0;
  for (int index = 0; index < MapSide; ++index) {
    steps += StepAfter(index, false).Mean + StepAfter(index, true).Mean;
  }
  EXPECT_LT(steps / (2 * MapSide), 6.0);
}

TEST_F(HeightMapAsset, GroundNearTheStartLiesWellBelowTheShip) {
  // The ship's 1-unit box starts at scene (0, 0, -3), above pixel (0, 0); scene height is
  // 0.75 * (level - 128). Within 20 scene units (5 pixels) the ground stays at or below -21.
  for (int dr = -5; dr <= 5; ++dr) {
    for (int dc = -5; dc <= 5; ++dc) {
      if (dc * dc + dr * dr <= 25) {
        EXPECT_LE(0.75 * (Level(dc, dr) - 128), -21.0) << "pixel " << dc << ", " << dr;
      }
    }
  }
}

// The frame header of a JPEG: its marker and what it declares.
struct TJpegFrame {
  int Marker = 0;
  int Precision = 0, Height = 0, Width = 0, Components = 0;
  int FrameCount = 0;
};

// Walks the marker segments from SOI up to the first scan, bounds-checked.
TJpegFrame ReadJpegFrame(const TBytes &jpeg) {
  TJpegFrame frame;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
    ADD_FAILURE() << "no SOI marker";
    return frame;
  }
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) {
      ADD_FAILURE() << "marker expected at offset " << at;
      return frame;
    }
    const int marker = jpeg[at + 1];
    const std::size_t length = U16BE(jpeg, at + 2);
    if (length < 2 || at + 2 + length > jpeg.size()) {
      ADD_FAILURE() << "segment runs past the end at offset " << at;
      return frame;
    }
    const bool startOfFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame && length >= 8) {
      ++frame.FrameCount;
      frame.Marker = marker;
      frame.Precision = jpeg[at + 4];
      frame.Height = int(U16BE(jpeg, at + 5));
      frame.Width = int(U16BE(jpeg, at + 7));
      frame.Components = jpeg[at + 9];
    }
    if (marker == 0xDA) {
      break;
    }
    at += 2 + length;
  }
  return frame;
}

TEST(GroundTextureAsset, IsAProgressive512Square3ComponentJpeg) {
  const TBytes jpeg = ReadAsset("ground.jpg");
  ASSERT_GE(jpeg.size(), 4u);
  const TJpegFrame frame = ReadJpegFrame(jpeg);
  EXPECT_EQ(frame.FrameCount, 1);
  EXPECT_EQ(frame.Marker, 0xC2) << "SOF2, progressive Huffman";
  EXPECT_EQ(frame.Precision, 8);
  EXPECT_EQ(frame.Width, 512);
  EXPECT_EQ(frame.Height, 512);
  EXPECT_EQ(frame.Components, 3);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9) << "ends with EOI";
}

} // namespace
