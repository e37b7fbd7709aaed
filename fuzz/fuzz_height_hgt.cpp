// hgt files: the input, repeated, fills a map of 1201 x 1201 samples (the only sizes the format
// has), so that voids of every shape and place are filled from their neighbours.

#include "HeightFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  std::vector<std::uint8_t> bytes(std::size_t{1201} * 1201 * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = data[i % size];
  heightfuzz::ReadAll(std::move(bytes), driftfield::THeightFileFormat::hffHGT);
  return 0;
}
