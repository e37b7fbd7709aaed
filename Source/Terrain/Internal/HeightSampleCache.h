#pragma once

#include <mutex>
#include <vector>

namespace driftfield {

class THeightFile;

// The samples of a height file kept in small square blocks, for the exact heights that the
// physics asks of a height-file source by the thousand at every step: a block comes in with one
// read of the file, and the bodies lying on it are then answered from memory. A few hundred
// blocks are kept, each in the place its coordinates give. Safe from several threads at once.
class THeightSampleCache {
public:
  static constexpr int BlockSide = 16;
  static constexpr int BlockCount = 256; // 256 KiB of samples at most

  // Forgets every block: the file changed (null: none).
  void Reset(const THeightFile *file);
  // The sample at (x, y); outside the file, the file's error.
  float Sample(int x, int y);

private:
  struct TBlock {
    int X = -1, Y = -1; // the block's place in blocks of the file; -1: empty
    int Width = 0;      // samples in a row: the last blocks of a row or column are cut short
    float Samples[BlockSide * BlockSide];
  };
  const THeightFile *file_ = nullptr;
  std::vector<TBlock> blocks_; // made on the first use
  std::mutex mutex_;
};

} // namespace driftfield
