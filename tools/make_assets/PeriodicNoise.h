#pragma once

#include <cstdint>

// Tileable noise. Coordinates are measured in periods: the noise repeats whenever u or v moves
// by a whole number, because the lattice has a whole number of cells per period and its corner
// values wrap around. Only IEEE-exact operations (+ - * / sqrt floor) are used, so the same seed
// gives the same values on every run and every conforming machine.
class TPeriodicNoise {
public:
  explicit TPeriodicNoise(std::uint32_t seed) : seed_(seed) {}

  // Gradient noise on a cells x cells lattice; smooth, zero at lattice points, within about
  // [-0.7, 0.7].
  double Gradient(double u, double v, int cells) const;
  // Value noise on a cells x cells lattice, within [-1, 1].
  double Value(double u, double v, int cells) const;
  // The value of the lattice cell that (u, v) falls in, within [-1, 1], not blended with its
  // neighbours: with one cell per pixel, independent pixel-sized grains.
  double Cell(double u, double v, int cells) const;
  // Octaves of gradient noise: the lattice doubles and the amplitude is multiplied by gain at
  // each one. Scaled so that the result stays within about [-1, 1].
  double Fractal(double u, double v, int cells, int octaves, double gain) const;
  // Octaves of 1 - |gradient|, sharpened: sharp crests along the zero lines of the noise, in
  // [0, 1].
  double Ridged(double u, double v, int cells, int octaves, double gain) const;

private:
  std::uint32_t Hash(int ix, int iy, int cells) const;
  std::uint32_t seed_;
};

// Smooth step from 0 at edge0 to 1 at edge1, clamped outside.
double SmoothStep(double edge0, double edge1, double x);
double Lerp(double a, double b, double t);
