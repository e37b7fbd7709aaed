#pragma once

#include <cstdint>

// The program's one random generator, never seeded from the clock, so that every run draws
// the same numbers: a 32-bit linear congruential sequence starting from seed 0.
std::uint32_t &RandSeed();
// A whole number from 0 to n - 1: the high 32 bits of the next seed times n (n >= 1).
int Random(int n);
