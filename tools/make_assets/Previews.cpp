/*
 * Turns images into pictures for judging by eye: one function encodes and stores a picture, one
 * repeats a texture, one lights a height map. Tiling and relief both treat their input as joined
 * to itself at the edges, so column 0 follows the last column.
 */
#include "Previews.h"

#include "OutputFile.h"
#include "PngEncoder.h"

#include "PeriodicNoise.h"

#include <cmath>

void SavePreview(const TAssetTarget &target, const std::string &fileName, const TRgbImage &image) {
  if (target.PreviewDir.empty()) {
    return;
  }
  SaveFile(target.PreviewDir / fileName, EncodePng(image));
}

TRgbImage TileTwoByTwo(const TRgbImage &image) {
  TRgbImage tiled(image.Width * 2, image.Height * 2);
  for (int y = 0; y < tiled.Height; ++y) {
    for (int x = 0; x < tiled.Width; ++x) {
      const std::uint8_t *source = image.At(x % image.Width, y % image.Height);
      std::uint8_t *target = tiled.At(x, y);
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
    }
  }
  return tiled;
}

TRgbImage ShadedRelief(const TGreyImage &heights, double horizontal, double vertical, int magnify) {
  const int w = heights.Width * magnify, h = heights.Height * magnify;
  // One output pixel is 1 / magnify of a map step, so slopes keep their true steepness at any
  // magnification.
  horizontal /= magnify;
  // Bilinear between the map's pixels, as the terrain's triangles are.
  auto at = [&](int x, int y) {
    // Adding w first keeps the remainder from going negative: the slope at column 0 asks for x =
    // -1 and gets w - 1.
    x = (x + w) % w;
    y = (y + h) % h;
    const int x0 = x / magnify, y0 = y / magnify;
    const int x1 = (x0 + 1) % heights.Width, y1 = (y0 + 1) % heights.Height;
    const double fx = double(x % magnify) / magnify, fy = double(y % magnify) / magnify;
    return Lerp(Lerp(heights.At(x0, y0), heights.At(x1, y0), fx),
                Lerp(heights.At(x0, y1), heights.At(x1, y1), fx), fy);
  };
  const double lx = -1, ly = -1, lz = 1.5;
  const double lightLength = std::sqrt(lx * lx + ly * ly + lz * lz);

  TRgbImage relief(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (at(x + 1, y) - at(x - 1, y)) * vertical / (2 * horizontal);
      const double dy = (at(x, y + 1) - at(x, y - 1)) * vertical / (2 * horizontal);
      const double normalLength = std::sqrt(dx * dx + dy * dy + 1);
      // The cosine between the normal (-dx, -dy, 1) and the light. A slope turned away counts as 0
      // and keeps the 0.25 of ambient light.
      double light = (-dx * lx - dy * ly + lz) / (normalLength * lightLength);
      light = 0.25 + 0.75 * (light < 0 ? 0 : light);

      const double level = at(x, y) / 255.0;
      const double low[3] = {70, 120, 50}, mid[3] = {150, 120, 80}, high[3] = {235, 235, 235};
      std::uint8_t *pixel = relief.At(x, y);
      for (int c = 0; c < 3; ++c) {
        // At level 0.25 red is 70 + 80 * 0.25 * 2 = 110, halfway from low to mid.
        const double tint = level < 0.5 ? low[c] + (mid[c] - low[c]) * level * 2
                                        : mid[c] + (high[c] - mid[c]) * (level - 0.5) * 2;
        pixel[c] = std::uint8_t(std::lround(tint * light));
      }
    }
  }
  return relief;
}
