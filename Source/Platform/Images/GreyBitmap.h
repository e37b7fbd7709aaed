#pragma once

#include <driftfield/Platform/Images/Picture.h>

#include <array>
#include <cstdint>
#include <vector>

namespace driftfield {

struct TPaletteEntry {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TPaletteEntry &) const = default;
};

/// A square bitmap of 8 bits per pixel whose side is a power of two, with the 256-step grey
/// ramp as its palette (entry i is red i, green i, blue i), so that a pixel is its own grey
/// level. Row 0 is the top row.
class TGreyBitmap {
public:
  /// side must be a power of two.
  explicit TGreyBitmap(int side);

  int Side() const { return side_; }
  int Width() const { return side_; }
  int Height() const { return side_; }
  static const std::array<TPaletteEntry, 256> &Palette();

  std::uint8_t *ScanLine(int row);
  const std::uint8_t *ScanLine(int row) const;

  /// Draws picture stretched over the whole bitmap, nearest pixel in both directions, each
  /// colour becoming the nearest grey of the palette. A grey picture as wide and as high as
  /// the bitmap is copied pixel for pixel.
  void StretchDraw(const TPicture &picture);

private:
  int side_;
  std::vector<std::uint8_t> pixels_;
};

/// The smallest power of two not below width (1 for width up to 1).
int PowerOfTwoSideFor(int width);

} // namespace driftfield
