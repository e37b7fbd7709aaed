// ground.jpg: the landscape's texture, 512 x 512, repeated every 64 scene units (8 pixels per
// unit). Grass with patches of bare soil and rock, and detail down to single pixels for the
// chase camera a few units above the ground. Every layer is periodic over the picture's side, so
// the repeats join without seams. Large features are kept soft and small: each 64-unit repeat
// shows the same picture, and a strong landmark in it would print a grid over the landscape.

#include "Assets.h"
#include "Colour.h"
#include "JpegEncoder.h"
#include "OutputFile.h"
#include "PeriodicNoise.h"
#include "Previews.h"

#include <cmath>

namespace {

constexpr int GroundSide = 512;
constexpr int Quality = 90;

const TPeriodicNoise warpX(0x243f6a88u), warpY(0x85a308d3u), grassTone(0x13198a2eu), dryness(0x03707344u),
    grassDetail(0xa4093822u), soilLayer(0x299f31d0u), soilDetail(0x082efa98u), rockLayer(0xec4e6c89u),
    rockDetail(0x452821e6u), grain(0x38d01377u), hue(0xbe5466cfu);

TColour Grass(double u, double v) {
  const TColour dark{46, 70, 28}, lush{82, 112, 40}, dry{124, 122, 64};
  TColour colour = Mix(dark, lush, SmoothStep(-0.6, 0.6, grassTone.Fractal(u, v, 6, 4, 0.55)));
  colour = Mix(colour, dry, 0.5 * SmoothStep(0.1, 0.7, dryness.Fractal(u, v, 4, 3, 0.5)));

  // Tufts a few pixels across with shadow between them, and single blades that catch the light
  // or turn yellow.
  const double tufts = grassDetail.Fractal(u, v, 128, 2, 0.7);
  const double blade = grain.Cell(u, v, GroundSide);
  colour = Mix(colour, TColour{150, 150, 72}, 0.35 * SmoothStep(0.6, 1.0, hue.Cell(u, v, GroundSide)));
  return Scaled(colour, 1.0 + 0.28 * tufts + 0.16 * blade);
}

TColour Soil(double u, double v) {
  const TColour earth{112, 94, 70}, damp{76, 62, 46};
  TColour colour = Mix(earth, damp, SmoothStep(-0.5, 0.5, soilDetail.Fractal(u, v, 16, 3, 0.5)));

  // Clods, grains of sand and small stones.
  const double clods = soilDetail.Fractal(u, v, 128, 2, 0.6);
  colour = Scaled(colour, 1.0 + 0.22 * clods + 0.12 * grain.Cell(u, v, GroundSide));
  const double stones = SmoothStep(0.6, 0.8, hue.Value(u, v, 160));
  return Mix(colour, TColour{146, 138, 124}, 0.8 * stones);
}

TColour Rock(double u, double v) {
  const TColour stone{116, 112, 104}, shade{78, 76, 72};
  TColour colour = Mix(stone, shade, SmoothStep(-0.5, 0.5, rockDetail.Fractal(u, v, 12, 4, 0.6)));

  // Cracks along the crests of ridged noise, lichen in blotches, a coarse grain.
  const double cracks = SmoothStep(0.86, 0.97, rockDetail.Ridged(u, v, 20, 2, 0.5));
  const double lichen = SmoothStep(0.3, 0.6, rockDetail.Fractal(u, v, 40, 2, 0.5));
  colour = Mix(colour, TColour{120, 124, 80}, 0.35 * lichen);
  return Scaled(colour, (1.0 - 0.5 * cracks) * (1.0 + 0.14 * grain.Cell(u, v, GroundSide) +
                                                0.12 * rockDetail.Fractal(u, v, 96, 2, 0.5)));
}

TRgbImage Ground() {
  TRgbImage image(GroundSide, GroundSide);
  for (int y = 0; y < GroundSide; ++y) {
    for (int x = 0; x < GroundSide; ++x) {
      const double u = (x + 0.5) / GroundSide, v = (y + 0.5) / GroundSide;
      const double wu = u + 0.04 * warpX.Fractal(u, v, 4, 3, 0.5);
      const double wv = v + 0.04 * warpY.Fractal(u, v, 4, 3, 0.5);

      // Ragged edges: fine noise in the masks lets grass creep into the patches.
      const double fringe = 0.15 * grassDetail.Fractal(u, v, 48, 3, 0.6) + 0.05 * grain.Cell(u, v, GroundSide);
      const double soil = SmoothStep(0.1, 0.3, soilLayer.Fractal(wu, wv, 4, 5, 0.55) + fringe);
      const double rock = SmoothStep(0.2, 0.32, rockLayer.Fractal(wu, wv, 3, 5, 0.6) + fringe);

      TColour colour = Grass(u, v);
      colour = Mix(colour, Soil(u, v), soil);
      colour = Mix(colour, Rock(u, v), rock);

      std::uint8_t *pixel = image.At(x, y);
      pixel[0] = Channel(colour.R);
      pixel[1] = Channel(colour.G);
      pixel[2] = Channel(colour.B);
    }
  }
  return image;
}

} // namespace

std::filesystem::path MakeGroundTexture(const TAssetTarget &target) {
  const TRgbImage ground = Ground();
  const std::filesystem::path fileName = target.OutputDir / "ground.jpg";
  SaveFile(fileName, EncodeProgressiveJpeg(ground, Quality));
  SavePreview(target, "ground-tiled.png", TileTwoByTwo(ground));
  return fileName;
}
