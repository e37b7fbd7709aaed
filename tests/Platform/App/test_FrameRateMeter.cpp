#include <driftfield/Platform/App/FrameRateMeter.h>

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

// Frames every step seconds from start, count of them; the time of the last.
double Feed(TFrameRateMeter &meter, double start, double step, int count) {
  double t = start;
  for (int i = 0; i < count; ++i, t += step)
    meter.FrameAt(t);
  return t - step;
}

TEST(FrameRateMeter, CountsFramesOverTheLastHalfSecond) {
  TFrameRateMeter meter;
  EXPECT_EQ(meter.FramesPerSecond(), 0) << "no frame yet";
  meter.FrameAt(3.0); // the first frame comes late, after the loading
  EXPECT_EQ(meter.FramesPerSecond(), 0) << "one frame has no rate";

  double last = Feed(meter, 3.016, 0.016, 100);
  EXPECT_NEAR(meter.FramesPerSecond(), 62.5, 1e-6);
  // A slower stretch shows in full once it has lasted half a second, whatever came before.
  last = Feed(meter, last + 0.05, 0.05, 11);
  EXPECT_NEAR(meter.FramesPerSecond(), 20, 1e-6);
  // A pause longer than the window: the rate is that of the pause.
  meter.FrameAt(last + 2);
  EXPECT_NEAR(meter.FramesPerSecond(), 0.5, 1e-9);
}

TEST(FrameRateMeter, AClockThatGoesBackStartsAFreshCount) {
  TFrameRateMeter meter;
  Feed(meter, 10, 0.01, 50);
  meter.FrameAt(1);
  EXPECT_EQ(meter.FramesPerSecond(), 0);
  meter.FrameAt(1.02);
  EXPECT_NEAR(meter.FramesPerSecond(), 50, 1e-6);
  // Two frames at the same moment have no span to measure.
  TFrameRateMeter still;
  still.FrameAt(5);
  still.FrameAt(5);
  EXPECT_EQ(still.FramesPerSecond(), 0);
}

} // namespace
