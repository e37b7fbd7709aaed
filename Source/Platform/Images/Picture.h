#pragma once

#include <driftfield/Platform/Core/Exceptions.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace driftfield {

enum class TPictureFormat : std::uint8_t { pfNone, pfBMP, pfJPEG, pfPNG, pfTGA, pfSGI };

/// The largest picture file LoadFromFile reads; a larger one is refused before it is read.
inline constexpr std::int64_t MaxPictureFileBytes = 128 * 1024 * 1024;

/// A picture that fails to decode: the message names the source and the cause.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

/// A decoded picture: Width x Height pixels of 8-bit RGBA, top row first. It keeps the encoded
/// bytes it was loaded from, so that a description can store the picture as it came.
class TPicture {
public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0; }
  /// RGBA bytes, Width * Height * 4, row 0 at the top.
  const std::uint8_t *Pixels() const { return pixels_.data(); }
  TPictureFormat Format() const { return format_; }
  const std::vector<std::uint8_t> &EncodedBytes() const { return encoded_; }

  /// Decodes a BMP, JPEG, PNG, TGA or SGI file, recognised by content; a TGA file of the first
  /// version, which has no signature, by a name ending in ".tga". Raises EFOpenError when the
  /// file cannot be opened and EInvalidGraphic when it is larger than MaxPictureFileBytes or
  /// does not decode; the picture is unchanged then.
  void LoadFromFile(const std::string &fileName);
  /// The same from bytes in memory; sourceName appears in error messages and gives the name.
  void LoadFromBytes(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
  /// Takes raw RGBA pixels (no encoded form).
  void SetPixels(int width, int height, std::vector<std::uint8_t> rgba);
  void Assign(const TPicture &other);
  /// Takes other's pixels and encoded form without copying them; other is left empty.
  void Assign(TPicture &&other);
  void Clear();

  /// Called after every change of the pixels.
  std::function<void()> OnChange;

private:
  void Changed();
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
  TPictureFormat format_ = TPictureFormat::pfNone;
  std::vector<std::uint8_t> encoded_;
};

} // namespace driftfield
