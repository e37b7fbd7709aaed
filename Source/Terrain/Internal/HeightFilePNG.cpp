// Grey PNG height maps through libpng's row interface, with no transformation of the samples:
// a height is a number, not a light level, so no gamma or colour handling may touch it.

#include "HeightFileReaders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace driftfield {

namespace {

// Decodes a grey PNG completely while it is constructed and then serves blocks from memory. libpng
// pulls its input through ReadData, and its failures come back through Error to the setjmp in
// Decode, which frees libpng's structures before raising the file's error. Later reads touch only
// samples_, which no longer changes, so they need no lock.
class TPngHeightFile : public THeightFileBase {
public:
  explicit TPngHeightFile(std::unique_ptr<THeightBytes> bytes)
      : THeightFileBase(THeightFileFormat::hffPNG, bytes->Name()) {
    Decode(*bytes);
  }

protected:
  // Nothing here produces NaN, as no grey level marks a void. A float holds every value up to
  // 65535 exactly.
  void ReadSamples(int x, int y, int w, int h, float *out) const override {
    for (int j = 0; j < h; ++j) {
      // The stride is the map's width, while out is packed w to a row: in a map 100 wide, block
      // (5, 2) starts at sample 205.
      const std::uint16_t *row =
          samples_.data() + static_cast<std::size_t>(y + j) * static_cast<std::size_t>(width_) + x;
      float *target = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      for (int i = 0; i < w; ++i)
        target[i] = static_cast<float>(row[i]);
    }
  }

private:
  struct TReadState {
    const THeightBytes *Bytes;
    std::uint64_t Position;
    char Message[200];
  };

  static void ReadData(png_structp png, png_bytep data, png_size_t length) {
    auto *state = static_cast<TReadState *>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids a sum that could wrap: at position 90 of 100, a length
    // of 20 exceeds the remaining 10. The first test keeps the subtraction from going below zero.
    if (state->Position > state->Bytes->Size() || length > state->Bytes->Size() - state->Position)
      png_error(png, "truncated");
    try {
      state->Bytes->ReadAt(state->Position, data, length);
    } catch (...) {
      png_error(png, "read failed");
    }
    state->Position += length;
  }

  static void Error(png_structp png, png_const_charp message) {
    auto *state = static_cast<TReadState *>(png_get_error_ptr(png));
    // Copied because Decode uses the text after destroying the png structure; longer messages are
    // cut to fit.
    std::snprintf(state->Message, sizeof state->Message, "%s", message);
    // libpng requires that an error handler never return.
    png_longjmp(png, 1);
  }

  static void Warning(png_structp, png_const_charp) {}

  // All that lives across the jumps is made before setjmp and holds no resources of its own
  // besides what the cleanup below frees.
  void Decode(const THeightBytes &bytes) {
    TReadState state{&bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, Error, Warning);
    if (!png)
      Fail("libpng could not start");
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> pixels;
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      Fail(std::string("PNG: ") + state.Message);
    }
    // Checked only now because png_error needs the jump target set above.
    if (!info)
      png_error(png, "out of memory");
    png_set_user_limits(png, static_cast<png_uint_32>(MaxSide), static_cast<png_uint_32>(MaxSide));
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, &state, ReadData);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
    if (colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_GRAY_ALPHA)
      png_error(png, "a height map is a grey picture; this one has colours (save it as grey)");
    if (depth != 8 && depth != 16)
      png_error(png, "grey levels of fewer than 8 bits are not heights (save it with 8 or 16 bits)");
    // Multiplied in 64 bits, since two sides of up to 2^20 overflow 32. The limit is on the
    // product, not the sides: 8193 x 2049 is refused though one side is short.
    if (static_cast<std::int64_t>(width) * height > MaxWholeSamples) {
      std::snprintf(state.Message, sizeof state.Message,
                    "%u x %u is past the %lld samples a PNG height map may have (it is decoded "
                    "whole): convert it to r16, or to a TIFF in strips or tiles",
                    static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<long long>(MaxWholeSamples));
      png_destroy_read_struct(&png, &info, nullptr);
      Fail(std::string("PNG: ") + state.Message);
    }
    if (colour == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    // Makes the row size reflect the stripped alpha: 1000 pixels of 16-bit grey with alpha shrink
    // from 4000 bytes to 2000.
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    // pixels must not be resized after this, or these pointers would dangle.
    for (png_uint_32 y = 0; y < height; ++y)
      rows[y] = pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    // A file cut after its last row must not pass as whole.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    SetShape(static_cast<int>(width), static_cast<int>(height),
             depth == 16 ? THeightSampleType::hstUInt16 : THeightSampleType::hstUInt8);
    samples_.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t *p = rows[y] + (depth == 16 ? 2 * x : x);
        // PNG stores 16-bit samples high byte first: bytes 1, 2 give 258. An 8-bit level keeps its
        // value, so 255 is not stretched to 65535.
        samples_[y * width + x] = depth == 16 ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : p[0];
      }
  }

  std::vector<std::uint16_t> samples_;
};

} // namespace

std::unique_ptr<THeightFile> OpenPngHeightFile(std::unique_ptr<THeightBytes> bytes) {
  return std::make_unique<TPngHeightFile>(std::move(bytes));
}

} // namespace driftfield
