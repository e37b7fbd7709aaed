// TGA files: colour-mapped (8 or 16-bit indices into a 15, 16, 24 or 32-bit palette),
// true colour (15, 16, 24 and 32 bits) and grey (8 bits, or 16 with alpha), each stored
// plainly or run-length encoded, in any of the four corner orders.

#include "Internal/PictureDecoders.h"

#include <algorithm>
#include <cstdint>

namespace driftfield {

namespace {

enum : std::uint8_t {
  tgaColourMapped = 1,
  tgaTrueColour = 2,
  tgaGrey = 3,
  tgaRunLength = 8, // added to one of the three above
};
constexpr std::size_t TgaHeaderSize = 18;

struct TTgaRgba {
  std::uint8_t R = 0, G = 0, B = 0, A = 255;
};

class TTgaDecoder {
public:
  TTgaDecoder(const std::vector<std::uint8_t> &bytes, const std::string &sourceName)
      : bytes_(bytes), source_(sourceName) {}

  TDecodedPicture Decode() {
    Require(TgaHeaderSize, "truncated TGA header");
    ReadHeader();
    ReadColourMap();
    // The pixel data must be all there before the picture is allocated, so that a header
    // claiming a huge picture over a few bytes costs nothing: every packet of a run-length
    // encoded picture is walked once first.
    if (runLength_)
      DecodeRuns(nullptr);
    else
      Require(at_ + PixelCount() * pixelBytes_, "truncated pixel data");
    TDecodedPicture picture;
    picture.Width = width_;
    picture.Height = height_;
    picture.Rgba.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    if (runLength_)
      DecodeRuns(&picture);
    else
      DecodePlain(picture);
    return picture;
  }

private:
  void Fail(const std::string &cause) const { RaiseInvalidGraphic(source_, "TGA: " + cause); }
  void Require(std::uint64_t end, const char *cause) const {
    if (end > bytes_.size())
      Fail(cause);
  }
  std::uint16_t Word(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }

  void ReadHeader() {
    const std::uint8_t idLength = bytes_[0];
    const std::uint8_t colourMapType = bytes_[1];
    const std::uint8_t imageType = bytes_[2];
    mapFirst_ = Word(3);
    mapLength_ = Word(5);
    mapEntryBits_ = bytes_[7];
    const int width = Word(12), height = Word(14);
    pixelBits_ = bytes_[16];
    const std::uint8_t descriptor = bytes_[17];
    alphaBits_ = descriptor & 0x0F;
    rightToLeft_ = descriptor & 0x10;
    topDown_ = descriptor & 0x20;

    runLength_ = imageType & tgaRunLength;
    kind_ = imageType & ~tgaRunLength;
    if (colourMapType > 1)
      Fail("unsupported colour map type " + std::to_string(colourMapType));
    if (imageType == 0)
      Fail("no image data");
    if (kind_ < tgaColourMapped || kind_ > tgaGrey || (imageType & ~(tgaRunLength | 3)) != 0)
      Fail("unsupported image type " + std::to_string(imageType));
    CheckPictureSize(width, height, "TGA", source_);
    width_ = width;
    height_ = height;

    bool depthFits = false;
    switch (kind_) {
    case tgaColourMapped:
      depthFits = pixelBits_ == 8 || pixelBits_ == 16;
      if (colourMapType != 1)
        Fail("colour-mapped picture without a colour map");
      break;
    case tgaTrueColour:
      depthFits = pixelBits_ == 15 || pixelBits_ == 16 || pixelBits_ == 24 || pixelBits_ == 32;
      break;
    case tgaGrey:
      depthFits = pixelBits_ == 8 || pixelBits_ == 16;
      break;
    }
    if (!depthFits)
      Fail("unsupported depth of " + std::to_string(pixelBits_) + " bits for image type " +
           std::to_string(imageType));
    pixelBytes_ = (pixelBits_ + 7) / 8;
    at_ = TgaHeaderSize + idLength;
    hasColourMap_ = colourMapType == 1;
  }

  // The colour map sits between the picture's id and its pixels, also when the pixels do not
  // use it, and must then be stepped over.
  void ReadColourMap() {
    if (!hasColourMap_)
      return;
    if (mapEntryBits_ != 15 && mapEntryBits_ != 16 && mapEntryBits_ != 24 && mapEntryBits_ != 32)
      Fail("unsupported colour map entry size of " + std::to_string(mapEntryBits_) + " bits");
    const std::size_t entryBytes = (mapEntryBits_ + 7u) / 8u;
    Require(at_ + static_cast<std::uint64_t>(mapLength_) * entryBytes, "truncated colour map");
    if (kind_ == tgaColourMapped) {
      palette_.reserve(mapLength_);
      for (std::size_t i = 0; i < mapLength_; ++i)
        palette_.push_back(Colour(at_ + i * entryBytes, mapEntryBits_));
    }
    at_ += static_cast<std::size_t>(mapLength_) * entryBytes;
  }

  // One stored value (pixel or palette entry) of the given size at a checked offset.
  TTgaRgba Colour(std::size_t at, int bits) const {
    const std::uint8_t *p = bytes_.data() + at;
    switch (bits) {
    case 15:
    case 16: {
      const unsigned v = static_cast<unsigned>(p[0] | p[1] << 8);
      auto five = [](unsigned c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
      // The top bit is alpha only when the descriptor gives the picture an alpha bit.
      const bool alpha = bits == 16 && alphaBits_ > 0;
      return {five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31),
              static_cast<std::uint8_t>(alpha && !(v & 0x8000) ? 0 : 255)};
    }
    case 24:
      return {p[2], p[1], p[0], 255};
    default:
      return {p[2], p[1], p[0], static_cast<std::uint8_t>(alphaBits_ > 0 ? p[3] : 255)};
    }
  }

  TTgaRgba Pixel(std::size_t at) const {
    switch (kind_) {
    case tgaColourMapped: {
      const std::size_t index = pixelBits_ == 8 ? bytes_[at] : Word(at);
      if (index < mapFirst_ || index - mapFirst_ >= palette_.size())
        Fail("colour index " + std::to_string(index) + " outside the colour map");
      return palette_[index - mapFirst_];
    }
    case tgaGrey: {
      const std::uint8_t grey = bytes_[at];
      return {grey, grey, grey, pixelBits_ == 16 ? bytes_[at + 1] : std::uint8_t(255)};
    }
    default:
      return Colour(at, pixelBits_);
    }
  }

  // Pixels come in storage order; n is the place of one in that order.
  void Store(TDecodedPicture &picture, std::uint64_t n, TTgaRgba c) const {
    const int row = static_cast<int>(n / static_cast<std::uint64_t>(width_));
    const int column = static_cast<int>(n % static_cast<std::uint64_t>(width_));
    const int y = topDown_ ? row : height_ - 1 - row;
    const int x = rightToLeft_ ? width_ - 1 - column : column;
    std::uint8_t *dst = picture.Rgba.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    dst[0] = c.R, dst[1] = c.G, dst[2] = c.B, dst[3] = c.A;
  }

  std::uint64_t PixelCount() const {
    return static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
  }

  void DecodePlain(TDecodedPicture &picture) const {
    for (std::uint64_t n = 0; n < PixelCount(); ++n)
      Store(picture, n, Pixel(at_ + n * pixelBytes_));
  }

  // Packets may run on from one row into the next; a packet past the last pixel is refused.
  // Without a picture, only checks that the packets are whole and cover the picture.
  void DecodeRuns(TDecodedPicture *picture) const {
    std::size_t at = at_;
    std::uint64_t n = 0;
    while (n < PixelCount()) {
      Require(at + 1, "truncated run-length data");
      const std::uint8_t header = bytes_[at++];
      const std::uint64_t count = (header & 0x7Fu) + 1u;
      if (n + count > PixelCount())
        Fail("run-length packet runs past the last pixel");
      const bool repeated = header & 0x80;
      const std::uint64_t stored = repeated ? 1 : count;
      Require(at + stored * pixelBytes_, "truncated run-length data");
      if (picture) {
        for (std::uint64_t i = 0; i < count; ++i)
          Store(*picture, n + i, Pixel(at + (repeated ? 0 : i * pixelBytes_)));
      } else if (kind_ == tgaColourMapped) {
        for (std::uint64_t i = 0; i < stored; ++i)
          Pixel(at + i * pixelBytes_);
      }
      at += static_cast<std::size_t>(stored * pixelBytes_);
      n += count;
    }
  }

  const std::vector<std::uint8_t> &bytes_;
  const std::string &source_;
  int width_ = 0, height_ = 0;
  int pixelBits_ = 0, pixelBytes_ = 0, alphaBits_ = 0, mapEntryBits_ = 0;
  std::size_t mapFirst_ = 0, mapLength_ = 0;
  std::uint8_t kind_ = 0;
  bool runLength_ = false, rightToLeft_ = false, topDown_ = false, hasColourMap_ = false;
  std::size_t at_ = 0; // where the pixel data starts
  std::vector<TTgaRgba> palette_;
};

} // namespace

bool HasTGAFooter(const std::vector<std::uint8_t> &bytes) {
  static const char signature[] = "TRUEVISION-XFILE.";
  const std::size_t length = sizeof signature; // with its closing zero, as stored
  return bytes.size() >= TgaHeaderSize + length &&
         std::equal(signature, signature + length, bytes.end() - static_cast<std::ptrdiff_t>(length));
}

TDecodedPicture DecodeTGA(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  return TTgaDecoder(bytes, sourceName).Decode();
}

} // namespace driftfield
