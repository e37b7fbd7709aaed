#include "Picture.h"

#include "PictureDecoders.h"
#include "Streams.h"

#include <algorithm>

namespace {

bool StartsWith(const std::vector<std::uint8_t> &bytes, std::initializer_list<std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

TPictureFormat FormatOf(const std::vector<std::uint8_t> &bytes) {
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
    return TPictureFormat::pfPNG;
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF}))
    return TPictureFormat::pfJPEG;
  if (StartsWith(bytes, {'B', 'M'}))
    return TPictureFormat::pfBMP;
  return TPictureFormat::pfNone;
}

} // namespace

void RaiseInvalidGraphic(const std::string &sourceName, const std::string &cause) {
  throw EInvalidGraphic("Cannot read picture " + sourceName + ": " + cause);
}

void CheckPictureSize(std::int64_t width, std::int64_t height, const char *formatName,
                      const std::string &sourceName) {
  if (width <= 0 || height <= 0)
    RaiseInvalidGraphic(sourceName, std::string("invalid ") + formatName + " size " + std::to_string(width) +
                                        " x " + std::to_string(height));
  if (width > MaxPictureSide || height > MaxPictureSide)
    RaiseInvalidGraphic(sourceName, std::string(formatName) + " too large (" + std::to_string(width) + " x " +
                                        std::to_string(height) + ", at most " +
                                        std::to_string(MaxPictureSide) + " per side)");
}

void TPicture::LoadFromFile(const std::string &fileName) { LoadFromBytes(ReadFileBytes(fileName), fileName); }

void TPicture::LoadFromBytes(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  TPictureFormat format = FormatOf(bytes);
  TDecodedPicture decoded;
  switch (format) {
  case TPictureFormat::pfBMP:
    decoded = DecodeBMP(bytes, sourceName);
    break;
  case TPictureFormat::pfJPEG:
    decoded = DecodeJPEG(bytes, sourceName);
    break;
  case TPictureFormat::pfPNG:
    decoded = DecodePNG(bytes, sourceName);
    break;
  case TPictureFormat::pfNone:
    RaiseInvalidGraphic(sourceName,
                        bytes.empty() ? "no data" : "unknown picture format (not BMP, JPEG or PNG)");
  }
  // Only a fully decoded picture replaces the current one.
  width_ = decoded.Width;
  height_ = decoded.Height;
  pixels_ = std::move(decoded.Rgba);
  format_ = format;
  encoded_ = bytes;
  Changed();
}

void TPicture::SetPixels(int width, int height, std::vector<std::uint8_t> rgba) {
  Assert(width >= 0 && height >= 0 && (width == 0) == (height == 0));
  Assert(rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  width_ = width;
  height_ = height;
  pixels_ = std::move(rgba);
  format_ = TPictureFormat::pfNone;
  encoded_.clear();
  Changed();
}

void TPicture::Assign(const TPicture &other) {
  if (&other == this)
    return;
  // The change handler belongs to the receiving picture's owner and is not copied.
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
  format_ = other.format_;
  encoded_ = other.encoded_;
  Changed();
}

void TPicture::Clear() {
  width_ = height_ = 0;
  pixels_.clear();
  format_ = TPictureFormat::pfNone;
  encoded_.clear();
  Changed();
}

void TPicture::Changed() {
  if (OnChange)
    OnChange();
}
