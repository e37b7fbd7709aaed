/*
 * Draws whole numbers by stepping one shared seed.
 */
#include "GameRandom.h"

#include <driftfield/Platform/Core/Exceptions.h>

using namespace driftfield;

std::uint32_t &RandSeed() {
  static std::uint32_t seed = 0;
  return seed;
}

int Random(int n) {
  Assert(n >= 1);
  std::uint32_t &seed = RandSeed();
  seed = seed * 134775813u + 1u;
  // Widened to 64 bits first: seed 2^31 with n = 6 gives 3.
  return static_cast<int>((static_cast<std::uint64_t>(seed) * static_cast<std::uint32_t>(n)) >> 32);
}
