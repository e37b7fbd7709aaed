#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Durations of the phases of each frame, summarised as medians and 99th percentiles.
class TFrameTimings {
public:
  // Without kept, samples are dropped: a long run that asks for no timings must not grow by
  // them.
  // Room for expectedFrames samples of each phase is made when the phase is first seen, so
  // that keeping a sample allocates nothing in the frames that follow.
  TFrameTimings(bool kept, long expectedFrames) : kept_(kept), expectedFrames_(expectedFrames) {}
  void Add(const std::string &phase, double milliseconds) {
    if (!kept_)
      return;
    std::vector<double> &samples = samples_[phase];
    if (samples.capacity() == 0)
      samples.reserve(static_cast<std::size_t>(std::max(expectedFrames_, 1L)));
    samples.push_back(milliseconds);
  }
  // The median of a phase's samples, 0 without any.
  double Median(const std::string &phase) const;
  // {"frames": N, "<phase>": {"median_ms": m, "p99_ms": p}, ..., <more>} with the phases in
  // the order given and more (JSON members, may be empty) last.
  std::string ToJson(const std::vector<std::string> &phases, const std::string &more = "") const;

private:
  bool kept_;
  long expectedFrames_;
  std::map<std::string, std::vector<double>> samples_;
};

// The value below which a fraction q of the samples lie (nearest rank), 0 without samples.
double Percentile(std::vector<double> samples, double q);
