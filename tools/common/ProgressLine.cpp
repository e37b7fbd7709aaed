/*
 * Throttles and formats progress reports. Update drops calls until due_, then prints what Text
 * builds, and Finish ends an open terminal line. lastLength_ is nonzero only while such a line
 * stands open, so a second Finish, as from the destructor, prints nothing.
 */
#include "ProgressLine.h"

#include "ProcessMemory.h"

#include <unistd.h>

#include <cmath>

namespace {

std::string Duration(double seconds) {
  // Rounding comes before the choice of unit, so 59.7 reads "1 min 0 s" and not "60 s".
  const long whole = std::lround(seconds);
  if (whole < 60)
    return std::to_string(whole) + " s";
  if (whole < 3600)
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

std::chrono::seconds Interval(bool terminal) { return std::chrono::seconds(terminal ? 1 : 5); }

} // namespace

// due_ is computed from terminal_ and start_, so those must stay declared before it in the class.
TProgressLine::TProgressLine(std::string label, std::string unit, long total, std::FILE *out)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total), out_(out),
      terminal_(isatty(fileno(out)) == 1), start_(TClock::now()), due_(start_ + Interval(terminal_)) {}

TProgressLine::~TProgressLine() { Finish(); }

void TProgressLine::Update(long done, TClock::time_point now) {
  if (now < due_)
    return;
  // Counted from now, not from the old due_, so a long gap yields one line instead of a burst.
  due_ = now + Interval(terminal_);
  const std::string text = Text(done, std::chrono::duration<double>(now - start_).count(), ResidentKilobytes());
  if (terminal_) {
    // Blanks wipe what a longer line before left behind.
    const std::size_t pad = lastLength_ > text.size() ? lastLength_ - text.size() : 0;
    std::fprintf(out_, "\r%s%s", text.c_str(), std::string(pad, ' ').c_str());
    lastLength_ = text.size();
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
}

void TProgressLine::Finish() {
  if (lastLength_ > 0) {
    std::fprintf(out_, "\n");
    std::fflush(out_);
  }
  lastLength_ = 0;
}

std::string TProgressLine::Text(long done, double seconds, long residentKb) const {
  char line[256];
  const double rate = seconds > 0 ? done / seconds : 0;
  // Truncated, not rounded: 999 of 1000 shows 99%, and 100% waits for the last unit.
  const int percent = total_ > 0 ? static_cast<int>(100.0 * done / total_) : 0;
  std::snprintf(line, sizeof line, "%s: %ld/%ld %s (%d%%), %.0f %s/s, resident %.1f MiB", label_.c_str(), done,
                total_, unit_.c_str(), percent, rate, unit_.c_str(), residentKb / 1024.0);
  std::string text = line;
  if (rate > 0 && done < total_)
    text += ", " + Duration((total_ - done) / rate) + " left";
  return text;
}
