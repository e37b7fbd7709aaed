#pragma once

// Archive records written out byte by byte, for tests that check or damage exact bytes.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using TArchiveBytes = std::vector<std::uint8_t>;

inline TArchiveBytes ConcatBytes(std::initializer_list<TArchiveBytes> parts) {
  TArchiveBytes all;
  for (const auto &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A short String value: tag 6, the length byte, the characters.
inline TArchiveBytes ArchiveString(const std::string &s) {
  TArchiveBytes b(s.size() + 2);
  b[0] = 6;
  b[1] = static_cast<std::uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + 2);
  return b;
}
