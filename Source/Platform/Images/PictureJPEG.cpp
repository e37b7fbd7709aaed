// JPEG through libjpeg: baseline and progressive, grey, colour and CMYK.
//
// libjpeg reports errors through a callback that must not return. We leave it with longjmp,
// so every libjpeg call is made from a small function whose frame holds nothing with a
// destructor: the jump lands there and only plain data is skipped. Our own allocations
// happen between those calls, where no jump can reach them.

#include "Internal/PictureDecoders.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

namespace driftfield {

namespace {

struct TJpegError {
  jpeg_error_mgr Manager; // first, so that a libjpeg pointer to it is a pointer to us
  std::jmp_buf Escape;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void LeaveWithError(j_common_ptr info) {
  auto *error = reinterpret_cast<TJpegError *>(info->err);
  error->Manager.format_message(info, error->Message);
  std::longjmp(error->Escape, 1);
}

// Warnings about damaged data would otherwise let a truncated or corrupt file pass as a
// picture padded with grey; those are errors for us. Harmless ones stay quiet.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0)
    return;
  switch (info->err->msg_code) {
  case JWRN_ARITH_BAD_CODE:
  case JWRN_BOGUS_PROGRESSION:
  case JWRN_HIT_MARKER:
  case JWRN_HUFF_BAD_CODE:
  case JWRN_JPEG_EOF:
  case JWRN_MUST_RESYNC:
  case JWRN_NOT_SEQUENTIAL:
    LeaveWithError(info);
  default:
    break;
  }
}

struct TJpegReader {
  jpeg_decompress_struct Info;
  TJpegError Error;
  bool Created = false;
};

bool ReadHeader(TJpegReader &reader, const std::uint8_t *data, std::size_t size) {
  jpeg_decompress_struct &info = reader.Info;
  if (setjmp(reader.Error.Escape))
    return false;
  jpeg_create_decompress(&info);
  reader.Created = true;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  return true;
}

bool StartDecompress(TJpegReader &reader) {
  jpeg_decompress_struct &info = reader.Info;
  if (setjmp(reader.Error.Escape))
    return false;
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  return true;
}

// Reads the scanlines one at a time into row, handing each to take with its number.
template <typename TTake> bool ReadScanlines(TJpegReader &reader, std::uint8_t *row, const TTake &take) {
  jpeg_decompress_struct &info = reader.Info;
  if (setjmp(reader.Error.Escape))
    return false;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    JSAMPROW rows = row;
    if (jpeg_read_scanlines(&info, &rows, 1) == 1)
      take(y);
  }
  jpeg_finish_decompress(&info);
  return true;
}

class TJpegReaderGuard {
public:
  explicit TJpegReaderGuard(TJpegReader &reader) : reader_(reader) {}
  ~TJpegReaderGuard() {
    if (reader_.Created)
      jpeg_destroy_decompress(&reader_.Info);
  }
  TJpegReaderGuard(const TJpegReaderGuard &) = delete;
  TJpegReaderGuard &operator=(const TJpegReaderGuard &) = delete;

private:
  TJpegReader &reader_;
};

} // namespace

TDecodedPicture DecodeJPEG(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  TJpegReader reader;
  reader.Info.err = jpeg_std_error(&reader.Error.Manager);
  reader.Error.Manager.error_exit = LeaveWithError;
  reader.Error.Manager.emit_message = OnMessage;
  reader.Error.Message[0] = '\0';
  TJpegReaderGuard guard(reader);
  auto fail = [&]() { RaiseInvalidGraphic(sourceName, std::string("JPEG: ") + reader.Error.Message); };

  if (!ReadHeader(reader, bytes.data(), bytes.size()))
    fail();
  jpeg_decompress_struct &info = reader.Info;
  // Checked before libjpeg sizes its own buffers from the header.
  CheckPictureSize(info.image_width, info.image_height, "JPEG", sourceName);
  if (!StartDecompress(reader))
    fail();

  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  const int components = info.output_components;
  if (components != 3 && components != 4)
    RaiseInvalidGraphic(sourceName, "JPEG: unsupported colour layout");
  // A row at a time, straight into the picture: a copy of the whole would only cost memory.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
  TDecodedPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const bool invertedCmyk = components == 4 && info.saw_Adobe_marker;
  const auto take = [&](JDIMENSION line) {
    std::uint8_t *d =
        picture.Rgba.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(width) * 4;
    for (const std::uint8_t *s = row.data(), *end = s + row.size(); s != end; s += components, d += 4) {
      if (components == 3) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      } else {
        // Adobe writes CMYK inverted, so each stored value is already 255 minus the ink.
        int c = s[0], m = s[1], y = s[2], k = s[3];
        if (!invertedCmyk)
          c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        d[0] = static_cast<std::uint8_t>(c * k / 255);
        d[1] = static_cast<std::uint8_t>(m * k / 255);
        d[2] = static_cast<std::uint8_t>(y * k / 255);
      }
      d[3] = 255;
    }
  };
  if (!ReadScanlines(reader, row.data(), take))
    fail();
  return picture;
}

} // namespace driftfield
