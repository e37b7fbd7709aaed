#pragma once

#include <cstdint>
#include <vector>

// Pixels as the writers take them: row 0 at the top, rows packed without padding.
struct TGreyImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels; // Width * Height levels

  TGreyImage(int width, int height) : Width(width), Height(height), Pixels(std::size_t(width) * height) {}
  std::uint8_t &At(int x, int y) { return Pixels[std::size_t(y) * Width + x]; }
  std::uint8_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};

struct TRgbImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels; // Width * Height * 3, red first

  TRgbImage(int width, int height) : Width(width), Height(height), Pixels(std::size_t(width) * height * 3) {}
  std::uint8_t *At(int x, int y) { return &Pixels[(std::size_t(y) * Width + x) * 3]; }
  const std::uint8_t *At(int x, int y) const { return &Pixels[(std::size_t(y) * Width + x) * 3]; }
};
