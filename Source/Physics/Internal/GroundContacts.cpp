#include "GroundContacts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace driftfield::groundcontacts {

void AddSample(TSample *samples, int &count, float x, float y, float z, float h) {
  // Written in the next place whether it is under the ground or not, and kept by counting it
  // only when it is: whether a corner is under is random to the branch predictor.
  TSample &sample = samples[count];
  sample.Pos[0] = x;
  sample.Pos[1] = y;
  sample.Pos[2] = h;
  sample.Depth = h - z;
  count += z < h;
}

void PlanContacts(const TSample *samples, int count, int room, TContactPlan &plan) {
  // A caller of the library's collide may offer room for more than a pair is ever asked for.
  room = std::min(room, MaxContacts);
  // Deepest first, equal depths in the order found: each sample goes to its rank, counted
  // without a branch (a stable sort from the library takes a buffer from the heap on every
  // call, and this runs for every box at every step). Of two samples, the one found first
  // comes first unless the other is deeper; each pair is compared once.
  std::array<std::uint8_t, MaxSamples> ranks{};
  for (int k = 1; k < count; ++k)
    for (int j = 0; j < k; ++j) {
      const bool earlierFirst = samples[j].Depth >= samples[k].Depth;
      ranks[static_cast<std::size_t>(k)] += earlierFirst;
      ranks[static_cast<std::size_t>(j)] += !earlierFirst;
    }
  std::array<const TSample *, MaxSamples> sorted;
  for (int k = 0; k < count; ++k)
    sorted[ranks[static_cast<std::size_t>(k)]] = &samples[k];
  plan.Direct = 0, plan.Merged = false, plan.Asked = 0;
  auto ask = [&plan](float x, float y) {
    plan.X[plan.Asked] = x, plan.Y[plan.Asked] = y;
    ++plan.Asked;
  };
  // A sample's own height is already known: only the two probes of its normal are asked.
  int i = 0;
  for (; i < count && (count <= room || i + 1 < room); ++i) {
    const TSample &sample = *sorted[static_cast<std::size_t>(i)];
    plan.Contacts[plan.Direct++] = sample;
    ask(sample.Pos[0], sample.Pos[1] + NormalProbeStep);
    ask(sample.Pos[0] + NormalProbeStep, sample.Pos[1]);
  }
  // A contact at one corner of the four a box lies on would tip it onto the next at every step,
  // and it would rock for ever: the rest press where they do on average.
  if (i < count && i < room) {
    double weight = 0, x = 0, y = 0;
    for (int k = i; k < count; ++k) {
      const double w = sorted[static_cast<std::size_t>(k)]->Depth;
      weight += w;
      x += w * static_cast<double>(sorted[static_cast<std::size_t>(k)]->Pos[0]);
      y += w * static_cast<double>(sorted[static_cast<std::size_t>(k)]->Pos[1]);
    }
    plan.Merged = true;
    plan.Contacts[plan.Direct].Depth = sorted[static_cast<std::size_t>(i)]->Depth;
    // Its place, its height and the normal's two probes asked together. The place is read back
    // from where it is asked, a float in memory: otherwise GCC 12 at -O2 keeps the two quotients
    // in double (excess precision) and the contact lies off its sample; pinned by
    // GroundContacts.AContactLiesOnItsSampleAndTheMergedOneOnTheGround.
    const auto px = static_cast<float>(x / weight), py = static_cast<float>(y / weight);
    ask(px, py);
    ask(px, py + NormalProbeStep);
    ask(px + NormalProbeStep, py);
  }
}

int PlannedContacts(const TContactPlan &plan, const float *heights, TContact *contacts) {
  int count = 0;
  for (int i = 0; i < plan.Direct; ++i) {
    const TSample &sample = plan.Contacts[i];
    contacts[count++] = {
        {sample.Pos[0], sample.Pos[1], sample.Pos[2]},
        NormalFromHeights(sample.Pos[0], sample.Pos[1], sample.Pos[2], heights[2 * i], heights[2 * i + 1]),
        sample.Depth};
  }
  if (plan.Merged) {
    const int at = 2 * plan.Direct;
    const float px = plan.X[at], py = plan.Y[at];
    contacts[count++] = {{px, py, heights[at]},
                         NormalFromHeights(px, py, heights[at], heights[at + 1], heights[at + 2]),
                         plan.Contacts[plan.Direct].Depth};
  }
  return count;
}

TAffineVector NormalFromHeights(float x, float y, float h0, float h1, float h2) {
  // VectorNormalize(VectorCrossProduct(p2 - p0, p1 - p0)) for p0 (x, y, h0), p1 (x, y + step,
  // h1) and p2 (x + step, y, h2), written out with the same arithmetic: it runs for every
  // contact with the ground.
  const TAffineVector a{(x + NormalProbeStep) - x, y - y, h2 - h0},
      b{x - x, (y + NormalProbeStep) - y, h1 - h0};
  const TAffineVector n{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  const float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
  if (length == 0)
    return n;
  const float inverse = 1.0f / length;
  return {n.X * inverse, n.Y * inverse, n.Z * inverse};
}

} // namespace driftfield::groundcontacts
