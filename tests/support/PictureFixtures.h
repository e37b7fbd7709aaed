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

// TGA: bits 8 (grey, or indices into a 24-bit colour map when mapped), 16 (5 bits a channel
// and the top bit as alpha: channels and alpha should be 0 or 255 to come back exactly), 24
// or 32 (with alpha). Run-length packets run on across rows. The footer marks the second
// version of the format.
struct TTgaLayout {
  int Bits = 24;
  bool Mapped = false;
  bool RunLength = false;
  bool TopDown = false;
  bool RightToLeft = false;
  bool Footer = true;
};
std::vector<std::uint8_t> EncodeTGA(const TRgbaImage &image, const TTgaLayout &layout);
// SGI: 1 (grey, from red), 3 or 4 channels of 1 or 2 bytes, verbatim or run-length encoded.
std::vector<std::uint8_t> EncodeSGI(const TRgbaImage &image, int channels, bool runLength, int valueBytes = 1);

// Replaces the four bytes at offset (big-endian) and repairs the CRC of the PNG chunk that
// holds them.
void PatchPNGChunk(std::vector<std::uint8_t> &png, std::size_t offset, std::uint32_t value);
