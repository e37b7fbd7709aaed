#pragma once

// Colours of the painted pictures, in 0..255 per channel while they are mixed.

#include "PeriodicNoise.h"

#include <cmath>
#include <cstdint>

struct TColour {
  double R, G, B;
};

inline TColour Mix(const TColour &a, const TColour &b, double t) {
  return {Lerp(a.R, b.R, t), Lerp(a.G, b.G, t), Lerp(a.B, b.B, t)};
}

inline TColour Scaled(const TColour &c, double factor) { return {c.R * factor, c.G * factor, c.B * factor}; }

// A channel rounded and clamped into a byte.
inline std::uint8_t Channel(double value) {
  return std::uint8_t(value <= 0 ? 0 : (value >= 255 ? 255 : std::floor(value + 0.5)));
}
