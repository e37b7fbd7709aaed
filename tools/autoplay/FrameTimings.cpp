/*
 * Keeps one list of durations per phase and turns the lists into JSON figures. Percentile does the
 * arithmetic for both Median and ToJson, on its own copy, so the stored samples stay in the order
 * they were added.
 */
#include "FrameTimings.h"

#include "Json.h"

#include <algorithm>
#include <cmath>

using namespace driftfield;

double Percentile(std::vector<double> samples, double q) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  // Ranks count from 1: four samples at q 0.5 give rank 2, index 1, with no averaging of the
  // middle two. Rank 0 comes from q 0 and means the smallest.
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
  return samples[rank == 0 ? 0 : rank - 1];
}

double TFrameTimings::Median(const std::string &phase) const {
  auto it = samples_.find(phase);
  return it == samples_.end() ? 0 : Percentile(it->second, 0.5);
}

std::string TFrameTimings::ToJson(const std::vector<std::string> &phases, const std::string &more) const {
  // Phases may have different numbers of samples; the longest list gives the count.
  std::size_t frames = 0;
  for (const auto &entry : samples_)
    frames = std::max(frames, entry.second.size());
  std::string json = "{\"frames\": " + std::to_string(frames);
  for (const std::string &phase : phases) {
    auto it = samples_.find(phase);
    // A phase that was asked for but never timed is still written, with zeros.
    const std::vector<double> none;
    const std::vector<double> &s = it == samples_.end() ? none : it->second;
    json += ", " + JsonString(phase) + ": {\"median_ms\": " + JsonNumber(Percentile(s, 0.5)) +
            ", \"p99_ms\": " + JsonNumber(Percentile(s, 0.99)) + "}";
  }
  return json + (more.empty() ? "" : ", " + more) + "}";
}
