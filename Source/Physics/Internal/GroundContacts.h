#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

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
// under the ground, and counts it when it is under too (samples has room for one more).
void AddSample(TSample *samples, int &count, float x, float y, float z, float h);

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
// The planned contacts, given the heights asked at the plan's places; answers their count.
int PlannedContacts(const TContactPlan &plan, const float *heights, TContact *contacts);

// The ground's unit upward normal at (x, y), from its heights h0 there, h1 NormalProbeStep
// along Y and h2 NormalProbeStep along X; the zero vector when they give none.
TAffineVector NormalFromHeights(float x, float y, float h0, float h1, float h2);

} // namespace driftfield::groundcontacts
