/*
 * Checks the square 8-bit grey bitmap: its shape, its palette and the way StretchDraw fills it
 * from a picture. Each drawing test builds an RGBA image, wraps it with PictureOf, draws it into a
 * bitmap and reads the bytes back through ScanLine. The expected bytes are computed in the tests,
 * for equal size, for colours and for stretching.
 */
#include <driftfield/Platform/Images/GreyBitmap.h>

#include "PictureFixtures.h"

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

TPicture PictureOf(const TRgbaImage &image) {
  TPicture picture;
  picture.SetPixels(image.Width, image.Height, image.Rgba);
  return picture;
}

TEST(GreyBitmap, IsASquareGreyRampBitmapWithAPowerOfTwoSide) {
  TGreyBitmap bitmap(16);
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_EQ(bitmap.Height(), 16);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(TGreyBitmap::Palette()[static_cast<std::size_t>(i)],
              (TPaletteEntry{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)}));
  // Rows lie one after the other from the top without padding, so neighbouring rows are one width
  // apart.
  EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), 16);
  // 12 is not a power of two, and row 16 is one past the last row of a bitmap with 16 rows.
  EXPECT_THROW(TGreyBitmap(12), EAssertionFailed);
  EXPECT_THROW(bitmap.ScanLine(16), EAssertionFailed);
  EXPECT_EQ(PowerOfTwoSideFor(0), 1);
  EXPECT_EQ(PowerOfTwoSideFor(1), 1);
  EXPECT_EQ(PowerOfTwoSideFor(200), 256);
  EXPECT_EQ(PowerOfTwoSideFor(256), 256);
}

TEST(GreyBitmap, AGreyPictureOfTheBitmapsSizeIsCopiedPixelForPixel) {
  // The cast keeps the low 8 bits. The pattern differs between rows and columns, so swapped or
  // mirrored axes would show.
  const TRgbaImage image =
      GreyImage(64, 64, [](int x, int y) { return static_cast<std::uint8_t>((x * 37 + y * 101) ^ (x * y)); });
  TGreyBitmap bitmap(64);
  bitmap.StretchDraw(PictureOf(image));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(bitmap.ScanLine(y)[x], image.Pixel(x, y)[0]) << x << ", " << y;
}

TEST(GreyBitmap, ColoursBecomeTheNearestGrey) {
  TRgbaImage image = GreyImage(4, 1, [](int, int) { return 0; });
  // The expected grey is the rounded mean of the channels: 255 / 3 = 85, 61 / 3 = 20.33 gives 20,
  // 1 / 3 gives 0, and 764 / 3 = 254.67 gives 255.
  const std::uint8_t colours[4][3] = {{255, 0, 0}, {10, 20, 31}, {0, 0, 1}, {255, 255, 254}};
  for (int x = 0; x < 4; ++x)
    std::copy(colours[x], colours[x] + 3, image.Rgba.begin() + x * 4);
  TGreyBitmap bitmap(4);
  bitmap.StretchDraw(PictureOf(image));
  // One row stretched over four: every row is the same.
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(bitmap.ScanLine(y)[0], 85);
    EXPECT_EQ(bitmap.ScanLine(y)[1], 20);
    EXPECT_EQ(bitmap.ScanLine(y)[2], 0);
    EXPECT_EQ(bitmap.ScanLine(y)[3], 255);
  }
}

TEST(GreyBitmap, StretchesEachDirectionToTheNearestSourcePixel) {
  // Column x holds grey x, row y of the second picture grey y.
  const TRgbaImage byColumn = GreyImage(200, 100, [](int x, int) { return static_cast<std::uint8_t>(x); });
  const TRgbaImage byRow = GreyImage(200, 100, [](int, int y) { return static_cast<std::uint8_t>(y); });
  TGreyBitmap columns(256), rows(256);
  columns.StretchDraw(PictureOf(byColumn));
  rows.StretchDraw(PictureOf(byRow));
  for (int i = 0; i < 256; ++i) {
    // The source pixel whose centre is nearest the centre of bitmap pixel i.
    ASSERT_EQ(columns.ScanLine(7)[i], (2 * i + 1) * 200 / 512) << i;
    // Integer division picks the source row: i = 0 gives 100 / 512 = 0, and i = 255 gives 511 *
    // 100 / 512 = 99, the last row.
    ASSERT_EQ(rows.ScanLine(i)[7], (2 * i + 1) * 100 / 512) << i;
  }
  EXPECT_EQ(columns.ScanLine(0)[255], 199);
  EXPECT_EQ(rows.ScanLine(255)[0], 99);
}

} // namespace
