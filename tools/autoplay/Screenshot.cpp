#include "Screenshot.h"

#include <driftfield/Platform/Core/Exceptions.h>

#include <GL/gl.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace driftfield;

namespace {

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  // libpng must not return from here; leave through its own longjmp, then raise in C++ frames.
  auto *text = static_cast<std::string *>(png_get_error_ptr(png));
  *text = message ? message : "unknown libpng error";
  png_longjmp(png, 1);
}

// Returns an error text, empty on success. Kept free of C++ objects with destructors between
// setjmp and the libpng calls, so that the longjmp skips nothing.
std::string WritePng(std::FILE *file, int width, int height, const std::vector<png_bytep> &rows) {
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, nullptr);
  if (!png)
    return "cannot start libpng";
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return error.empty() ? "cannot start libpng" : error;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

} // namespace

void WriteScreenshot(const std::string &fileName, int width, int height) {
  if (width <= 0 || height <= 0)
    throw Exception("Cannot write " + fileName + ": the window has no pixels");
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // GL's first row is the bottom one; PNG's the top one.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = pixels.data() + stride * static_cast<std::size_t>(height - 1 - y);

  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(fileName.c_str(), "wb"), std::fclose);
  if (!file)
    throw Exception("Cannot create file " + fileName + ". " + std::strerror(errno));
  const std::string error = WritePng(file.get(), width, height, rows);
  if (!error.empty())
    throw Exception("Cannot write " + fileName + ": " + error);
  if (std::fclose(file.release()) != 0)
    throw Exception("Cannot write " + fileName + ". " + std::strerror(errno));
}
