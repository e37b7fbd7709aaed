/*
 * Recognises a picture's format, hands the encoded bytes to the matching decoder and keeps pixels,
 * format and encoded bytes in step. LoadFromFile only reads the file and passes its bytes to
 * LoadFromBytes, which does the rest. Undecodable input ends in an exception from
 * RaiseInvalidGraphic before a member is touched. Methods that replace the contents set the fields
 * first and call Changed last, so that a handler sees the finished picture.
 */
#include <driftfield/Platform/Images/Picture.h>

#include <driftfield/Platform/Core/Streams.h>

#include "Internal/PictureDecoders.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace driftfield {

namespace {

bool StartsWith(const std::vector<std::uint8_t> &bytes, std::initializer_list<std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// The length test must come first, because name.end() - 4 would lie before the start of a shorter
// name. Only the name's characters are lowered, so the constant has to stay in lower case.
bool HasTGAName(const std::string &name) {
  static const char extension[] = ".tga";
  const std::size_t length = sizeof extension - 1;
  return name.size() >= length &&
         std::equal(name.end() - static_cast<std::ptrdiff_t>(length), name.end(), extension,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The name is consulted last, so a PNG file called "a.tga" is still decoded as PNG.
TPictureFormat FormatOf(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
    return TPictureFormat::pfPNG;
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF}))
    return TPictureFormat::pfJPEG;
  if (StartsWith(bytes, {'B', 'M'}))
    return TPictureFormat::pfBMP;
  if (HasSGIMagic(bytes))
    return TPictureFormat::pfSGI;
  if (HasTGAFooter(bytes) || HasTGAName(sourceName))
    return TPictureFormat::pfTGA;
  return TPictureFormat::pfNone;
}

} // namespace

void RaiseInvalidGraphic(const std::string &sourceName, const std::string &cause) {
  throw EInvalidGraphic("Cannot read picture " + sourceName + ": " + cause);
}

// The sizes are 64-bit so that a decoder can pass header values before narrowing them to int. A
// side of 16384 still passes, which bounds the RGBA buffer at 16384 x 16384 x 4 bytes, or 1 GiB.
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

void TPicture::LoadFromFile(const std::string &fileName) {
  NamingFile(fileName, [&] {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const std::int64_t size = file.Size();
    // Tested before the buffer is allocated; LoadFromBytes sets no such limit itself.
    if (size > MaxPictureFileBytes)
      RaiseInvalidGraphic(fileName, "file too large (" + std::to_string(size) + " bytes, at most " +
                                        std::to_string(MaxPictureFileBytes) + ")");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.ReadBuffer(bytes.data(), size);
    LoadFromBytes(bytes, fileName);
  });
}

void TPicture::LoadFromBytes(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  TPictureFormat format = FormatOf(bytes, sourceName);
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
  case TPictureFormat::pfTGA:
    decoded = DecodeTGA(bytes, sourceName);
    break;
  case TPictureFormat::pfSGI:
    decoded = DecodeSGI(bytes, sourceName);
    break;
  case TPictureFormat::pfNone:
    RaiseInvalidGraphic(
        sourceName, bytes.empty() ? "no data" : "unknown picture format (not BMP, JPEG, PNG, TGA or SGI)");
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
  // Both sides are zero or neither is, because Empty looks at the width alone. A 2 x 3 picture
  // needs exactly 24 bytes.
  Assert(width >= 0 && height >= 0 && (width == 0) == (height == 0));
  Assert(rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  width_ = width;
  height_ = height;
  pixels_ = std::move(rgba);
  format_ = TPictureFormat::pfNone;
  // The old encoded bytes would no longer describe these pixels.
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

void TPicture::Assign(TPicture &&other) {
  // Without this test, self-assignment would clear the pixels while width and height kept their
  // values.
  if (&other == this)
    return;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  pixels_ = std::move(other.pixels_);
  // A moved-from vector has unspecified contents, so it is cleared to agree with the zero size.
  other.pixels_.clear();
  format_ = std::exchange(other.format_, TPictureFormat::pfNone);
  encoded_ = std::move(other.encoded_);
  other.encoded_.clear();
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
  // Calling an empty std::function would throw std::bad_function_call.
  if (OnChange)
    OnChange();
}

} // namespace driftfield
