#pragma once

#include "GroundContacts.h"
#include "TerrainHeights.h"

#include <ode/ode.h>

#include <array>

namespace driftfield {

// The terrain collider's working state, kept out of its installed header: the heights it asks
// and the samples and contacts of the tests under way, made once so that colliding allocates
// nothing.
struct TTerrainColliderWork {
  TTerrainHeights Heights;
  // The samples of a single test; the first SampleCount are under the ground.
  std::array<groundcontacts::TSample, groundcontacts::MaxSamples> Samples{};
  int SampleCount = 0;
  // A box's test in a run of boxes.
  struct TBoxTest {
    int Element; // its place among the elements asked
    dGeomID Box;
    float X[8], Y[8], Z[8], H[8];
    groundcontacts::TContactPlan Plan;
    float Asked[2 * groundcontacts::MaxContacts + 1];
    bool Failed;
  };
  // Boxes tested together in stages; each keeps its place in the heights' table of places.
  static constexpr int BatchSize = 32;
  static_assert(BatchSize <= TTerrainHeights::Places);
  std::array<TBoxTest, BatchSize> Batch;
};

// The ground's unit upward normal at (x, y), where its height h0 is known already.
inline TAffineVector GroundNormal(TTerrainHeights &heights, float x, float y, float h0) {
  using groundcontacts::NormalProbeStep;
  const float px[2] = {x, x + NormalProbeStep}, py[2] = {y + NormalProbeStep, y};
  float h[2];
  heights.Heights(px, py, h, 2);
  return groundcontacts::NormalFromHeights(x, y, h0, h[0], h[1]);
}

} // namespace driftfield
