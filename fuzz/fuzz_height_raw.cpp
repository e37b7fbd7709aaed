// Raw height files (r16 and r32) of any content; the first byte picks the format and whether
// the side is given.

#include "HeightFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  using driftfield::THeightFileFormat;
  const THeightFileFormat format = data[0] & 1 ? THeightFileFormat::hffR32 : THeightFileFormat::hffR16;
  const int side = data[0] & 2 ? data[0] >> 2 : 0;
  heightfuzz::ReadAll(std::vector<std::uint8_t>(data + 1, data + size), format, side);
  return 0;
}
