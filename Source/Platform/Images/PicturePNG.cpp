// PNG through libpng's simplified reading interface, which keeps libpng's error jumps inside
// libpng and answers failure with a message instead. Files of 16 bits a sample are read
// through the row interface instead: the simplified one takes their samples for linear light
// and encodes them for the screen, which bends grey levels meant as heights (mid-grey 32768
// would come out as 187); here every sample keeps its high byte (32768 gives 128).

#include "Internal/PictureDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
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

struct TSixteenBitRead {
  const std::vector<std::uint8_t> *Bytes;
  std::size_t Position;
  char Message[200];
};

void ReadSixteenBitData(png_structp png, png_bytep data, png_size_t length) {
  auto *state = static_cast<TSixteenBitRead *>(png_get_io_ptr(png));
  if (length > state->Bytes->size() - state->Position)
    png_error(png, "truncated");
  std::memcpy(data, state->Bytes->data() + state->Position, length);
  state->Position += length;
}

void SixteenBitError(png_structp png, png_const_charp message) {
  auto *state = static_cast<TSixteenBitRead *>(png_get_error_ptr(png));
  std::snprintf(state->Message, sizeof state->Message, "%s", message);
  png_longjmp(png, 1);
}

void SixteenBitWarning(png_structp, png_const_charp) {}

// The picture's size was checked from its header before; nothing here lives across a jump but
// what the cleanup frees.
void DecodeSixteenBitPNG(const std::vector<std::uint8_t> &bytes, const std::string &sourceName,
                         TDecodedPicture &picture) {
  TSixteenBitRead state{&bytes, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, SixteenBitError, SixteenBitWarning);
  if (!png)
    RaiseInvalidGraphic(sourceName, "PNG: libpng could not start");
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    RaiseInvalidGraphic(sourceName, std::string("PNG: ") + state.Message);
  }
  if (!info)
    png_error(png, "out of memory");
  png_set_read_fn(png, &state, ReadSixteenBitData);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(picture.Width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(picture.Height) ||
      png_get_rowbytes(png, info) != static_cast<std::size_t>(picture.Width) * 4)
    png_error(png, "unexpected layout");
  picture.Rgba.resize(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 4);
  rows.resize(static_cast<std::size_t>(picture.Height));
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = picture.Rgba.data() + y * static_cast<std::size_t>(picture.Width) * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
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
  TDecodedPicture picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  if ((image.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
    DecodeSixteenBitPNG(bytes, sourceName, picture);
    return picture;
  }
  image.format = PNG_FORMAT_RGBA;
  picture.Rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
    fail();
  return picture;
}

} // namespace driftfield
