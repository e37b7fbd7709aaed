/*
 * Builds small RGBA pictures and encodes them in memory as BMP, JPEG, PNG, TGA or SGI bytes. BMP,
 * TGA and SGI are laid out by hand with helpers that append little-endian or big-endian values,
 * while JPEG and PNG go through libjpeg and libpng. The encoders start from rows stored top first
 * and reorder rows and channels as the format wants them. TGA and SGI share one run-length
 * splitter, which leaves the packet bytes to a callback. PatchPNGChunk edits finished PNG bytes,
 * so it runs after EncodePNG.
 */
#include "PictureFixtures.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

TRgbaImage GreyImage(int width, int height, const std::function<std::uint8_t(int x, int y)> &grey) {
  TRgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t *p = image.Rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = p[1] = p[2] = grey(x, y);
      p[3] = 255;
    }
  return image;
}

// The channels climb at different rates, so swapped channels, rows or columns show up: pixel (2,
// 1) is (80, 60, 175). The casts wrap modulo 256, so red restarts at x = 7 (280 becomes 24) and
// green at y = 5 (300 becomes 44).
TRgbaImage ColourImage(int width, int height) {
  TRgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t *p = image.Rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 40);
      p[1] = static_cast<std::uint8_t>(y * 60);
      p[2] = static_cast<std::uint8_t>(200 - x * 10 - y * 5);
      p[3] = 255;
    }
  return image;
}

namespace {

// Low byte first, whatever the byte order of the host: 0x1234 becomes 34 12. Bits above the low 16
// are dropped.
void Put16(std::vector<std::uint8_t> &out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

} // namespace

std::vector<std::uint8_t> EncodeBMP(const TRgbaImage &image, int bitCount, bool topDown) {
  std::vector<std::uint32_t> palette;
  // Maps a colour to its palette index, in order of first appearance from the top left. Alpha is
  // left out of the key, so pixels that differ only in alpha share an entry.
  std::map<std::uint32_t, int> indexOf;
  auto colourAt = [&](int x, int y) {
    const std::uint8_t *p = image.Pixel(x, y);
    return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  if (bitCount <= 8) {
    // emplace inserts only a colour not yet seen, and the index it stores is the palette size
    // before the push, so map and palette stay in step.
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x)
        if (indexOf.emplace(colourAt(x, y), static_cast<int>(palette.size())).second)
          palette.push_back(colourAt(x, y));
    // An index must fit in bitCount bits: 2 colours at 1 bit, 16 at 4 bits, 256 at 8 bits.
    if (palette.size() > (1u << bitCount))
      throw std::runtime_error("too many colours for the BMP palette");
  }
  // Rows are padded to whole 32-bit words. Five pixels at 24 bits take 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes with one of padding.
  const std::uint32_t stride = (static_cast<std::uint32_t>(image.Width) * bitCount + 31) / 32 * 4;
  // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per palette
  // entry. With no palette, at 24 or 32 bits, that is 54.
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
  const std::uint32_t fileSize = offset + stride * static_cast<std::uint32_t>(image.Height);

  std::vector<std::uint8_t> out{'B', 'M'};
  Put32(out, fileSize);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.Width));
  // The cast keeps the two's complement bits of a negative height, so -4 is written as 0xFFFFFFFC.
  Put32(out, static_cast<std::uint32_t>(topDown ? -image.Height : image.Height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bitCount));
  Put32(out, 0);
  Put32(out, stride * static_cast<std::uint32_t>(image.Height));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, static_cast<std::uint32_t>(palette.size()));
  Put32(out, 0);
  for (std::uint32_t c : palette)
    Put32(out, c); // blue, green, red, 0 in file order
  for (int row = 0; row < image.Height; ++row) {
    const int y = topDown ? row : image.Height - 1 - row;
    // Starting from zeros matters: indices are ORed in below, and the padding and the fourth byte
    // of a 32-bit pixel are not written afterwards.
    std::vector<std::uint8_t> line(stride, 0);
    for (int x = 0; x < image.Width; ++x) {
      const std::uint8_t *p = image.Pixel(x, y);
      if (bitCount <= 8) {
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is shifted by 4
        // and x = 1 by 0; at 1 bit, x = 0 is shifted by 7.
        const int bit = x * bitCount;
        line[static_cast<std::size_t>(bit / 8)] |=
            static_cast<std::uint8_t>(indexOf[colourAt(x, y)] << (8 - bitCount - bit % 8));
      } else {
        const int n = bitCount / 8;
        std::uint8_t *q = line.data() + static_cast<std::size_t>(x) * n;
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<std::uint8_t> EncodeJPEG(const TRgbaImage &image, bool progressive, bool grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler must be in place before jpeg_create_compress, which can already report
  // errors through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // With a null buffer and size 0 libjpeg allocates the output itself and may replace it as it
  // grows. Both variables are final only after jpeg_finish_compress, and the buffer is ours to
  // free.
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.Width);
  info.image_height = static_cast<JDIMENSION>(image.Height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and progression then
  // adjust the defaults and would be overwritten if they came earlier.
  jpeg_set_defaults(&info);
  // Even at quality 100 JPEG is lossy, so decoded values can differ slightly from the picture.
  jpeg_set_quality(&info, 100, TRUE);
  if (progressive)
    jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Three bytes a pixel is enough for both cases; a grey row uses the first third.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(image.Width) * 3);
  // jpeg_write_scanlines advances next_scanline, which is both the loop counter and the row to
  // fetch. Grey input takes channel 0, red, and alpha is skipped in both cases.
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < image.Width; ++x)
      for (int c = 0; c < info.input_components; ++c)
        line[static_cast<std::size_t>(x * info.input_components + c)] = image.Pixel(x, y)[c];
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Copied out before the free, since the vector cannot take over a malloc buffer.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> EncodePNG(const TRgbaImage &image, bool grey) {
  // The simplified libpng API wants the structure zeroed and the version set before use.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width);
  png.height = static_cast<png_uint_32>(image.Height);
  png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels;
  if (grey)
    for (std::size_t i = 0; i < image.Rgba.size(); i += 4)
      pixels.push_back(image.Rgba[i]);
  else
    pixels = image.Rgba;
  // The first call has no output memory and only reports the size needed; the second encodes into
  // a buffer of that size. A row stride of 0 means tightly packed rows.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(png.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(png.message);
  // The second call stores the number of bytes really written, so the vector is cut to that.
  out.resize(size);
  return out;
}

// The new value goes in before the CRC is computed, so the CRC covers it. The offset has to lie
// inside a chunk, because the walk ends only when it finds that chunk.
void PatchPNGChunk(std::vector<std::uint8_t> &png, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    png[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  // Find the chunk that holds offset: chunks start after the 8-byte signature.
  std::size_t at = 8;
  for (;;) {
    const std::uint32_t length =
        static_cast<std::uint32_t>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, and the length counts
    // the data alone. IHDR starts at 8 with length 13, so it ends at 33.
    const std::size_t end = at + 12 + length;
    if (offset < end) {
      // The CRC covers type and data but not the length field. For a patched width at offset 16 it
      // runs over 17 bytes from offset 12 and is stored at offset 29.
      const uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
      for (int i = 0; i < 4; ++i)
        png[at + 8 + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
      return;
    }
    at = end;
  }
}

namespace {

void PutBig16(std::vector<std::uint8_t> &out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void PutBig32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  PutBig16(out, v >> 16);
  PutBig16(out, v & 0xFFFF);
}

// Runs of equal values as (count, value) packets, other values as literal packets of up to
// limit values each; packet(repeated, count, first) writes one.
template <class Value, class Packet>
void RunLengthPackets(const std::vector<Value> &values, std::size_t limit, Packet packet) {
  // With a large limit, 5 5 5 7 8 8 gives a run of 3, a literal of 1 and a run of 2. A run longer
  // than the limit is split: 300 equal values at limit 128 give 128, 128 and 44. Empty input
  // writes no packet.
  std::size_t i = 0;
  while (i < values.size()) {
    std::size_t run = 1;
    while (i + run < values.size() && run < limit && values[i + run] == values[i])
      ++run;
    if (run >= 2) {
      packet(true, run, i);
      i += run;
      continue;
    }
    // The literal stops before a value that equals its successor, so that pair starts a run in the
    // next round.
    std::size_t literal = 1;
    while (i + literal < values.size() && literal < limit &&
           !(i + literal + 1 < values.size() && values[i + literal + 1] == values[i + literal]))
      ++literal;
    packet(false, literal, i);
    i += literal;
  }
}

} // namespace

std::vector<std::uint8_t> EncodeTGA(const TRgbaImage &image, const TTgaLayout &layout) {
  std::vector<std::uint32_t> palette;
  std::map<std::uint32_t, int> indexOf;
  // Pixels in storage order, each as the bytes the file holds for it.
  std::vector<std::vector<std::uint8_t>> stored;
  for (int row = 0; row < image.Height; ++row)
    for (int column = 0; column < image.Width; ++column) {
      // Maps the storage position back to the picture: stored right to left at width 4, column 0
      // reads x = 3.
      const int x = layout.RightToLeft ? image.Width - 1 - column : column;
      const int y = layout.TopDown ? row : image.Height - 1 - row;
      const std::uint8_t *p = image.Pixel(x, y);
      std::vector<std::uint8_t> bytes;
      switch (layout.Bits) {
      case 8:
        if (layout.Mapped) {
          const std::uint32_t colour = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
          if (indexOf.emplace(colour, static_cast<int>(palette.size())).second)
            palette.push_back(colour);
          bytes = {static_cast<std::uint8_t>(indexOf[colour])};
        } else {
          bytes = {p[0]};
        }
        break;
      case 16: {
        // Each channel keeps its top 5 bits, with red highest, and alpha becomes one bit set from
        // 128 up. Opaque red gives 0x8000 | 31 << 10 = 0xFC00, stored as 00 FC.
        const unsigned v = (p[3] >= 128 ? 0x8000u : 0u) | (p[0] >> 3u) << 10 | (p[1] >> 3u) << 5 | p[2] >> 3u;
        bytes = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        break;
      }
      case 24:
        bytes = {p[2], p[1], p[0]};
        break;
      default:
        bytes = {p[2], p[1], p[0], p[3]};
      }
      stored.push_back(bytes);
    }
  // Indices were cut to one byte while collecting, so more than 256 colours would wrap; the throw
  // comes before output is built.
  if (palette.size() > 256)
    throw std::invalid_argument("EncodeTGA: more than 256 colours for a colour map");

  std::vector<std::uint8_t> out;
  // 1 is mapped, 2 true colour and 3 grey; run-length coding adds 8, so a packed grey picture is
  // type 11.
  const std::uint8_t type = (layout.Mapped ? 1 : layout.Bits == 8 ? 3 : 2) + (layout.RunLength ? 8 : 0);
  out.push_back(0);                               // no id
  out.push_back(layout.Mapped ? 1 : 0);           // colour map type
  out.push_back(type);
  Put16(out, 0);                                  // first colour map entry
  Put16(out, static_cast<std::uint32_t>(palette.size()));
  out.push_back(layout.Mapped ? 24 : 0);          // colour map entry size
  Put16(out, 0);                                  // x and y origin
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(image.Width));
  Put16(out, static_cast<std::uint32_t>(image.Height));
  out.push_back(static_cast<std::uint8_t>(layout.Bits));
  const int alphaBits = layout.Bits == 32 ? 8 : layout.Bits == 16 ? 1 : 0;
  // The low bits count the alpha bits and two flags give the storage order: 32 bits stored top
  // down gives 8 | 0x20 = 0x28.
  out.push_back(static_cast<std::uint8_t>(alphaBits | (layout.RightToLeft ? 0x10 : 0) | (layout.TopDown ? 0x20 : 0)));
  for (std::uint32_t colour : palette)
    out.insert(out.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                           static_cast<std::uint8_t>(colour >> 16)});
  if (!layout.RunLength) {
    for (const auto &bytes : stored)
      out.insert(out.end(), bytes.begin(), bytes.end());
  } else {
    // The header keeps count - 1 in 7 bits, hence the limit of 128; the high bit marks a run. A
    // run of 3 is 0x82 and one pixel, a literal of 5 is 0x04 and five pixels. Runs compare whole
    // pixels, not bytes.
    RunLengthPackets(stored, 128, [&](bool repeated, std::size_t count, std::size_t first) {
      out.push_back(static_cast<std::uint8_t>((repeated ? 0x80 : 0) | (count - 1)));
      for (std::size_t i = 0; i < (repeated ? 1 : count); ++i)
        out.insert(out.end(), stored[first + i].begin(), stored[first + i].end());
    });
  }
  if (layout.Footer) {
    Put32(out, 0); // no extension area
    Put32(out, 0); // no developer directory
    // sizeof counts the closing zero, which belongs to the signature: 18 bytes, and 26 for the
    // footer with both offsets.
    const char signature[] = "TRUEVISION-XFILE.";
    out.insert(out.end(), signature, signature + sizeof signature);
  }
  return out;
}

std::vector<std::uint8_t> EncodeSGI(const TRgbaImage &image, int channels, bool runLength, int valueBytes) {
  std::vector<std::uint8_t> out;
  PutBig16(out, 474);
  out.push_back(runLength ? 1 : 0);
  out.push_back(static_cast<std::uint8_t>(valueBytes));
  PutBig16(out, channels == 1 ? 2 : 3);
  PutBig16(out, static_cast<std::uint32_t>(image.Width));
  PutBig16(out, static_cast<std::uint32_t>(image.Height));
  PutBig16(out, static_cast<std::uint32_t>(channels));
  PutBig32(out, 0);
  PutBig32(out, valueBytes == 2 ? 65535 : 255);
  // Twenty bytes are written so far; the fixed header is 512.
  out.resize(512, 0); // the rest of the header: name and colour map kind 0

  // Rows from the bottom of the picture up, channel after channel.
  auto row = [&](int channel, int fileRow) {
    std::vector<std::uint32_t> values;
    const int y = image.Height - 1 - fileRow;
    for (int x = 0; x < image.Width; ++x) {
      const std::uint8_t v = image.Pixel(x, y)[channel];
      // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
      // 0x8080.
      values.push_back(valueBytes == 2 ? v * 257u : v);
    }
    return values;
  };
  auto put = [&](std::vector<std::uint8_t> &to, std::uint32_t v) {
    if (valueBytes == 2)
      PutBig16(to, v);
    else
      to.push_back(static_cast<std::uint8_t>(v));
  };
  if (!runLength) {
    for (int channel = 0; channel < channels; ++channel)
      for (int fileRow = 0; fileRow < image.Height; ++fileRow)
        for (std::uint32_t v : row(channel, fileRow))
          put(out, v);
    return out;
  }
  const std::size_t rows = static_cast<std::size_t>(image.Height) * static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> starts, lengths;
  // Two tables of 4-byte entries, one entry per row and channel, stand between header and data.
  // Height 4 with 3 channels has 12 rows, so data starts at 512 + 96 = 608.
  const std::size_t dataStart = 512 + rows * 8;
  for (int channel = 0; channel < channels; ++channel)
    for (int fileRow = 0; fileRow < image.Height; ++fileRow) {
      const std::vector<std::uint32_t> values = row(channel, fileRow);
      const std::size_t begin = data.size();
      RunLengthPackets(values, 127, [&](bool repeated, std::size_t count, std::size_t first) {
        // The high bit marks a literal here, the reverse of TGA, and the count is stored as it is:
        // a run of 5 is 0x05, a literal of 3 is 0x83. The count is as wide as a value, so it goes
        // through put.
        put(data, static_cast<std::uint32_t>((repeated ? 0 : 0x80) | count));
        for (std::size_t i = 0; i < (repeated ? 1 : count); ++i)
          put(data, values[first + i]);
      });
      // A zero count ends the row, which is why packets stop at 127 and are never empty. The row's
      // length includes this terminator.
      put(data, 0);
      starts.push_back(static_cast<std::uint32_t>(dataStart + begin));
      lengths.push_back(static_cast<std::uint32_t>(data.size() - begin));
    }
  // The table of starts is complete before the table of lengths begins; both are in bytes, and
  // starts count from the beginning of the file.
  for (std::uint32_t s : starts)
    PutBig32(out, s);
  for (std::uint32_t l : lengths)
    PutBig32(out, l);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
