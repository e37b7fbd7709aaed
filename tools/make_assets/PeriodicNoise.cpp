/*
 * Turns coordinates and a seed into repeatable noise by hashing lattice points. Gradient, Value
 * and Cell pass their lattice indexes through Wrap before Hash, which is what makes opposite edges
 * of a period match. Fractal and Ridged add up Gradient on ever finer lattices and so tile as
 * well. The seed is the only state and no noise method changes it, so equal arguments give equal
 * results.
 */
#include "PeriodicNoise.h"

#include <cmath>

namespace {

// The % operator keeps the sign of i, so with 8 cells index -1 would stay -1; adding cells gives
// 7, the last cell.
int Wrap(int i, int cells) {
  const int r = i % cells;
  return r < 0 ? r + cells : r;
}

// Quintic fade: continuous first and second derivatives, so octaves show no lattice creases.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Maps the low 16 bits linearly: 0 gives -1 and 65535 gives 1.
double UnitFromBits(std::uint32_t bits) { return double(bits & 0xffff) / 32767.5 - 1.0; }

} // namespace

std::uint32_t TPeriodicNoise::Hash(int ix, int iy, int cells) const {
  // Murmur's finaliser over a mix of the lattice point, the lattice size and the seed: octaves
  // and layers get unrelated values.
  std::uint32_t h = seed_ ^ (std::uint32_t(ix) * 0x9E3779B1u) ^ (std::uint32_t(iy) * 0x85EBCA77u) ^
                    (std::uint32_t(cells) * 0xC2B2AE3Du);
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

double TPeriodicNoise::Gradient(double u, double v, int cells) const {
  const double x = u * cells, y = v * cells;
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const int x0 = int(fx0), y0 = int(fy0);
  const double dx = x - fx0, dy = y - fy0;

  auto corner = [&](int cx, int cy) {
    const std::uint32_t h = Hash(Wrap(x0 + cx, cells), Wrap(y0 + cy, cells), cells);
    // The two halves of one hash serve as the two components of the corner's gradient, which is
    // then scaled to unit length.
    double gx = UnitFromBits(h), gy = UnitFromBits(h >> 16);
    const double length = std::sqrt(gx * gx + gy * gy);
    // A vector this short has no reliable direction and could divide by zero, so a fixed one
    // stands in.
    if (length < 1e-6) {
      gx = 1.0;
      gy = 0.0;
    } else {
      gx /= length;
      gy /= length;
    }
    return gx * (dx - cx) + gy * (dy - cy);
  };

  const double sx = Fade(dx), sy = Fade(dy);
  const double bottom = Lerp(corner(0, 0), corner(1, 0), sx);
  const double top = Lerp(corner(0, 1), corner(1, 1), sx);
  return Lerp(bottom, top, sy);
}

double TPeriodicNoise::Value(double u, double v, int cells) const {
  const double x = u * cells, y = v * cells;
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const int x0 = int(fx0), y0 = int(fy0);
  const double sx = Fade(x - fx0), sy = Fade(y - fy0);

  auto corner = [&](int cx, int cy) {
    return UnitFromBits(Hash(Wrap(x0 + cx, cells), Wrap(y0 + cy, cells), cells));
  };

  return Lerp(Lerp(corner(0, 0), corner(1, 0), sx), Lerp(corner(0, 1), corner(1, 1), sx), sy);
}

double TPeriodicNoise::Cell(double u, double v, int cells) const {
  // Floor, unlike a plain cast, sends small negative coordinates to cell -1 rather than letting
  // them share cell 0.
  const int x = int(std::floor(u * cells)), y = int(std::floor(v * cells));
  return UnitFromBits(Hash(Wrap(x, cells), Wrap(y, cells), cells));
}

// With cells 4, octaves 3 and gain 0.5 the lattices are 4, 8 and 16, the amplitudes 1, 0.5 and
// 0.25, and total is 1.75. Doubling a whole number keeps every octave periodic.
double TPeriodicNoise::Fractal(double u, double v, int cells, int octaves, double gain) const {
  double sum = 0, amplitude = 1, total = 0;
  for (int octave = 0; octave < octaves; ++octave) {
    sum += amplitude * Gradient(u, v, cells);
    total += amplitude;
    amplitude *= gain;
    cells *= 2;
  }
  // Gradient noise rarely leaves [-0.7, 0.7]; this brings the sum to about [-1, 1].
  return sum / (total * 0.7);
}

double TPeriodicNoise::Ridged(double u, double v, int cells, int octaves, double gain) const {
  double sum = 0, amplitude = 1, total = 0;
  for (int octave = 0; octave < octaves; ++octave) {
    // A gradient of 0 gives a crest of 1, 0.35 gives 0.5 (0.25 once squared), and beyond 0.7 the
    // clamp below stops negative values from squaring into false crests.
    double crest = 1.0 - std::fabs(Gradient(u, v, cells)) / 0.7;
    crest = crest < 0 ? 0 : crest;
    sum += amplitude * crest * crest;
    total += amplitude;
    amplitude *= gain;
    cells *= 2;
  }
  return sum / total;
}

// The edges must differ. SmoothStep(0.1, 0.3, 0.15) has t = 0.25 and returns 0.0625 * 2.5 = 0.156.
double SmoothStep(double edge0, double edge1, double x) {
  double t = (x - edge0) / (edge1 - edge0);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }
