#include "GroundContacts.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace driftfield::groundcontacts {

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

} // namespace driftfield::groundcontacts
