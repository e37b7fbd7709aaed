#pragma once

#include <deque>

// Frames per second over the most recent stretch of time (half a second by default), so that
// the figure a player reads neither jumps with every frame nor lags far behind.
class TFrameRateMeter {
public:
  explicit TFrameRateMeter(double windowSeconds = 0.5) : window_(windowSeconds) {}

  // A frame was finished at this time, in seconds of a clock that never goes back.
  void FrameAt(double seconds);
  // The rate over the window; 0 until two frames at different times have been seen.
  double FramesPerSecond() const;

private:
  double window_;
  std::deque<double> times_;
};
