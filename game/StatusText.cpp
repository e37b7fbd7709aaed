#include "StatusText.h"

#include <cstdio>

std::vector<std::string> StatusLines(double framesPerSecond, int disksReached, float nearestDisk) {
  char fps[32];
  if (framesPerSecond > 0)
    std::snprintf(fps, sizeof fps, "FPS  %.1f", framesPerSecond);
  else
    std::snprintf(fps, sizeof fps, "FPS  --");
  char nearest[32];
  if (nearestDisk >= 0)
    std::snprintf(nearest, sizeof nearest, "%s  %.0f", NearestDiskLabel, static_cast<double>(nearestDisk));
  else
    std::snprintf(nearest, sizeof nearest, "%s  --", NearestDiskLabel);
  // The panel is narrow: every line fits in 18 columns of the bitmap font.
  return {fps,
          std::string(DisksReachedLabel) + "  " + std::to_string(disksReached),
          nearest,
          "",
          "KEYS",
          "w      thrust",
          "s      reverse",
          "x      stop dead",
          "a / d  slide l / r",
          "Up     nose down",
          "Down   nose up",
          "Left   nose left",
          "Right  nose right",
          "Shift+Left/Right",
          "       roll"};
}
