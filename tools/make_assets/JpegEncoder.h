#pragma once

#include "Images.h"

#include <cstdint>
#include <vector>

// A progressive JPEG of three 8-bit components at the given quality (1..100). Raises
// std::runtime_error with libjpeg's own message if the library fails.
std::vector<std::uint8_t> EncodeProgressiveJpeg(const TRgbImage &image, int quality);
