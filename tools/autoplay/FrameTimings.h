#pragma once

#include <map>
#include <string>
#include <vector>

// Durations of the phases of each frame, summarised as medians and 99th percentiles.
class TFrameTimings {
public:
  // Without kept, samples are dropped: a long run that asks for no timings must not grow by
  // them.
  explicit TFrameTimings(bool kept) : kept_(kept) {}
  void Add(const std::string &phase, double milliseconds) {
    if (kept_)
      samples_[phase].push_back(milliseconds);
  }
  // {"frames": N, "<phase>": {"median_ms": m, "p99_ms": p}, ..., <more>} with the phases in
  // the order given and more (JSON members, may be empty) last.
  std::string ToJson(const std::vector<std::string> &phases, const std::string &more = "") const;

private:
  bool kept_;
  std::map<std::string, std::vector<double>> samples_;
};

// The value below which a fraction q of the samples lie (nearest rank), 0 without samples.
double Percentile(std::vector<double> samples, double q);
