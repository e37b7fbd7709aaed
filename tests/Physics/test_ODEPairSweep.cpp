#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>

#include "AllocationCounter.h"
#include "Physics/Internal/ODEPairSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace driftfield;

namespace ODEPairSweepTest {

using TPairs = std::vector<std::pair<dGeomID, dGeomID>>;

// The library's planes handed over as a collider of their own that takes runs would be.
struct TPlanesInRuns : TODECustomCollider {
  int GeomClass() const override { return dPlaneClass; }
  int CollidePair(dGeomID, dGeomID, int, dContactGeom *, int) override { return -1; }
  bool TakesRuns() const override { return true; }
} planesInRuns;

void Record(void *data, dGeomID o1, dGeomID o2) { static_cast<TPairs *>(data)->emplace_back(o1, o2); }
// A run as its pairs, in the places the callback would have had them.
int runsSeen = 0;
void RecordRun(void *data, dGeomID direct, const dGeomID *shapes, int count) {
  ++runsSeen;
  for (int k = 0; k < count; ++k)
    Record(data, shapes[k], direct);
}

// Each pair once, its two geometries in a fixed order, so that two passes compare as sets.
TPairs Unordered(TPairs pairs) {
  for (auto &pair : pairs)
    if (pair.second < pair.first)
      std::swap(pair.first, pair.second);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// A hash space of boxes and spheres of many sizes crowded together, with the cases the pass
// must leave out or keep as the space's own pass does: an endless plane under them, two boxes
// whose boxes just touch, two geometries of one body, one disabled, one in no category (which
// still meets those that collide with every category), one that meets nothing.
class ODEPairSweep : public ::testing::Test {
protected:
  ODEPairSweep() {
    plane = dCreatePlane(space, 0, 0, 1, 0);
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) / 65536 % 1000 / 1000.0; };
    for (int i = 0; i < 60; ++i) {
      dGeomID geom = i % 3 ? dCreateBox(space, 0.2 + next(), 0.2 + next(), 0.2 + next())
                           : dCreateSphere(space, 0.1 + 0.8 * next());
      dGeomSetPosition(geom, 6 * next(), 6 * next(), 3 * next() - 1);
    }
    touching[0] = dCreateBox(space, 1, 1, 1);
    touching[1] = dCreateBox(space, 1, 1, 1);
    dGeomSetPosition(touching[0], 20, 0, 0);
    dGeomSetPosition(touching[1], 21, 0, 0);
    dBodyID body = dBodyCreate(world);
    for (dGeomID &geom : sameBody) {
      geom = dCreateSphere(space, 1);
      dGeomSetBody(geom, body);
    }
    dBodySetPosition(body, 3, 3, 0);
    dGeomDisable(dCreateSphere(space, 5));
    dGeomSetCategoryBits(dCreateSphere(space, 5), 0);
    dGeomID meetsNothing = dCreateSphere(space, 5);
    dGeomSetCategoryBits(meetsNothing, 0);
    dGeomSetCollideBits(meetsNothing, 0);
  }
  ~ODEPairSweep() override {
    dSpaceDestroy(space);
    dWorldDestroy(world);
  }

  // Our pairs against the space's own.
  void CheckPairs(const TPairs &ours, const TPairs &theirs) const;

  TODELibrary library;
  dWorldID world = dWorldCreate();
  dSpaceID space = dHashSpaceCreate(nullptr);
  dGeomID plane, touching[2], sameBody[2];
};

TEST_F(ODEPairSweep, PairsTheGeometriesTheSpacesOwnPassPairsEndlessOnesSecond) {
  TPairs theirs;
  dSpaceCollide(space, &theirs, &Record);
  // The pairs are the same when the plane's skip the library's pair test: the sweep checks
  // their categories (one sphere has none) itself.
  for (const TODECustomCollider *direct :
       {static_cast<TODECustomCollider *>(nullptr), static_cast<TODECustomCollider *>(&planesInRuns)}) {
    SCOPED_TRACE(direct ? "the plane's pairs directly" : "every pair through the library");
    TPairs ours;
    TODEPairSweep sweep;
    sweep.Gather(space, direct);
    sweep.Collide(&ours, &Record);
    CheckPairs(ours, theirs);
  }
  // The plane's pairs with the shapes handed over in runs come in the same order as one by one.
  TODEPairSweep sweep;
  sweep.Gather(space, &planesInRuns);
  TPairs single, runs;
  sweep.Collide(&single, &Record);
  runsSeen = 0;
  sweep.Collide(&runs, &Record, &RecordRun);
  EXPECT_EQ(runs, single);
  EXPECT_GT(runsSeen, 0);
}

void ODEPairSweep::CheckPairs(const TPairs &ours, const TPairs &theirs) const {
  EXPECT_GT(theirs.size(), 100u) << "a crowd, not a handful";
  EXPECT_EQ(Unordered(ours), Unordered(theirs));
  const auto has = [&ours](dGeomID a, dGeomID b) {
    return std::count(ours.begin(), ours.end(), std::pair{a, b}) +
           std::count(ours.begin(), ours.end(), std::pair{b, a});
  };
  EXPECT_EQ(has(touching[0], touching[1]), 1);
  EXPECT_EQ(has(sameBody[0], sameBody[1]), 0);
  for (const TPairs *pass : {&theirs, &ours})
    for (const auto &[first, second] : *pass)
      EXPECT_NE(first, plane) << (pass == &ours ? "ours" : "the space's");
  EXPECT_GT(std::count_if(ours.begin(), ours.end(), [this](const auto &pair) { return pair.second == plane; }), 10)
      << "the plane meets the crowd";
}

TEST_F(ODEPairSweep, APassOverTheSameCrowdTakesNoMemory) {
  TPairs pairs;
  pairs.reserve(10000);
  TODEPairSweep sweep;
  sweep.Gather(space);
  sweep.Collide(&pairs, &Record);
  const std::size_t first = pairs.size();
  pairs.clear();
  const std::uint64_t before = AllocationCount();
  sweep.Gather(space);
  sweep.Collide(&pairs, &Record);
  EXPECT_EQ(AllocationCount() - before, 0u);
  EXPECT_EQ(pairs.size(), first);
}

} // namespace ODEPairSweepTest
