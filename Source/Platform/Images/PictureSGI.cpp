// SGI image files (.rgb, .rgba, .bw, .sgi): one to four channels of one or two bytes, stored
// verbatim as whole channel planes or run-length encoded row by row, bottom row first.

#include "Internal/PictureDecoders.h"

#include <cstdint>

namespace driftfield {

namespace {

constexpr std::size_t SgiHeaderSize = 512;

class TSgiDecoder {
public:
  TSgiDecoder(const std::vector<std::uint8_t> &bytes, const std::string &sourceName)
      : bytes_(bytes), source_(sourceName) {}

  TDecodedPicture Decode() {
    Require(SgiHeaderSize, "truncated header");
    ReadHeader();
    // Every row is checked before anything is allocated, so that a header claiming a huge
    // picture over a few bytes costs nothing; rows of a run-length encoded file may share
    // their data, so the file's size alone does not bound the picture.
    if (runLength_)
      ReadRowTables();
    else
      Require(SgiHeaderSize + static_cast<std::uint64_t>(width_) * height_ * channels_ * valueBytes_,
              "truncated pixel data");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_));
    if (runLength_)
      for (int channel = 0; channel < channels_; ++channel)
        for (int y = 0; y < height_; ++y)
          ReadRow(y, channel, row);

    TDecodedPicture picture;
    picture.Width = width_;
    picture.Height = height_;
    picture.Rgba.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 255);
    for (int channel = 0; channel < channels_; ++channel)
      for (int y = 0; y < height_; ++y) {
        ReadRow(y, channel, row);
        StoreRow(picture, y, channel, row);
      }
    return picture;
  }

private:
  void Fail(const std::string &cause) const { RaiseInvalidGraphic(source_, "SGI: " + cause); }
  void Require(std::uint64_t end, const char *cause) const {
    if (end > bytes_.size())
      Fail(cause);
  }
  unsigned Word(std::size_t at) const { return static_cast<unsigned>(bytes_[at] << 8 | bytes_[at + 1]); }
  std::uint32_t Long(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) << 24 | static_cast<std::uint32_t>(bytes_[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
  }

  void ReadHeader() {
    const unsigned storage = bytes_[2];
    valueBytes_ = bytes_[3];
    const unsigned dimension = Word(4);
    std::int64_t width = Word(6), height = Word(8), channels = Word(10);
    const std::uint32_t colourMap = Long(104);
    if (storage > 1)
      Fail("unsupported storage " + std::to_string(storage));
    if (valueBytes_ != 1 && valueBytes_ != 2)
      Fail("unsupported " + std::to_string(valueBytes_) + " bytes per value");
    if (colourMap != 0)
      Fail("unsupported colour map kind " + std::to_string(colourMap));
    // Fewer dimensions leave the sizes that they lack at one, whatever the header holds.
    switch (dimension) {
    case 1:
      height = channels = 1;
      break;
    case 2:
      channels = 1;
      break;
    case 3:
      break;
    default:
      Fail("unsupported dimension " + std::to_string(dimension));
    }
    if (channels < 1 || channels > 4)
      Fail("unsupported number of channels " + std::to_string(channels));
    CheckPictureSize(width, height, "SGI", source_);
    runLength_ = storage == 1;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    channels_ = static_cast<int>(channels);
  }

  // After the header, the start of every row of every channel, then every row's length.
  void ReadRowTables() {
    const std::uint64_t rows = static_cast<std::uint64_t>(height_) * channels_;
    Require(SgiHeaderSize + rows * 8, "truncated row tables");
    starts_.resize(rows);
    lengths_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      starts_[i] = Long(SgiHeaderSize + 4 * i);
      lengths_[i] = Long(SgiHeaderSize + 4 * (rows + i));
      Require(static_cast<std::uint64_t>(starts_[i]) + lengths_[i], "row data past the end of the file");
    }
  }

  void ReadRow(int y, int channel, std::vector<std::uint8_t> &row) const {
    if (!runLength_) {
      const std::size_t plane = static_cast<std::size_t>(channel) * height_ + static_cast<std::size_t>(y);
      const std::size_t at = SgiHeaderSize + plane * static_cast<std::size_t>(width_) * valueBytes_;
      for (int x = 0; x < width_; ++x)
        row[static_cast<std::size_t>(x)] = bytes_[at + static_cast<std::size_t>(x) * valueBytes_];
      return;
    }
    const std::size_t index = static_cast<std::size_t>(channel) * height_ + static_cast<std::size_t>(y);
    std::size_t at = starts_[index];
    const std::size_t end = at + lengths_[index];
    // Two-byte values keep their high byte: the picture holds 8 bits per channel.
    auto value = [&](std::size_t where) {
      if (where + valueBytes_ > end)
        Fail("row " + std::to_string(y) + " of channel " + std::to_string(channel) + " is cut short");
      return bytes_[where];
    };
    std::size_t x = 0;
    for (;;) {
      const unsigned header = valueBytes_ == 2 ? (value(at), Word(at)) : value(at);
      at += valueBytes_;
      const std::size_t count = header & 0x7F;
      if (count == 0)
        break;
      if (x + count > static_cast<std::size_t>(width_))
        Fail("row " + std::to_string(y) + " of channel " + std::to_string(channel) +
             " is longer than the picture");
      if (header & 0x80) {
        for (std::size_t i = 0; i < count; ++i, at += valueBytes_)
          row[x++] = value(at);
      } else {
        const std::uint8_t repeated = value(at);
        at += valueBytes_;
        for (std::size_t i = 0; i < count; ++i)
          row[x++] = repeated;
      }
    }
    if (x != static_cast<std::size_t>(width_))
      Fail("row " + std::to_string(y) + " of channel " + std::to_string(channel) +
           " is shorter than the picture");
  }

  // One channel: grey; two: grey and alpha; three: red, green, blue; four: and alpha.
  void StoreRow(TDecodedPicture &picture, int y, int channel, const std::vector<std::uint8_t> &row) const {
    std::uint8_t *dst = picture.Rgba.data() + static_cast<std::size_t>(height_ - 1 - y) * width_ * 4;
    const bool grey = channels_ <= 2;
    for (int x = 0; x < width_; ++x, dst += 4) {
      const std::uint8_t v = row[static_cast<std::size_t>(x)];
      if (grey && channel == 0)
        dst[0] = dst[1] = dst[2] = v;
      else if (grey || channel == 3)
        dst[3] = v;
      else
        dst[channel] = v;
    }
  }

  const std::vector<std::uint8_t> &bytes_;
  const std::string &source_;
  int width_ = 0, height_ = 0, channels_ = 0;
  unsigned valueBytes_ = 1;
  bool runLength_ = false;
  std::vector<std::uint32_t> starts_, lengths_;
};

} // namespace

bool HasSGIMagic(const std::vector<std::uint8_t> &bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x01 && bytes[1] == 0xDA;
}

TDecodedPicture DecodeSGI(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  return TSgiDecoder(bytes, sourceName).Decode();
}

} // namespace driftfield
