/*
 * Gives drawing tests a current GL context from a shown form, reads back what they drew and stores
 * it as a PNG. ReadFramePixels works on whichever context is current, so one must exist, and it
 * must run before a buffer swap, which leaves the back buffer undefined.
 */
#include "GLTestContext.h"

#include <driftfield/Platform/Core/Exceptions.h>

#include <GL/gl.h>
#include <png.h>

#include <cstdio>

using namespace driftfield;

TGLTestContext::TGLTestContext(int width, int height) : form_(std::make_unique<TForm>(nullptr)) {
  form_->SetCaption("test");
  form_->SetWidth(width);
  form_->SetHeight(height);
  form_->Show();
  form_->MakeCurrent();
}

TFramePixels ReadFramePixels() {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  TFramePixels pixels;
  pixels.Width = viewport[2];
  pixels.Height = viewport[3];
  std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(pixels.Width) * pixels.Height * 4);
  // Packs rows without padding whatever was set before: an alignment of 8 would stretch a 5-pixel
  // row from 20 to 24 bytes and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(viewport[0], viewport[1], pixels.Width, pixels.Height, GL_RGBA, GL_UNSIGNED_BYTE,
               bottomUp.data());
  const std::size_t rowBytes = static_cast<std::size_t>(pixels.Width) * 4;
  pixels.Rgba.resize(bottomUp.size());
  // GL returns the bottom row first, so in a 64-row frame row 0 is copied from row 63.
  for (int y = 0; y < pixels.Height; ++y)
    std::copy_n(bottomUp.data() + static_cast<std::size_t>(pixels.Height - 1 - y) * rowBytes, rowBytes,
                pixels.Rgba.data() + static_cast<std::size_t>(y) * rowBytes);
  return pixels;
}

void WritePNG(const std::string &fileName, const TFramePixels &pixels) {
  std::FILE *file = std::fopen(fileName.c_str(), "wb");
  if (!file)
    throw Exception("Cannot create file " + fileName);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng jumps back here when a later call fails, so both structs and the file are released
  // before the throw.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw Exception("Cannot write the PNG file " + fileName);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.Width), static_cast<png_uint_32>(pixels.Height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pixels.Height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.Pixel(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}
