#include <driftfield/Platform/App/Screenshot.h>

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/Core/Exceptions.h>

#include <GL/gl.h>
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace driftfield {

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

// The rectangle x, y (from the bottom left), width x height of the current context's back
// buffer, to fileName.
void WriteBackBuffer(const std::string &fileName, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0)
    throw Exception("Cannot write " + fileName + ": the picture has no pixels");
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // GL's first row is the bottom one; PNG's the top one.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    rows[static_cast<std::size_t>(row)] = pixels.data() + stride * static_cast<std::size_t>(height - 1 - row);

  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(fileName.c_str(), "wb"), std::fclose);
  if (!file)
    throw EFCreateError("Cannot create file " + fileName + ". " + std::strerror(errno));
  const std::string error = WritePng(file.get(), width, height, rows);
  if (!error.empty())
    throw EWriteError("Cannot write " + fileName + ": " + error);
  if (std::fclose(file.release()) != 0)
    throw EWriteError("Cannot write " + fileName + ". " + std::strerror(errno));
}

void RequireWindow(const TForm *form, const std::string &fileName) {
  if (!form || !form->Showing())
    throw EInvalidOperation("Cannot take a screenshot for " + fileName +
                            ": the form has no window yet (call Show first)");
  form->MakeCurrent();
}

} // namespace

void SaveScreenshot(const TForm &form, const std::string &fileName) {
  RequireWindow(&form, fileName);
  int width, height;
  form.FramebufferSize(width, height);
  WriteBackBuffer(fileName, 0, 0, width, height);
}

void SaveScreenshot(const TControl &control, const std::string &fileName) {
  RequireWindow(control.Form(), fileName);
  TFramebufferRect rect;
  if (!control.FramebufferRect(rect))
    throw Exception("Cannot write " + fileName + ": the control shows no pixels");
  WriteBackBuffer(fileName, rect.X, rect.Y, rect.Width, rect.Height);
}

} // namespace driftfield
