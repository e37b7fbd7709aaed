// PNG through libpng's simplified reading interface, which keeps libpng's error jumps inside
// libpng and answers failure with a message instead.

#include "PictureDecoders.h"

#include <algorithm>
#include <cstring>

#include <png.h>

namespace {

// Owns the libpng state so that it is freed on every way out of DecodePNG, exceptions included.
// Copies are barred because two would free the same state.
class TPngImage {
public:
  TPngImage() {
    // libpng expects a zeroed structure with the version filled in before reading begins.
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
  }
  ~TPngImage() { png_image_free(&image_); }
  TPngImage(const TPngImage &) = delete;
  TPngImage &operator=(const TPngImage &) = delete;
  png_image &Image() { return image_; }

private:
  png_image image_;
};

} // namespace

TDecodedPicture DecodePNG(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  TPngImage png;
  png_image &image = png.Image();
  // The message is read when fail is called, after libpng has written it. The steps after a failed
  // call rely on fail not returning.
  auto fail = [&]() { RaiseInvalidGraphic(sourceName, std::string("PNG: ") + image.message); };

  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    fail();
  // Clamping before the cast keeps a huge unsigned side from turning negative, while one past the
  // limit still shows as too large. The check must precede the allocation below.
  CheckPictureSize(static_cast<int>(std::min<png_uint_32>(image.width, MaxPictureSide + 1)),
                   static_cast<int>(std::min<png_uint_32>(image.height, MaxPictureSide + 1)), "PNG", sourceName);
  // Must be set before the size is computed: RGBA takes four bytes a pixel, so 2 by 3 pixels need
  // 24.
  image.format = PNG_FORMAT_RGBA;

  TDecodedPicture picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  picture.Rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
    fail();
  return picture;
}
