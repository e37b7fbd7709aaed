/*
 * Builds the whole bitmap in memory in file order: file header, info header, grey palette, then
 * pixel rows. The sizes are worked out first because the headers state them before any pixel is
 * written. PutU16 and PutU32 append numbers low byte first, as the format requires.
 */
#include "BmpEncoder.h"

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t PaletteSize = 256 * 4;

void PutU16(std::vector<std::uint8_t> &out, std::uint16_t value) {
  out.push_back(std::uint8_t(value));
  out.push_back(std::uint8_t(value >> 8));
}

void PutU32(std::vector<std::uint8_t> &out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(std::uint8_t(value >> shift));
  }
}

} // namespace

std::vector<std::uint8_t> EncodeGreyBmp(const TGreyImage &image) {
  // Rows are padded to a multiple of four bytes: width 5 gives 8 & ~3 = 8, three bytes of padding,
  // while width 8 gives 11 & ~3 = 8 and none.
  const std::uint32_t stride = (std::uint32_t(image.Width) + 3) & ~3u;
  const std::uint32_t pixelBytes = stride * std::uint32_t(image.Height);
  const std::uint32_t pixelOffset = FileHeaderSize + InfoHeaderSize + PaletteSize;

  std::vector<std::uint8_t> out;
  out.reserve(pixelOffset + pixelBytes);

  out.push_back('B');
  out.push_back('M');
  PutU32(out, pixelOffset + pixelBytes);
  PutU32(out, 0); // reserved
  PutU32(out, pixelOffset);

  PutU32(out, InfoHeaderSize);
  PutU32(out, std::uint32_t(image.Width));
  PutU32(out, std::uint32_t(image.Height)); // positive: bottom-up rows
  PutU16(out, 1);                           // planes
  PutU16(out, 8);                           // bits per pixel
  PutU32(out, 0);                           // no compression
  PutU32(out, pixelBytes);
  PutU32(out, 2835); // 72 dots per inch, in pixels per metre
  PutU32(out, 2835);
  PutU32(out, 256); // palette entries used
  PutU32(out, 0);   // all of them important

  for (int level = 0; level < 256; ++level) {
    const auto grey = std::uint8_t(level);
    out.insert(out.end(), {grey, grey, grey, 0}); // blue, green, red, reserved
  }

  // Last image row first, to match the positive height in the header; changing only one of them
  // would turn the picture upside down.
  for (int y = image.Height - 1; y >= 0; --y) {
    const std::uint8_t *row = &image.Pixels[std::size_t(y) * image.Width];
    out.insert(out.end(), row, row + image.Width);
    out.insert(out.end(), stride - std::uint32_t(image.Width), 0);
  }
  return out;
}
