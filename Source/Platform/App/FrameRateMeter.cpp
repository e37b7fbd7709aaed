#include <driftfield/Platform/App/FrameRateMeter.h>

#include <algorithm>

namespace driftfield {

void TFrameRateMeter::FrameAt(double seconds) {
  // A clock that went back (a restarted cadencer) starts a new count.
  if (count_ > 0 && seconds < Time(count_ - 1))
    first_ = count_ = 0;
  if (count_ == ring_.size())
    Grow();
  ring_[(first_ + count_) % ring_.size()] = seconds;
  ++count_;
  // The oldest frame kept is the last one at or before the window's start, so the span
  // measured covers the whole window once there are enough frames.
  while (count_ > 2 && seconds - Time(1) >= window_) {
    first_ = (first_ + 1) % ring_.size();
    --count_;
  }
}

void TFrameRateMeter::Grow() {
  std::vector<double> larger(std::max<std::size_t>(16, 2 * ring_.size()));
  for (std::size_t i = 0; i < count_; ++i)
    larger[i] = Time(i);
  ring_ = std::move(larger);
  first_ = 0;
}

double TFrameRateMeter::FramesPerSecond() const {
  if (count_ < 2)
    return 0;
  const double span = Time(count_ - 1) - Time(0);
  return span > 0 ? static_cast<double>(count_ - 1) / span : 0;
}

} // namespace driftfield
