#pragma once

// How far a long run has come, for the person waiting on it: work done of the total, the rate,
// the resident memory and the time left, on stderr so that what a tool writes on stdout stays
// clean. On a terminal it is one line rewritten in place at most once a second; elsewhere (a
// log, a pipe) a line of its own every five seconds. A run over before the first line is due
// prints nothing.

#include <chrono>
#include <cstdio>
#include <string>

class TProgressLine {
public:
  using TClock = std::chrono::steady_clock;

  // label starts the line ("autoplay"), unit names what is counted ("frames").
  TProgressLine(std::string label, std::string unit, long total, std::FILE *out = stderr);
  ~TProgressLine();
  TProgressLine(const TProgressLine &) = delete;
  TProgressLine &operator=(const TProgressLine &) = delete;

  // done units of the total are finished; prints when a line is due.
  void Update(long done) { Update(done, TClock::now()); }
  // The same at a given time, which the tests set.
  void Update(long done, TClock::time_point now);
  // Ends a line left open on the terminal, so that later output starts on a line of its own.
  void Finish();

  // The text of the line for done units after the given seconds, with residentKb of memory.
  std::string Text(long done, double seconds, long residentKb) const;

private:
  std::string label_, unit_;
  long total_;
  std::FILE *out_;
  bool terminal_;
  TClock::time_point start_, due_;
  std::size_t lastLength_ = 0;
};
