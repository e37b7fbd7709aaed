// A collider of a geometry class of one's own, as a user of the engine would add it: the
// manager asks it for the pairs of its class, and the library's dispatch knows nothing of it.
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>

#include <gtest/gtest.h>

#include <ode/ode.h>

using namespace driftfield;

namespace {

// An endless floor at a height, meeting spheres.
class TFloorCollider : public TODECustomCollider {
public:
  explicit TFloorCollider(dReal height) : height_(height) {
    dGeomClass record{};
    // The library's dispatch has no test for it: only the manager's lookup reaches the floor.
    record.collider = [](int) -> dColliderFn * { return nullptr; };
    record.aabb = &dInfiniteAABB;
    class_ = dCreateGeomClass(&record);
  }
  int GeomClass() const override { return class_; }
  int CollidePair(dGeomID shape, dGeomID floor, int flags, dContactGeom *contacts, int) override {
    ++pairs;
    if (dGeomGetClass(shape) != dSphereClass || (flags & 0xFFFF) < 1)
      return -1;
    const dReal *p = dGeomGetPosition(shape);
    const dReal depth = height_ - (p[2] - dGeomSphereGetRadius(shape));
    if (depth <= 0)
      return 0;
    dContactGeom &c = contacts[0];
    c.pos[0] = p[0], c.pos[1] = p[1], c.pos[2] = height_;
    c.normal[0] = 0, c.normal[1] = 0, c.normal[2] = 1; // into the sphere
    c.depth = depth;
    c.g1 = shape, c.g2 = floor;
    return 1;
  }
  int pairs = 0;

private:
  dReal height_;
  int class_;
};

TEST(CustomCollider, ASphereRestsOnAFloorOfItsOwnClassUntilItsColliderGoes) {
  TODELibrary library;
  TGLODEManager manager{nullptr};
  manager.SetGravity({0, 0, -9.81f});
  TFloorCollider floor(2);
  dGeomID floorGeom = dCreateGeom(floor.GeomClass());
  dSpaceAdd(manager.Space(), floorGeom);
  dBodyID body = dBodyCreate(manager.World());
  dGeomID sphere = dCreateSphere(manager.Space(), 0.5);
  dGeomSetBody(sphere, body);
  dBodySetPosition(body, 0, 0, 5);

  manager.RegisterCustomCollider(&floor);
  for (int i = 0; i < 300; ++i)
    manager.Step(0.01);
  EXPECT_GT(floor.pairs, 0);
  EXPECT_NEAR(dBodyGetPosition(body)[2], 2.5, 0.05);

  // Without its collider the floor meets nothing.
  manager.UnregisterCustomCollider(&floor);
  const int pairs = floor.pairs;
  for (int i = 0; i < 100; ++i)
    manager.Step(0.01);
  EXPECT_EQ(floor.pairs, pairs);
  EXPECT_LT(dBodyGetPosition(body)[2], 1.5);
  dGeomDestroy(floorGeom);
}

} // namespace
