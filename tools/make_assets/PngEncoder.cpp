/*
 * Encodes an RGB picture as a PNG held in memory: libpng hands each piece of its output to a write
 * callback, which appends it to the vector that EncodePng returns, and a libpng error becomes a
 * std::runtime_error.
 */
#include "PngEncoder.h"

#include <stdexcept>
#include <string>

#include <png.h>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

} // namespace

std::vector<std::uint8_t> EncodePng(const TRgbImage &image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("PNG encoding failed: out of memory");
  }

  std::vector<std::uint8_t> out;
  // libpng reports an error by jumping back to this point, so it has to be set before the first
  // call below that can fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(image.Width), png_uint_32(image.Height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.Height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.At(0, y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}
