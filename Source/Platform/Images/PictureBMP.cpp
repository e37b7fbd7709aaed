// BMP files: paletted (1, 4 and 8 bits), 16, 24 and 32 bits, uncompressed or with
// bit-field masks, stored bottom-up (positive height) or top-down (negative height).

#include "Internal/PictureDecoders.h"

#include <bit>
#include <cstdint>

namespace driftfield {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;

std::uint16_t U16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since p[3] << 24 on a promoted int could run into the
// sign bit.
std::uint32_t U32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct TRgba {
  std::uint8_t R = 0, G = 0, B = 0, A = 255;
};

// One channel described by a bit mask, scaled to 8 bits.
class TChannel {
public:
  TChannel() = default;
  // A zero mask is handled apart: countr_zero would give 32, and shifting a 32-bit value by 32 is
  // undefined. For the mask 0x7C00, shift_ is 10 and max_ is 31.
  explicit TChannel(std::uint32_t mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0),
        max_(mask ? (mask >> std::countr_zero(mask)) : 0) {}
  bool Present() const { return mask_ != 0; }
  std::uint8_t From(std::uint32_t pixel) const {
    if (!max_)
      return 0;
    // v cannot exceed max_, so the scaled result fits a byte. It is 64-bit because a wide mask's
    // value times 255 would overflow 32 bits. With max_ 31, v 31 gives 255 and v 16 gives 131, the
    // fraction being dropped.
    std::uint64_t v = (pixel & mask_) >> shift_;
    return static_cast<std::uint8_t>(v * 255 / max_);
  }

private:
  std::uint32_t mask_ = 0;
  int shift_ = 0;
  std::uint64_t max_ = 0;
};

// ReadHeader and ReadMasks fill this in, and the later steps only read it. Masks stay zero for
// paletted and 24-bit pictures, which do not use them.
struct TBmpLayout {
  int Width = 0, Height = 0;
  bool TopDown = false;
  int BitCount = 0;
  std::uint32_t Compression = BI_RGB;
  std::uint32_t ColorsUsed = 0;
  bool CoreHeader = false;
  std::uint32_t HeaderSize = 0;
  std::uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
};

// Keeps references to the caller's bytes and name, so it must not outlive them; DecodeBMP uses it
// as a temporary within one expression. The steps of Decode depend on their order: the palette
// needs the layout, and the pixels need both.
class TBmpDecoder {
public:
  TBmpDecoder(const std::vector<std::uint8_t> &bytes, const std::string &sourceName)
      : bytes_(bytes), source_(sourceName) {}

  TDecodedPicture Decode() {
    // Covers the file header and the four bytes of the header size, which ReadHeader reads before
    // it can check the rest.
    Require(FileHeaderSize + 4, "truncated BMP header");
    ReadHeader();
    std::size_t paletteEnd = ReadPalette();
    TDecodedPicture picture;
    picture.Width = layout_.Width;
    picture.Height = layout_.Height;
    ReadPixels(paletteEnd, picture);
    return picture;
  }

private:
  void Fail(const std::string &cause) const { RaiseInvalidGraphic(source_, cause); }
  // end is the offset just past the last byte needed. It is 64-bit so that sums built from file
  // fields do not wrap before the comparison.
  void Require(std::uint64_t end, const char *cause) const {
    if (end > bytes_.size())
      Fail(cause);
  }

  void ReadHeader() {
    const std::uint8_t *p = bytes_.data();
    layout_.HeaderSize = U32(p + FileHeaderSize);
    if (layout_.HeaderSize != CoreHeaderSize && layout_.HeaderSize < InfoHeaderSize)
      Fail("unsupported BMP header size " + std::to_string(layout_.HeaderSize));
    Require(FileHeaderSize + static_cast<std::uint64_t>(layout_.HeaderSize), "truncated BMP header");
    const std::uint8_t *h = p + FileHeaderSize;
    std::int64_t height;
    if (layout_.HeaderSize == CoreHeaderSize) {
      layout_.CoreHeader = true;
      layout_.Width = U16(h + 4);
      height = U16(h + 6);
      layout_.BitCount = U16(h + 10);
    } else {
      layout_.Width = static_cast<std::int32_t>(U32(h + 4));
      height = static_cast<std::int32_t>(U32(h + 8));
      layout_.BitCount = U16(h + 14);
      layout_.Compression = U32(h + 16);
      layout_.ColorsUsed = U32(h + 32);
    }
    layout_.TopDown = height < 0;
    // height is 64-bit because negating the lowest 32-bit value would overflow an int.
    height = height < 0 ? -height : height;
    // A negative width is refused here; only the height's sign carries a meaning.
    CheckPictureSize(layout_.Width, height, "BMP", source_);
    layout_.Height = static_cast<int>(height);

    switch (layout_.BitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (layout_.Compression != BI_RGB)
        Fail("unsupported BMP compression " + std::to_string(layout_.Compression) + " for " +
             std::to_string(layout_.BitCount) + " bits per pixel");
      break;
    case 16:
    case 32:
      if (layout_.Compression != BI_RGB && layout_.Compression != BI_BITFIELDS)
        Fail("unsupported BMP compression " + std::to_string(layout_.Compression));
      break;
    default:
      Fail("unsupported BMP bit count " + std::to_string(layout_.BitCount));
    }
    ReadMasks();
  }

  void ReadMasks() {
    std::uint32_t *m = layout_.Masks;
    if (layout_.Compression == BI_BITFIELDS) {
      // The masks follow a plain info header, or sit inside a larger one.
      std::uint64_t at = FileHeaderSize + InfoHeaderSize;
      Require(at + 12, "truncated BMP bit masks");
      for (int i = 0; i < 3; ++i)
        m[i] = U32(bytes_.data() + at + 4 * i);
      // The alpha mask exists only when the header has at least 56 bytes. It ends at 14 + 56 = 70,
      // so the header check in ReadHeader already covers this read.
      if (layout_.HeaderSize >= InfoHeaderSize + 16)
        m[3] = U32(bytes_.data() + at + 12);
    } else if (layout_.BitCount == 16) {
      m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
    } else if (layout_.BitCount == 32) {
      // The fourth byte of an uncompressed 32-bit pixel is reserved, not alpha.
      m[0] = 0x00FF0000, m[1] = 0x0000FF00, m[2] = 0x000000FF;
    }
  }

  std::size_t ReadPalette() {
    std::uint64_t at = FileHeaderSize + layout_.HeaderSize;
    // With a 40-byte header the three masks lie behind it, so the pixels can start at 14 + 40 + 12
    // = 66 at the earliest. A larger header already contains them.
    if (layout_.Compression == BI_BITFIELDS && layout_.HeaderSize == InfoHeaderSize)
      at += 12;
    if (layout_.BitCount > 8)
      return static_cast<std::size_t>(at);
    // The table gets an entry for each value that BitCount bits can hold, even when the file
    // stores fewer, so ReadPixels can index it without a check.
    std::uint32_t capacity = 1u << layout_.BitCount;
    std::uint32_t count = layout_.ColorsUsed ? layout_.ColorsUsed : capacity;
    if (count > capacity)
      Fail("BMP palette of " + std::to_string(count) + " colours for " + std::to_string(layout_.BitCount) +
           " bits per pixel");
    std::uint32_t entrySize = layout_.CoreHeader ? 3 : 4;
    Require(at + static_cast<std::uint64_t>(count) * entrySize, "truncated BMP palette");
    // Indices past the stored colours read as black, as the spare entries of a short palette.
    palette_.assign(capacity, TRgba{0, 0, 0, 255});
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t *e = bytes_.data() + at + i * entrySize;
      palette_[i] = TRgba{e[2], e[1], e[0], 255};
    }
    return static_cast<std::size_t>(at + static_cast<std::uint64_t>(count) * entrySize);
  }

  void ReadPixels(std::size_t paletteEnd, TDecodedPicture &picture) {
    // The file header's own pixel offset is used when it is set; zero means that the pixels follow
    // the palette or masks directly.
    std::uint64_t offset = U32(bytes_.data() + 10);
    if (offset == 0)
      offset = paletteEnd;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(layout_.Width) * layout_.BitCount;
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, stored in 16 bytes.
    // Two such rows need 16 + 15 = 31 bytes from offset on.
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    // The last row may come without its padding.
    Require(offset + stride * static_cast<std::uint64_t>(layout_.Height - 1) + (rowBits + 7) / 8,
            "truncated BMP pixel data");

    // Allocated only after the length check, so a short file that claims a large picture fails
    // first.
    picture.Rgba.resize(static_cast<std::size_t>(layout_.Width) * static_cast<std::size_t>(layout_.Height) *
                        4);
    TChannel red(layout_.Masks[0]), green(layout_.Masks[1]), blue(layout_.Masks[2]), alpha(layout_.Masks[3]);
    for (int row = 0; row < layout_.Height; ++row) {
      const std::uint8_t *src = bytes_.data() + offset + stride * static_cast<std::uint64_t>(row);
      // In a bottom-up file of 10 rows, stored row 0 becomes row 9 of the picture.
      int y = layout_.TopDown ? row : layout_.Height - 1 - row;
      std::uint8_t *dst = picture.Rgba.data() + static_cast<std::size_t>(y) * layout_.Width * 4;
      for (int x = 0; x < layout_.Width; ++x, dst += 4) {
        TRgba c;
        switch (layout_.BitCount) {
        case 1:
        case 4:
        case 8: {
          int bitPos = x * layout_.BitCount;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 gives shift 4 and x = 1
          // gives shift 0; at 8 bits the shift is always 0.
          int shift = 8 - layout_.BitCount - bitPos % 8;
          int index = (src[bitPos / 8] >> shift) & ((1 << layout_.BitCount) - 1);
          c = palette_[static_cast<std::size_t>(index)];
          break;
        }
        case 24:
          // The file stores blue first, then green and red.
          c = TRgba{src[3 * x + 2], src[3 * x + 1], src[3 * x], 255};
          break;
        default: {
          std::uint32_t px = layout_.BitCount == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
          // Without an alpha mask the pixel is opaque.
          c = TRgba{red.From(px), green.From(px), blue.From(px),
                    alpha.Present() ? alpha.From(px) : std::uint8_t(255)};
        }
        }
        dst[0] = c.R, dst[1] = c.G, dst[2] = c.B, dst[3] = c.A;
      }
    }
  }

  const std::vector<std::uint8_t> &bytes_;
  const std::string &source_;
  TBmpLayout layout_;
  std::vector<TRgba> palette_;
};

} // namespace

TDecodedPicture DecodeBMP(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  return TBmpDecoder(bytes, sourceName).Decode();
}

} // namespace driftfield
