#pragma once

#include "Images.h"

#include <cstdint>
#include <vector>

// PNG pictures: previews of what the tool makes, and the desktop icon.
std::vector<std::uint8_t> EncodePng(const TRgbImage &image);
