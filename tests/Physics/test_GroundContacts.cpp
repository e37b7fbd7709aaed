// The contact routine alone: samples and the heights under them in, contacts out, with no
// physics world.
#include "Physics/Internal/GroundContacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace driftfield;
using namespace driftfield::groundcontacts;

namespace {

// The samples of points (x, y, z) over a ground of height ground(x, y), those under it first.
template <typename Ground>
std::vector<TSample> SamplesOver(const std::vector<TAffineVector> &points, Ground ground) {
  std::vector<TSample> samples(points.size() + 1);
  int count = 0;
  for (const TAffineVector &p : points)
    AddSample(samples.data(), count, p.X, p.Y, p.Z, ground(p.X, p.Y));
  samples.resize(static_cast<std::size_t>(count));
  return samples;
}

// The plan's contacts with the heights asked answered by ground.
template <typename Ground> std::vector<TContact> ContactsOf(const TContactPlan &plan, Ground ground) {
  std::vector<float> heights(static_cast<std::size_t>(plan.Asked));
  for (int i = 0; i < plan.Asked; ++i)
    heights[static_cast<std::size_t>(i)] = ground(plan.X[i], plan.Y[i]);
  std::vector<TContact> contacts(MaxContacts);
  contacts.resize(static_cast<std::size_t>(PlannedContacts(plan, heights.data(), contacts.data())));
  return contacts;
}

float Flat(float, float) { return 0.5f; }

TEST(GroundContacts, OnlySamplesUnderTheGroundCountAndTheDeepestComeFirst) {
  // Two above the ground (one exactly on it), three under it, two of them equally deep.
  const std::vector<TSample> samples =
      SamplesOver({{0, 0, 0.2f}, {1, 0, 0.9f}, {2, 0, 0.3f}, {3, 0, 0.5f}, {4, 0, 0.2f}}, Flat);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].Pos[0], 0);
  EXPECT_FLOAT_EQ(samples[1].Depth, 0.2f);

  TContactPlan plan;
  PlanContacts(samples.data(), 3, 8, plan);
  const std::vector<TContact> contacts = ContactsOf(plan, Flat);
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_FALSE(plan.Merged);
  // Deepest first; of the two equally deep, the one found first.
  const float order[3] = {0, 4, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(contacts[static_cast<std::size_t>(i)].Pos[0], order[i]);
    EXPECT_EQ(contacts[static_cast<std::size_t>(i)].Pos[2], 0.5f); // on the ground
    EXPECT_EQ(contacts[static_cast<std::size_t>(i)].Normal.Z, 1.0f);
  }
  EXPECT_FLOAT_EQ(contacts[0].Depth, 0.3f);
}

TEST(GroundContacts, AContactLiesOnItsSampleAndTheMergedOneOnTheGround) {
  // A box's bottom face lying on a slope, its four corners under it by different depths, and
  // its top corners above: asked for fewer contacts than corners under, the deepest stay as
  // they are and the rest meet in one at their depth-weighted middle.
  auto slope = [](float x, float y) { return 0.25f * x + 0.1f * y; };
  const std::vector<TSample> samples = SamplesOver({{0.1f, 0.3f, -0.2f},
                                                    {1.1f, 0.3f, 0.1f},
                                                    {0.1f, 1.3f, 0.0f},
                                                    {1.1f, 1.3f, 0.2f},
                                                    {0.1f, 0.3f, 2},
                                                    {1.1f, 1.3f, 2}},
                                                   slope);
  ASSERT_EQ(samples.size(), 4u);
  struct TRoom {
    int Room, Direct;
    bool Merged;
  };
  for (const TRoom c : {TRoom{1, 0, true}, TRoom{2, 1, true}, TRoom{4, 4, false}, TRoom{20, 4, false}}) {
    TContactPlan plan;
    PlanContacts(samples.data(), 4, c.Room, plan);
    EXPECT_EQ(plan.Direct, c.Direct) << c.Room;
    EXPECT_EQ(plan.Merged, c.Merged) << c.Room;
    const std::vector<TContact> contacts = ContactsOf(plan, slope);
    ASSERT_EQ(contacts.size(), static_cast<std::size_t>(c.Direct + c.Merged));
    for (const TContact &contact : contacts) {
      // On the ground, to the bit, where its height was asked; the normal the slope's.
      EXPECT_EQ(contact.Pos[2], slope(contact.Pos[0], contact.Pos[1])) << c.Room;
      EXPECT_NEAR(contact.Normal.X, -0.25f / std::sqrt(1 + 0.0625f + 0.01f), 1e-3f);
      EXPECT_NEAR(contact.Normal.Y, -0.1f / std::sqrt(1 + 0.0625f + 0.01f), 1e-3f);
    }
    if (c.Merged) {
      const TContact &merged = contacts.back();
      // The merged contact is as deep as the deepest it stands for, and lies where the plan
      // asked its height: the float, not a wider value it was worked out in.
      EXPECT_NEAR(merged.Depth, samples[c.Direct == 0 ? 0 : 1].Depth, 1e-6f);
      EXPECT_EQ(merged.Pos[0], plan.X[2 * plan.Direct]);
      EXPECT_EQ(merged.Pos[1], plan.Y[2 * plan.Direct]);
      EXPECT_GT(merged.Pos[0], 0.1f);
      EXPECT_LT(merged.Pos[0], 1.1f);
    }
  }
}

TEST(GroundContacts, ACapsulesManySamplesGiveNoMoreContactsThanAPairTakes) {
  std::vector<TAffineVector> points;
  for (int i = 0; i < MaxSamples; ++i)
    points.push_back({0.1f * static_cast<float>(i), 0, -0.01f * static_cast<float>(i)});
  const std::vector<TSample> samples = SamplesOver(points, Flat);
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(MaxSamples));
  TContactPlan plan;
  // Room for more than a pair is ever asked for: the routine keeps to MaxContacts.
  PlanContacts(samples.data(), MaxSamples, 100, plan);
  EXPECT_EQ(ContactsOf(plan, Flat).size(), static_cast<std::size_t>(MaxContacts));
  EXPECT_TRUE(plan.Merged);
}

} // namespace
