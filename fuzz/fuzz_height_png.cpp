// PNG height maps of any content.

#include "HeightFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  heightfuzz::ReadAll(std::vector<std::uint8_t>(data, data + size), driftfield::THeightFileFormat::hffPNG);
  return 0;
}
