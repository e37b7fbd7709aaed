// driftfield.png: the desktop icon, 128 x 128. A gold ring, the game's prize, floats above
// green hills against an evening sky; drawn from the same shapes at every run, so the bytes
// are the same too.

#include "Assets.h"
#include "Colour.h"
#include "Images.h"
#include "OutputFile.h"
#include "PeriodicNoise.h"
#include "PngEncoder.h"

#include <cmath>

namespace {

constexpr int IconSide = 128;
// Samples per pixel along each axis: smooth edges at this small size.
constexpr int Samples = 4;

// The icon at a point, x and y in [0, 1] with y downwards.
TColour Colour(double x, double y) {
  TColour colour = Mix(TColour{36, 52, 104}, TColour{238, 160, 96}, SmoothStep(0.05, 0.75, y));

  // Two ridges of hills, the nearer one darker.
  const double far = 0.70 + 0.05 * std::sin(x * 7.0 + 0.6) + 0.02 * std::sin(x * 19.0);
  const double nearRidge = 0.80 + 0.06 * std::sin(x * 5.0 + 2.4) + 0.015 * std::sin(x * 23.0 + 1.0);
  if (y > far)
    colour = Mix(TColour{92, 132, 60}, TColour{70, 104, 44}, SmoothStep(far, 1.0, y));
  if (y > nearRidge)
    colour = Mix(TColour{58, 92, 36}, TColour{36, 62, 24}, SmoothStep(nearRidge, 1.0, y));

  // The ring, seen a little from below: an ellipse of a tube, lit from the top left.
  const double cx = 0.5, cy = 0.42, radius = 0.30, tube = 0.075, squash = 0.62;
  const double dx = (x - cx) / radius, dy = (y - cy) / (radius * squash);
  const double distance = std::sqrt(dx * dx + dy * dy);
  const double across = (distance - 1) * radius / tube;
  if (std::fabs(across) < 1) {
    const double light = 0.55 + 0.45 * (-dy / (distance + 1e-9)) * 0.5 + 0.35 * std::sqrt(1 - across * across);
    colour = Mix(TColour{120, 80, 10}, TColour{255, 222, 120}, SmoothStep(0.2, 1.1, light));
  }
  return colour;
}

} // namespace

std::filesystem::path MakeIcon(const TAssetTarget &target) {
  TRgbImage image(IconSide, IconSide);
  for (int py = 0; py < IconSide; ++py)
    for (int px = 0; px < IconSide; ++px) {
      TColour sum{0, 0, 0};
      for (int sy = 0; sy < Samples; ++sy)
        for (int sx = 0; sx < Samples; ++sx) {
          const TColour c =
              Colour((px + (sx + 0.5) / Samples) / IconSide, (py + (sy + 0.5) / Samples) / IconSide);
          sum = {sum.R + c.R, sum.G + c.G, sum.B + c.B};
        }
      constexpr double n = Samples * Samples;
      std::uint8_t *pixel = image.At(px, py);
      pixel[0] = Channel(sum.R / n);
      pixel[1] = Channel(sum.G / n);
      pixel[2] = Channel(sum.B / n);
    }
  const std::filesystem::path fileName = target.OutputDir / "driftfield.png";
  SaveFile(fileName, EncodePng(image));
  return fileName;
}
