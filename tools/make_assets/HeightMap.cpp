// heightmap.bmp: the landscape's heights, 256 x 256 grey levels. The terrain repeats the map
// endlessly, so every layer is periodic noise over the map's side. One pixel step is 4 scene
// units and one grey level 0.75, which is why no octave is finer than about 5 pixels: finer
// detail would alias into spikes between the terrain's samples.

#include "Assets.h"
#include "BmpEncoder.h"
#include "OutputFile.h"
#include "PeriodicNoise.h"
#include "Previews.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr int HeightMapSide = 256;
constexpr double SceneUnitsPerPixel = 4.0;
constexpr double SceneUnitsPerLevel = 0.75;

// The ship starts above pixel (0, 0) at scene height -3. The ground within StartClearance
// pixels of it must stay at or below StartCeiling (scene height -24), well under the ship's box.
constexpr int StartClearance = 6;
constexpr int StartCeiling = 96;

using TField = std::vector<double>;

double &At(TField &field, int x, int y) { return field[std::size_t(y) * HeightMapSide + x]; }
double At(const TField &field, int x, int y) { return field[std::size_t(y) * HeightMapSide + x]; }

TField RawLandscape() {
  const TPeriodicNoise warpX(0x6a09e667u), warpY(0xbb67ae85u), regions(0x3c6ef372u), ranges(0x1f83d9abu),
      hills(0xa54ff53au), ridges(0x510e527fu), plateaus(0x9b05688cu);
  TField field(std::size_t(HeightMapSide) * HeightMapSide);
  for (int y = 0; y < HeightMapSide; ++y) {
    for (int x = 0; x < HeightMapSide; ++x) {
      const double u = double(x) / HeightMapSide, v = double(y) / HeightMapSide;
      // A gentle warp bends the lattice-aligned shapes of the noise into winding valleys.
      const double wu = u + 0.06 * warpX.Fractal(u, v, 3, 3, 0.5);
      const double wv = v + 0.06 * warpY.Fractal(u, v, 3, 3, 0.5);

      // Broad lowlands and uplands, rolling hills everywhere, sharp ridges where the range
      // layer rises.
      const double region = regions.Fractal(wu, wv, 3, 3, 0.5);
      const double range = SmoothStep(-0.1, 0.45, ranges.Fractal(wu, wv, 2, 2, 0.5));
      const double height = 0.5 * region + (0.1 + 0.12 * range) * hills.Fractal(wu, wv, 6, 4, 0.45) +
                            0.75 * range * (ridges.Ridged(wu, wv, 4, 4, 0.5) - 0.35);

      // Mesas where the plateau layer is high: the ground above a shelf level is pressed
      // almost flat, and the slope just below it steepened into a cliff.
      const double plateau = SmoothStep(0.0, 0.25, plateaus.Fractal(u, v, 3, 2, 0.5));
      const double shelf = 0.12;
      const double rise = SmoothStep(shelf - 0.25, shelf, height);
      const double mesa = height > shelf ? shelf + 0.08 * (height - shelf) : Lerp(height, shelf, rise * rise);
      At(field, x, y) = Lerp(height, mesa, plateau);
    }
  }
  return field;
}

double HighestNear(const TField &field, int cx, int cy, int radius) {
  double highest = -1e300;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx * dx + dy * dy <= radius * radius) {
        highest = std::max(highest, At(field, (cx + dx + HeightMapSide) % HeightMapSide, (cy + dy + HeightMapSide) % HeightMapSide));
      }
    }
  }
  return highest;
}

// Rolls the map (which keeps it seamless) so that its deepest wide hollow lies under the start.
TField StartInHollow(const TField &field) {
  int bestX = 0, bestY = 0;
  double best = 1e300;
  for (int y = 0; y < HeightMapSide; y += 2) {
    for (int x = 0; x < HeightMapSide; x += 2) {
      const double highest = HighestNear(field, x, y, StartClearance * 2);
      if (highest < best) {
        best = highest;
        bestX = x;
        bestY = y;
      }
    }
  }
  TField rolled(field.size());
  for (int y = 0; y < HeightMapSide; ++y) {
    for (int x = 0; x < HeightMapSide; ++x) {
      At(rolled, x, y) = At(field, (x + bestX) % HeightMapSide, (y + bestY) % HeightMapSide);
    }
  }
  return rolled;
}

TGreyImage Quantise(const TField &field) {
  const auto [lowest, highest] = std::minmax_element(field.begin(), field.end());
  const double scale = 255.0 / (*highest - *lowest);
  TGreyImage image(HeightMapSide, HeightMapSide);
  for (std::size_t i = 0; i < field.size(); ++i) {
    image.Pixels[i] = std::uint8_t(std::floor((field[i] - *lowest) * scale + 0.5));
  }
  return image;
}

void CheckStartClearance(const TGreyImage &image) {
  for (int dy = -StartClearance; dy <= StartClearance; ++dy) {
    for (int dx = -StartClearance; dx <= StartClearance; ++dx) {
      if (dx * dx + dy * dy <= StartClearance * StartClearance &&
          image.At((dx + HeightMapSide) % HeightMapSide, (dy + HeightMapSide) % HeightMapSide) > StartCeiling) {
        throw std::runtime_error("heightmap.bmp: the ground rises into the ship's start area");
      }
    }
  }
}

} // namespace

std::filesystem::path MakeHeightMap(const TAssetTarget &target) {
  const TGreyImage heights = Quantise(StartInHollow(RawLandscape()));
  CheckStartClearance(heights);

  const std::filesystem::path fileName = target.OutputDir / "heightmap.bmp";
  SaveFile(fileName, EncodeGreyBmp(heights));

  TRgbImage grey(HeightMapSide, HeightMapSide);
  for (std::size_t i = 0; i < heights.Pixels.size(); ++i) {
    grey.Pixels[i * 3] = grey.Pixels[i * 3 + 1] = grey.Pixels[i * 3 + 2] = heights.Pixels[i];
  }
  SavePreview(target, "heightmap.png", grey);
  SavePreview(target, "heightmap-relief.png",
              ShadedRelief(heights, SceneUnitsPerPixel, SceneUnitsPerLevel, 3));
  SavePreview(target, "heightmap-tiled.png",
              TileTwoByTwo(ShadedRelief(heights, SceneUnitsPerPixel, SceneUnitsPerLevel, 1)));
  return fileName;
}
