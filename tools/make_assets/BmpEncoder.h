#pragma once

#include "Images.h"

#include <cstdint>
#include <vector>

// An uncompressed Windows bitmap of 8 bits per pixel whose 256-entry palette is the grey ramp
// (entry i = i, i, i): each byte of the image is its own grey level. Rows are stored bottom-up,
// the common orientation that every reader takes.
std::vector<std::uint8_t> EncodeGreyBmp(const TGreyImage &image);
