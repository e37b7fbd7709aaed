#pragma once

// Writes what the current GL context shows to a PNG file: the examples' --shot option, so that
// they can be checked and pictured without a person at the screen.

#include <GL/gl.h>
#include <png.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

inline void WriteScreenshot(const std::string &fileName, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> pixels(stride * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // GL's first row is the bottom one: a negative stride writes the rows from the last up.
  if (!png_image_write_to_file(&image, fileName.c_str(), 0, pixels.data(), -static_cast<png_int_32>(stride),
                               nullptr))
    throw std::runtime_error("Cannot write " + fileName + ": " + image.message);
}
