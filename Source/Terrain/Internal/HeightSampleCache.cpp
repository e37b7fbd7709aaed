#include "HeightSampleCache.h"

#include <driftfield/Terrain/HeightFile.h>

#include <algorithm>
#include <cstdint>

namespace driftfield {

void THeightSampleCache::Reset(const THeightFile *file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  file_ = file;
  for (TBlock &block : blocks_)
    block.X = block.Y = -1;
}

float THeightSampleCache::Sample(int x, int y) {
  if (x < 0 || y < 0 || x >= file_->Width() || y >= file_->Height())
    return file_->Sample(x, y); // the file's own error, naming it, the place and its size
  const int bx = x / BlockSide, by = y / BlockSide;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (blocks_.empty())
    blocks_.resize(BlockCount);
  const auto slot = ((static_cast<std::uint32_t>(bx) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(by) * 0x85EBCA77u)) %
                    static_cast<std::uint32_t>(BlockCount);
  TBlock &block = blocks_[slot];
  if (!(block.X == bx && block.Y == by)) {
    const int left = bx * BlockSide, top = by * BlockSide;
    const int width = std::min(BlockSide, file_->Width() - left), height = std::min(BlockSide, file_->Height() - top);
    block.X = block.Y = -1;
    try {
      file_->ReadBlock(left, top, width, height, block.Samples);
    } catch (...) {
      // A bad sample elsewhere in the block (a float that is not a number) is no fault of
      // this one: it alone is read, and only its own fault is reported.
      return file_->Sample(x, y);
    }
    block.X = bx, block.Y = by, block.Width = width;
  }
  return block.Samples[(y - by * BlockSide) * block.Width + (x - bx * BlockSide)];
}

} // namespace driftfield
