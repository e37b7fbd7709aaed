#include "FrameRateMeter.h"

void TFrameRateMeter::FrameAt(double seconds) {
  // A clock that went back (a restarted cadencer) starts a new count.
  if (!times_.empty() && seconds < times_.back())
    times_.clear();
  times_.push_back(seconds);
  // The oldest frame kept is the last one at or before the window's start, so the span
  // measured covers the whole window once there are enough frames.
  while (times_.size() > 2 && seconds - times_[1] >= window_)
    times_.pop_front();
}

double TFrameRateMeter::FramesPerSecond() const {
  if (times_.size() < 2)
    return 0;
  const double span = times_.back() - times_.front();
  return span > 0 ? static_cast<double>(times_.size() - 1) / span : 0;
}
