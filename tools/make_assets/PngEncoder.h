#pragma once

#include "Images.h"

#include <cstdint>
#include <vector>

// PNG pictures for looking at what the tool makes (previews; never game assets).
std::vector<std::uint8_t> EncodePng(const TRgbImage &image);
