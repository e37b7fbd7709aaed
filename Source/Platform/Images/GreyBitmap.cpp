/*
 * Reduces an RGBA picture to a square 8-bit grey bitmap by nearest-pixel sampling. StretchDraw
 * finds the source row and column of each target pixel through SourceIndex and turns the colour
 * there into a level with NearestGrey. As the palette is an identity ramp, that level is stored
 * directly as the index.
 */
#include <driftfield/Platform/Images/GreyBitmap.h>

#include <bit>

namespace driftfield {

TGreyBitmap::TGreyBitmap(int side) : side_(side) {
  Assert(side > 0 && std::has_single_bit(static_cast<unsigned>(side)));
  pixels_.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
}

const std::array<TPaletteEntry, 256> &TGreyBitmap::Palette() {
  static const std::array<TPaletteEntry, 256> ramp = [] {
    std::array<TPaletteEntry, 256> entries;
    for (int i = 0; i < 256; ++i) {
      auto level = static_cast<std::uint8_t>(i);
      entries[static_cast<std::size_t>(i)] = TPaletteEntry{level, level, level};
    }
    return entries;
  }();
  return ramp;
}

std::uint8_t *TGreyBitmap::ScanLine(int row) {
  Assert(row >= 0 && row < side_);
  return pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(side_);
}

const std::uint8_t *TGreyBitmap::ScanLine(int row) const {
  Assert(row >= 0 && row < side_);
  return pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(side_);
}

namespace {

// Of the grey ramp, the entry nearest to (r, g, b) is the rounded mean of the three.
std::uint8_t NearestGrey(const std::uint8_t *rgba) {
  // Adding 1 before dividing rounds to nearest: a sum of 4 gives 1, a sum of 5 gives 2. A grey v
  // stays v, and alpha is ignored.
  return static_cast<std::uint8_t>((rgba[0] + rgba[1] + rgba[2] + 1) / 3);
}

// The source pixel whose centre lies nearest the centre of target pixel i.
int SourceIndex(int i, int sourceExtent, int targetExtent) {
  // Stretching 2 pixels to 4 gives 0, 0, 1, 1. The result stays below sourceExtent, and equal
  // extents give i itself.
  return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * sourceExtent /
                          (2 * static_cast<std::int64_t>(targetExtent)));
}

} // namespace

void TGreyBitmap::StretchDraw(const TPicture &picture) {
  if (picture.Empty())
    return;
  const int width = picture.Width(), height = picture.Height();
  // The column mapping is the same for every row, so it is worked out once.
  std::vector<int> columns(static_cast<std::size_t>(side_));
  for (int x = 0; x < side_; ++x)
    columns[static_cast<std::size_t>(x)] = SourceIndex(x, width, side_);
  for (int y = 0; y < side_; ++y) {
    const std::uint8_t *source = picture.Pixels() + static_cast<std::size_t>(SourceIndex(y, height, side_)) *
                                                        static_cast<std::size_t>(width) * 4;
    std::uint8_t *target = ScanLine(y);
    for (int x = 0; x < side_; ++x)
      target[x] = NearestGrey(source + static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]) * 4);
  }
}

int PowerOfTwoSideFor(int width) {
  // This also catches negative widths, which would turn huge as unsigned. Above 1, 256 stays 256
  // and 300 gives 512.
  if (width <= 1)
    return 1;
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(width)));
}

} // namespace driftfield
