#pragma once

// Pictures written in code, in each format the decoders read.

#include <cstdint>
#include <functional>
#include <vector>

struct TRgbaImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgba; // row 0 at the top
  const std::uint8_t *Pixel(int x, int y) const {
    return Rgba.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
  }
};

// An opaque picture whose pixel (x, y) has the grey level grey(x, y).
TRgbaImage GreyImage(int width, int height, const std::function<std::uint8_t(int x, int y)> &grey);
// An opaque colour picture with a pattern that differs in each channel.
TRgbaImage ColourImage(int width, int height);

// bitCount 1, 4 or 8 writes a palette of the image's distinct colours (which must fit);
// 24 and 32 write the pixels. topDown stores row 0 first (negative height).
std::vector<std::uint8_t> EncodeBMP(const TRgbaImage &image, int bitCount, bool topDown = false);
std::vector<std::uint8_t> EncodeJPEG(const TRgbaImage &image, bool progressive, bool grey = false);
std::vector<std::uint8_t> EncodePNG(const TRgbaImage &image, bool grey = false);

// Replaces the four bytes at offset (big-endian) and repairs the CRC of the PNG chunk that
// holds them.
void PatchPNGChunk(std::vector<std::uint8_t> &png, std::size_t offset, std::uint32_t value);
