/*
 * Fills the caller's vector with the text of a status panel: three lines of figures first, then a
 * fixed list of keys. The vector's size tells whether that layout is in place yet. Once it is, a
 * call formats the three figures one after another in a shared stack buffer and passes them to
 * SetLine, which leaves a line alone when its text is unchanged.
 */
#include "StatusText.h"

#include <cstdio>
#include <cstring>

namespace {

// The panel is narrow: every line fits in 18 columns of the bitmap font.
const char *const KeyLines[] = {"",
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
constexpr std::size_t FigureLines = 3;

void SetLine(std::string &line, const char *text) {
  if (line != text)
    line.assign(text, std::strlen(text));
}

} // namespace

void UpdateStatusLines(std::vector<std::string> &lines, double framesPerSecond, int disksReached,
                       float nearestDisk) {
  // An empty vector fails this test and gets 3 blank lines plus the 12 key lines, 15 in all. Later
  // calls find 15 and leave the key lines alone.
  if (lines.size() != FigureLines + std::size(KeyLines)) {
    lines.assign(FigureLines, std::string());
    lines.insert(lines.end(), std::begin(KeyLines), std::end(KeyLines));
  }
  char text[40];
  if (framesPerSecond > 0)
    std::snprintf(text, sizeof text, "FPS  %.1f", framesPerSecond);
  else
    std::snprintf(text, sizeof text, "FPS  --");
  SetLine(lines[0], text);
  std::snprintf(text, sizeof text, "%s  %d", DisksReachedLabel, disksReached);
  SetLine(lines[1], text);
  if (nearestDisk >= 0)
    std::snprintf(text, sizeof text, "%s  %.0f", NearestDiskLabel, static_cast<double>(nearestDisk));
  else
    std::snprintf(text, sizeof text, "%s  --", NearestDiskLabel);
  SetLine(lines[2], text);
}
