#pragma once

#include <cstdint>

namespace driftfield {

/// An RGBA colour of four floats from 0 to 1, handed to GL as an array.
struct TColorVector {
  float R = 0, G = 0, B = 0, A = 1;
  const float *Data() const { return &R; }
  bool operator==(const TColorVector &) const = default;
};

/// A colour given as 0x00BBGGRR (red in the low byte), or a system colour
/// (0x80000000 + index) such as clBtnFace.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clGreen = 0x008000,
                        clBlue = 0xFF0000, clGray = 0x808080, clSilver = 0xC0C0C0, clYellow = 0x00FFFF;
inline constexpr TColor clWindowText = 0x80000008, clBtnFace = 0x8000000F, clWindow = 0x80000005;

/// The colour a TColor stands for (system colours take this platform's fixed palette).
TColorVector ColorToGL(TColor color);

} // namespace driftfield
