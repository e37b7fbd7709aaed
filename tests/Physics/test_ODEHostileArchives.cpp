// Archive records of collision elements that the physics library cannot take as they stand:
// loading them must neither abort the program nor leave a half-read object behind.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "ArchiveBytes.h"
#include "PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace driftfield;

namespace {

using Bytes = TArchiveBytes;

// The copy has the byte order of the machine; on a little-endian one 1.0f gives 0, 0, 0x80, 0x3F,
// which is the form the record needs.
Bytes RawSingle(float value) {
  Bytes b(4);
  std::memcpy(b.data(), &value, 4);
  return b;
}

Bytes Single(float value) { return ConcatBytes({{15}, RawSingle(value)}); }

// One element: class name, named-item record, base record (Position as given, Direction and
// Up at their defaults, density 1) and the kind's sizes.
Bytes Element(const std::string &className, const Bytes &position, std::initializer_list<float> sizes) {
  // The order has to match the reader's: the class name in full, as this is its first use, then
  // each level of the class with a version of its own, {2, 0}, before its fields. Direction and Up
  // take three bytes each, the 8 standing for an unchanged coordinate. Sizes are written
  // unchecked, which is what lets a test store a NaN.
  Bytes record = ConcatBytes({ArchiveString(className),
                              {2, 0},
                              ArchiveString("E"),
                              {2, 0},
                              position,
                              {2, 0, 8, 2, 0, 8},
                              Single(1),
                              {2, 0}});
  // The number of sizes must fit the kind: three for a box, one for a sphere, two for a capsule.
  for (float size : sizes)
    record = ConcatBytes({record, Single(size)});
  return record;
}

const Bytes AtOrigin{2, 0, 8};
Bytes At(float x, float y, float z) {
  // The marker 9 announces four singles, the last being the 1 of a point, so this takes 19 bytes
  // where AtOrigin takes 3.
  return ConcatBytes({{2, 0, 9}, RawSingle(x), RawSingle(y), RawSingle(z), RawSingle(1)});
}

// A dynamic behaviour bound to "OdeMan" holding the single element given.
Bytes Behaviours(const Bytes &element) {
  return ConcatBytes({{2, 1},
                      ArchiveString("TGLODEDynamicBehaviour"),
                      {2, 0, 2, 0},
                      ArchiveString("OdeMan"),
                      {2, 0, 2, 1},
                      element});
}

Bytes Elements(const Bytes &element) { return ConcatBytes({{2, 1}, element}); }

// Sets up two holders of elements: the ship has them inside a behaviour that finds its manager by
// name, while the dummy is itself the physics object and is bound by hand.
class ODEHostileArchives : public PhysicsWorldTest {
protected:
  void SetUp() override {
    ship = scene->Objects().AddNewChild<TGLDummyCube>();
    dummy = scene->Objects().AddNewChild<TGLODEDummy>();
  }

  TGLDummyCube *ship = nullptr;
  TGLODEDummy *dummy = nullptr;
};

void ExpectUnitMassAtTheOrigin(dBodyID body) {
  ASSERT_NE(body, nullptr);
  dMass mass;
  dBodyGetMass(body, &mass);
  EXPECT_DOUBLE_EQ(mass.mass, 1);
  // The library takes a body's origin as its centre of mass, so no offset may be left in c.
  EXPECT_EQ(mass.c[0], 0);
  EXPECT_EQ(mass.c[1], 0);
  EXPECT_EQ(mass.c[2], 0);
}

TEST_F(ODEHostileArchives, AnElementOffTheBodysOriginBindsWithItsMassMovedThere) {
  const Bytes box = Element("TODEElementBox", At(0, 1, 0), {1, 1, 1});

  ship->SetBehavioursData(Behaviours(box));
  ship->Loaded();
  TGLODEDynamicBehaviour *behaviour = ship->Behaviours().Find<TGLODEDynamicBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  ASSERT_EQ(behaviour->Manager(), manager);
  ExpectUnitMassAtTheOrigin(behaviour->Body());
  EXPECT_EQ(dGeomGetPosition(behaviour->Elements().Element(0)->Geom())[1], 1) << "the shape stays put";

  dummy->SetODEElementsData(Elements(box));
  dummy->SetManager(manager);
  ExpectUnitMassAtTheOrigin(dummy->Body());
}

TEST_F(ODEHostileArchives, SizesAndPlacesTheLibraryCannotTakeAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Bytes cases[] = {
      Element("TODEElementBox", AtOrigin, {1, -1, 1}),
      Element("TODEElementBox", AtOrigin, {1, 1, nan}),
      Element("TODEElementSphere", AtOrigin, {-0.5f}),
      Element("TODEElementSphere", AtOrigin, {inf}),
      Element("TODEElementCapsule", AtOrigin, {nan, 1}),
      Element("TODEElementCapsule", AtOrigin, {0.5f, -inf}),
      Element("TODEElementCapsule", At(1, nan, 0), {0.5f, 1}),
      Element("TODEElementBox", At(inf, 0, 0), {1, 1, 1}),
  };
  const Bytes good = Behaviours(Element("TODEElementSphere", AtOrigin, {2}));
  // Loaded is held back until after the refused records. Until then the manager is only a stored
  // name, and the comparisons with good show that this name is kept too.
  ship->SetBehavioursData(good);
  for (const Bytes &element : cases) {
    EXPECT_THROW(ship->SetBehavioursData(Behaviours(element)), EReadError);
    EXPECT_EQ(ship->BehavioursData(), good) << "the behaviours are kept as they were";
    EXPECT_THROW(dummy->SetODEElementsData(Elements(element)), EReadError);
  }
  // The record that outlived all the refusals must still bind and get a body.
  ship->Loaded();
  EXPECT_NE(ship->Behaviours().Find<TGLODEDynamicBehaviour>()->Body(), nullptr);
}

TEST_F(ODEHostileArchives, AMassThatIsNotPhysicalLeavesTheBodysMassAsItWas) {
  dBodyID body = dBodyCreate(manager->World());
  dMass unit;
  dMassSetBox(&unit, 1, 1, 1, 1);
  dBodySetMass(body, &unit);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<const char *, std::function<void(dMass &)>>> cases = {
      {"no mass", [](dMass &m) { m.mass = 0; }},
      {"centre not a number", [&](dMass &m) { m.c[1] = nan; }},
      {"endless mass", [&](dMass &m) { m.mass = inf; }},
      {"inertia not positive definite", [](dMass &m) { m.I[0] = -1; }},
  };
  for (const auto &[what, spoil] : cases) {
    // Each case starts from the same unit box, so that one value alone makes it bad.
    dMass bad = unit;
    spoil(bad);
    // A refused mass raises nothing here; the caller sees it only in the body, which keeps its
    // mass of 1 and inertia of 1 / 6.
    ODESetBodyMass(body, bad);
    dMass now;
    dBodyGetMass(body, &now);
    EXPECT_EQ(now.mass, 1) << what;
    EXPECT_EQ(now.I[0], unit.I[0]) << what;
  }
}

} // namespace
