#pragma once

// Reads a height file of any content as its decoder would: opens it, then reads its samples
// (all of them when there are few, else rows at its edges and a block in its middle, as the
// height source reads tiles), so that every decoded part is looked at.

#include <driftfield/Terrain/HeightFile.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace heightfuzz {

// Reads an open file's samples.
inline void ReadSamples(const driftfield::THeightFile *file) {
  using namespace driftfield;
  const int w = file->Width(), h = file->Height();
  if (w < 1 || h < 1)
    __builtin_trap();
  std::vector<float> samples;
  try {
    if (static_cast<long long>(w) * h <= (1 << 20)) {
      samples.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      file->ReadBlock(0, 0, w, h, samples.data());
    } else {
      samples.resize(static_cast<std::size_t>(std::max(w, 17 * 17)));
      file->ReadBlock(0, 0, w, 1, samples.data());
      file->ReadBlock(0, h - 1, w, 1, samples.data());
      const int bw = std::min(w, 17), bh = std::min(h, 17);
      file->ReadBlock((w - bw) / 2, (h - bh) / 2, bw, bh, samples.data());
    }
  } catch (const EHeightFileError &) {
  }
}

inline void ReadAll(std::vector<std::uint8_t> bytes, driftfield::THeightFileFormat format, int rawSide = 0) {
  using namespace driftfield;
  std::unique_ptr<THeightFile> file;
  try {
    file = THeightFile::Open(HeightBytesFromMemory(std::move(bytes), "fuzz input"), format, rawSide);
  } catch (const EHeightFileError &) {
    return;
  }
  ReadSamples(file.get());
}

} // namespace heightfuzz
