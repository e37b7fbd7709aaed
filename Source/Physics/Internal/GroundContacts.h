#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

#include <cmath>
#include <cstdint>

// How a body's samples under the ground become contacts, apart from any component and from the
// physics library: sample points and the heights under them in, contacts out. The terrain
// collider feeds it and writes what it answers in the library's form.
namespace driftfield::groundcontacts {

// Distance between the samples of the terrain's normal.
constexpr float NormalProbeStep = 0.2f;
// The most contacts a pair is asked for (the manager's MaxContactsPerPair).
constexpr int MaxContacts = 8;
// The most samples one test makes (a capsule's three rings of seven).
constexpr int MaxSamples = 21;

// A sample of a test (a box's corner, a point of a capsule): where it meets the ground and how
// deep under it the body's point is. Held as the floats it was worked out in: kept in a double,
// the pair of them was once spilled before its rounding to float (excess precision, GCC 12 at
// -O2, vectorised), which put contacts off their samples; pinned by
// GroundContacts.AContactLiesOnItsSampleAndTheMergedOneOnTheGround.
struct TSample {
  float Pos[3];
  float Depth;
};

// Puts the sample (x, y, z), with the ground at height h under it, after the count samples
// under the ground, and counts it when it is under too (samples has room for one more). Inline,
// as NormalFromHeights: they run for every sample and contact of every body at every step.
inline void AddSample(TSample *samples, int &count, float x, float y, float z, float h) {
  // Written in the next place whether it is under the ground or not, and kept by counting it
  // only when it is: whether a corner is under is random to the branch predictor.
  TSample &sample = samples[count];
  sample.Pos[0] = x;
  sample.Pos[1] = y;
  sample.Pos[2] = h;
  sample.Depth = h - z;
  count += z < h;
}

// The contacts the samples under the ground make, planned before the heights of their normals'
// probes are asked, so that a batch of tests asks them in turn: with room for them all (or all
// but the last), the deepest samples as they are; the rest in one contact, as deep as the
// deepest of them, at their depth-weighted middle. A box lying on its face then rests on its
// middle instead of rocking from corner to corner.
struct TContactPlan {
  int Direct = 0; // samples kept as they are, deepest first
  bool Merged = false;
  TSample Contacts[MaxContacts];
  // Where heights are to be asked: two probes beside each sample kept, then the merged place
  // and its two probes.
  float X[2 * MaxContacts + 1], Y[2 * MaxContacts + 1];
  int Asked = 0;
};
// The plan for the count (at most MaxSamples) samples under the ground with room for room
// contacts.
void PlanContacts(const TSample *samples, int count, int room, TContactPlan &plan);

// A contact with the ground: its place on it, the ground's unit upward normal there, and how
// deep the body is under it.
struct TContact {
  float Pos[3];
  TAffineVector Normal;
  float Depth;
};
// The ground's unit upward normal at (x, y), from its heights h0 there, h1 NormalProbeStep
// along Y and h2 NormalProbeStep along X; the zero vector when they give none.
inline TAffineVector NormalFromHeights(float x, float y, float h0, float h1, float h2) {
  // VectorNormalize(VectorCrossProduct(p2 - p0, p1 - p0)) for p0 (x, y, h0), p1 (x, y + step,
  // h1) and p2 (x + step, y, h2), written out with the same arithmetic.
  const TAffineVector a{(x + NormalProbeStep) - x, y - y, h2 - h0},
      b{x - x, (y + NormalProbeStep) - y, h1 - h0};
  const TAffineVector n{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  const float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
  if (length == 0)
    return n;
  const float inverse = 1.0f / length;
  return {n.X * inverse, n.Y * inverse, n.Z * inverse};
}

// The planned contacts, given the heights asked at the plan's places; answers their count.
// Inline, so that the caller writes them in the library's form without a copy between.
inline int PlannedContacts(const TContactPlan &plan, const float *heights, TContact *contacts) {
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

} // namespace driftfield::groundcontacts
