#pragma once

#include <cstdint>

namespace driftfield {

/// An RGBA colour of four floats from 0 to 1, handed to GL as an array.
struct TColorVector {
  float R = 0, G = 0, B = 0, A = 1;
  const float *Data() const { return &R; }
  bool operator==(const TColorVector &) const = default;
};

/// A colour given as 0x00BBGGRR: red in the LOW byte, blue in the high one, the reverse of
/// the 0xRRGGBB of web pages and paint programs. TColor(0xE0C8A0) is therefore a light blue
/// (red A0, green C8, blue E0), not a sand colour: write a colour from its red, green and blue
/// with RGBToColor(0xE0, 0xC8, 0xA0), or from a web-style number with
/// RGBHexToColor(0xE0C8A0). A value from 0x80000000 on is a system colour (0x80000000 + index)
/// such as clBtnFace.
using TColor = std::uint32_t;

/// The TColor of red, green and blue, each 0 to 255.
constexpr TColor RGBToColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return TColor{red} | TColor{green} << 8 | TColor{blue} << 16;
}

/// The TColor of a colour written 0xRRGGBB (red in the high byte, as web pages write it).
constexpr TColor RGBHexToColor(std::uint32_t rrggbb) {
  return RGBToColor(static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
                    static_cast<std::uint8_t>(rrggbb));
}
inline constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clGreen = 0x008000,
                        clBlue = 0xFF0000, clGray = 0x808080, clSilver = 0xC0C0C0, clYellow = 0x00FFFF;
inline constexpr TColor clWindowText = 0x80000008, clBtnFace = 0x8000000F, clWindow = 0x80000005;

/// The colour a TColor stands for (system colours take this platform's fixed palette).
TColorVector ColorToGL(TColor color);

} // namespace driftfield
