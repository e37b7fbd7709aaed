// TIFF height maps of any content, through libtiff.

#include "HeightFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  heightfuzz::ReadAll(std::vector<std::uint8_t>(data, data + size), driftfield::THeightFileFormat::hffTIFF);
  return 0;
}
