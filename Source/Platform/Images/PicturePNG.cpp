// PNG through libpng's simplified reading interface, which keeps libpng's error jumps inside
// libpng and answers failure with a message instead.

#include "Internal/PictureDecoders.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <png.h>

namespace driftfield {

namespace {

class TPngImage {
public:
  TPngImage() {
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

bool EndsWithEndChunk(const std::vector<std::uint8_t> &bytes) {
  static const std::uint8_t endChunk[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return std::search(bytes.begin(), bytes.end(), std::begin(endChunk), std::end(endChunk)) != bytes.end();
}

} // namespace

TDecodedPicture DecodePNG(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  TPngImage png;
  png_image &image = png.Image();
  auto fail = [&]() { RaiseInvalidGraphic(sourceName, std::string("PNG: ") + image.message); };

  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    fail();
  // The reader stops after the last pixel; a file cut anywhere after that must not pass as whole.
  if (!EndsWithEndChunk(bytes))
    RaiseInvalidGraphic(sourceName, "PNG: truncated (no IEND chunk)");
  CheckPictureSize(image.width, image.height, "PNG", sourceName);
  image.format = PNG_FORMAT_RGBA;

  TDecodedPicture picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  picture.Rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
    fail();
  return picture;
}

} // namespace driftfield
