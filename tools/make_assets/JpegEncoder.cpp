/*
 * Compresses an RGB image in memory with libjpeg and returns the finished file as a byte vector.
 * The library is driven in a fixed order: error handler, compressor, destination, image
 * description, settings, then start, rows and finish. When a call fails, JumpOnError stores the
 * message and jumps back to the setjmp in EncodeProgressiveJpeg, which throws.
 */
#include "JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace {

// libjpeg reports failures through a callback that must not return; it jumps back to the
// encoder, which turns the library's message into an exception once the C frames are gone.
struct TJpegErrorManager {
  // Has to stay the first member, because JumpOnError casts libjpeg's pointer to it back to the
  // whole struct.
  jpeg_error_mgr Public;
  std::jmp_buf Return;
  char Message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr info) {
  auto *manager = reinterpret_cast<TJpegErrorManager *>(info->err);
  (*info->err->format_message)(info, manager->Message);
  std::longjmp(manager->Return, 1);
}

} // namespace

std::vector<std::uint8_t> EncodeProgressiveJpeg(const TRgbImage &image, int quality) {
  jpeg_compress_struct info{};
  TJpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.Public);
  errors.Public.error_exit = JumpOnError;

  unsigned char *buffer = nullptr;
  unsigned long size = 0;

  if (setjmp(errors.Return)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error(std::string("JPEG encoding failed: ") + errors.Message);
  }

  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.Width);
  info.image_height = JDIMENSION(image.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, set above, and would overwrite the quality and
  // progression chosen below.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_simple_progression(&info);

  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.At(0, int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);

  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}
