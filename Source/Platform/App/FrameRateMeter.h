#pragma once

#include <cstddef>
#include <vector>

namespace driftfield {

/// Frames per second over the most recent stretch of time (half a second by default), so that
/// the figure a player reads neither jumps with every frame nor lags far behind.
class TFrameRateMeter {
public:
  explicit TFrameRateMeter(double windowSeconds = 0.5) : window_(windowSeconds) {}

  /// A frame was finished at this time, in seconds of a clock that never goes back.
  void FrameAt(double seconds);
  /// The rate over the window; 0 until two frames at different times have been seen.
  double FramesPerSecond() const;

private:
  double Time(std::size_t i) const { return ring_[(first_ + i) % ring_.size()]; }
  void Grow();

  double window_;
  /// The times kept, oldest first, in a ring that grows only when a window holds more frames
  /// than ever before: once warm, a frame allocates nothing here.
  std::vector<double> ring_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

} // namespace driftfield
