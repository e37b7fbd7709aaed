#pragma once

// The decoders behind TPicture. Each takes the whole encoded file and either answers the
// pixels or raises EInvalidGraphic naming sourceName and the cause.

#include <cstdint>
#include <string>
#include <vector>

namespace driftfield {

// Largest width or height we decode. A header may claim anything; this bounds what we
// allocate for it before a single pixel has been read.
inline constexpr int MaxPictureSide = 16384;

struct TDecodedPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgba; // Width * Height * 4, row 0 at the top
};

[[noreturn]] void RaiseInvalidGraphic(const std::string &sourceName, const std::string &cause);
// Raises when width x height is not a picture we are willing to hold.
void CheckPictureSize(std::int64_t width, std::int64_t height, const char *formatName,
                      const std::string &sourceName);

TDecodedPicture DecodeBMP(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
TDecodedPicture DecodeJPEG(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
TDecodedPicture DecodePNG(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
TDecodedPicture DecodeTGA(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
TDecodedPicture DecodeSGI(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);

// TGA has no signature at its start; a file of the second version ends with one.
bool HasTGAFooter(const std::vector<std::uint8_t> &bytes);
bool HasSGIMagic(const std::vector<std::uint8_t> &bytes);

} // namespace driftfield
