#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace driftfield;

namespace {

// A terrain of one height everywhere (scene height = sample / 128 with Scale 1), or a plane
// sloping along X when slope is set.
class ColliderWorld : public PhysicsWorldTest {
protected:
  void SetUp() override {
    const TTerrainParts parts = AddTerrain([this](int x, int) { return groundHeight + slope * x; });
    heights = parts.Heights, terrain = parts.Terrain, collider = parts.Collider;
  }

  // A geometry in the manager's space, without a body, at p.
  dGeomID Sphere(float radius, TAffineVector p) {
    dGeomID g = ODECreateSphere(manager->Space(), radius);
    dGeomSetPosition(g, p.X, p.Y, p.Z);
    return g;
  }
  dGeomID Box(TAffineVector p, float turnAboutY = 0) {
    dGeomID g = ODECreateBox(manager->Space(), 1, 1, 1);
    dGeomSetPosition(g, p.X, p.Y, p.Z);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, turnAboutY);
    dGeomSetRotation(g, r);
    return g;
  }
  int Collide(dGeomID other, int limit, dContactGeom *contacts) {
    return dCollide(collider->Geom(), other, limit, contacts, sizeof(dContactGeom));
  }

  TGLCustomHDS *heights = nullptr;
  TGLTerrainRenderer *terrain = nullptr;
  TGLODETerrainCollider *collider = nullptr;
  float groundHeight = 2;
  float slope = 0;
};

TEST_F(ColliderWorld, ASphereHalfInTheGroundGetsOneContactUnderItsCentre) {
  dContactGeom contacts[13];
  ASSERT_EQ(Collide(Sphere(1, {3.5f, 7.25f, 2.5f}), 1, contacts), 1);
  EXPECT_FLOAT_EQ(contacts[0].pos[0], 3.5f);
  EXPECT_FLOAT_EQ(contacts[0].pos[1], 7.25f);
  EXPECT_FLOAT_EQ(contacts[0].pos[2], 2);
  EXPECT_NEAR(contacts[0].normal[2], -1, 1e-6);
  EXPECT_NEAR(contacts[0].depth, 0.5, 1e-6);
  EXPECT_EQ(contacts[0].g1, collider->Geom());
  // With room for all, every sample under the ground is a contact, the lowest point first.
  const int n = Collide(Sphere(1, {3.5f, 7.25f, 2.5f}), 13, contacts);
  EXPECT_EQ(n, 13);
  EXPECT_EQ(Collide(Sphere(1, {0, 0, 3.01f}), 13, contacts), 0) << "entirely above the ground";
}

TEST_F(ColliderWorld, ABoxGivesItsDeepestCornersFirst) {
  dContactGeom contacts[8];
  // Unturned, centre 0.4 above the ground: the four lower corners are 0.1 deep.
  dGeomID box = Box({1.5f, 1.5f, 2.4f});
  ASSERT_EQ(Collide(box, 1, contacts), 1);
  EXPECT_NEAR(contacts[0].depth, 0.1, 1e-6);
  EXPECT_NEAR(contacts[0].normal[2], -1, 1e-6);
  ASSERT_EQ(Collide(box, 8, contacts), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(contacts[i].depth, 0.1, 1e-6);

  // Tilted about Y so that one lower edge lies deeper than the other: its corners come first.
  const float angle = 0.2f, centre = 2.35f;
  const float deep = 0.5f * (std::cos(angle) + std::sin(angle)) - (centre - groundHeight);
  const float shallow = 0.5f * (std::cos(angle) - std::sin(angle)) - (centre - groundHeight);
  dGeomID tilted = Box({10.5f, 10.5f, centre}, angle);
  ASSERT_EQ(Collide(tilted, 1, contacts), 1);
  EXPECT_NEAR(contacts[0].depth, deep, 1e-5);
  ASSERT_EQ(Collide(tilted, 8, contacts), 4);
  EXPECT_NEAR(contacts[1].depth, deep, 1e-5);
  EXPECT_NEAR(contacts[2].depth, shallow, 1e-5);
  EXPECT_NEAR(contacts[3].depth, shallow, 1e-5);
}

TEST_F(ColliderWorld, ACapsuleMeetsTheGroundOtherShapesAndAMissingTerrainMakeNoContact) {
  dContactGeom contacts[21];
  // Lying along X, its axis 0.4 above the ground: each of its three spheres is 0.1 deep.
  dGeomID capsule = ODECreateCCylinder(manager->Space(), 0.5, 2);
  dMatrix3 lying;
  dRFromAxisAndAngle(lying, 0, 1, 0, M_PI / 2);
  dGeomSetRotation(capsule, lying);
  dGeomSetPosition(capsule, 5.5, 5.5, groundHeight + 0.4);
  ASSERT_EQ(Collide(capsule, 1, contacts), 1);
  EXPECT_NEAR(contacts[0].depth, 0.1, 1e-6);
  EXPECT_NEAR(contacts[0].normal[2], -1, 1e-6);
  ASSERT_EQ(Collide(capsule, 21, contacts), 3) << "the lowest point of each sphere, no ring point";
  EXPECT_NEAR(contacts[0].pos[0], 4.5, 1e-5);
  EXPECT_NEAR(contacts[1].pos[0], 5.5, 1e-5);
  EXPECT_NEAR(contacts[2].pos[0], 6.5, 1e-5);
  // Standing on its end, the lower sphere alone touches.
  const dMatrix3 standing = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  dGeomSetRotation(capsule, standing);
  dGeomSetPosition(capsule, 5.5, 5.5, groundHeight + 1.4);
  EXPECT_EQ(Collide(capsule, 21, contacts), 1);
  dGeomSetPosition(capsule, 5.5, 5.5, groundHeight + 1.6);
  EXPECT_EQ(Collide(capsule, 21, contacts), 0);

  dGeomID cylinder = dCreateCylinder(manager->Space(), 0.5, 2);
  dGeomSetPosition(cylinder, 0, 0, 2);
  EXPECT_EQ(Collide(cylinder, 8, contacts), 0);
  collider->SetTerrainRenderer(nullptr);
  EXPECT_EQ(Collide(Sphere(1, {0, 0, 2}), 8, contacts), 0);
}

TEST_F(ColliderWorld, TheNormalFollowsTheSlope) {
  slope = 0.5f; // rises by 0.5 per unit of X
  const TAffineVector n = collider->TerrainNormal(20, 20);
  EXPECT_NEAR(n.X, -0.5f / std::sqrt(1.25f), 1e-3);
  EXPECT_NEAR(n.Y, 0, 1e-5);
  EXPECT_NEAR(n.Z, 1 / std::sqrt(1.25f), 1e-3);
}

TEST_F(ColliderWorld, AShipDrivenIntoTheGroundStopsOnItsSurface) {
  auto *ship = scene->Objects().AddNewChild<TGLDummyCube>();
  ship->Position().SetPoint(8, 8, 6);
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(ship);
  behaviour->SetManager(manager);
  behaviour->CreateElement("TODEElementBox");
  for (int i = 0; i < 600; ++i) {
    behaviour->AddForce({0, 0, -50}); // the ship's full thrust, straight down
    manager->Step(0.016);
    ASSERT_GT(ship->Position().Z(), groundHeight - 0.5f) << "through the ground at step " << i;
  }
  EXPECT_LT(ship->Position().Z(), groundHeight + 0.9f) << "it reached the ground";
}

using TerrainColliderOnTheGameTerrain = PhysicsWorldTest;

// The same on the game's own terrain, where the ground is not flat.
TEST_F(TerrainColliderOnTheGameTerrain, TheShipsBoxStaysAboveTheSurfaceWhilePushedDown) {
  auto *heights = CreateComponent<TGLBitmapHDS>(&form);
  heights->Picture().LoadFromFile(std::string(DRIFTFIELD_SOURCE_DIR) + "/assets/heightmap.bmp");
  auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
  terrain->Scale().SetVector(4, 4, 0.75f);
  terrain->SetHeightDataSource(heights);
  auto *collider = terrain->AddNewChild<TGLODETerrainCollider>();
  collider->SetTerrainRenderer(terrain);
  collider->SetManager(manager);

  // Starting a few units above the ground, so that the box meets it at about the speed the
  // game allows (a fall from far higher lands deeper than one step can see).
  for (TAffineVector start :
       {TAffineVector{0, 0, 0}, TAffineVector{300, -120, 0}, TAffineVector{-77, 410, 0}}) {
    start.Z = terrain->HeightAtPoint({start.X, start.Y, 0, 1}) + 5;
    auto *ship = scene->Objects().AddNewChild<TGLDummyCube>();
    ship->Position().SetPoint(start.X, start.Y, start.Z);
    TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(ship);
    behaviour->SetManager(manager);
    behaviour->CreateElement("TODEElementBox");
    float lowestClearance = 1e9f;
    for (int i = 0; i < 800; ++i) {
      behaviour->AddForce({3, 2, -50});
      manager->Step(0.016);
      const TVector p = ship->AbsolutePosition();
      lowestClearance = std::min(lowestClearance, p.Z - terrain->HeightAtPoint(p));
    }
    // The centre never sinks more than the box's half size into the ground under it.
    EXPECT_GT(lowestClearance, -0.5f) << "starting at " << start.X << ", " << start.Y;
    EXPECT_LT(lowestClearance, 1.0f) << "it was driven down to the ground";
    behaviour->SetManager(nullptr);
  }
}

TEST_F(ColliderWorld, CollidersShareOneGeometryClassAndBindingAgainMovesTheGeometry) {
  // The library takes only a handful of user classes: a class per binding aborted the
  // process by the eighth.
  auto *other = CreateComponent<TGLODEManager>(&form);
  auto *second = terrain->AddNewChild<TGLODETerrainCollider>();
  second->SetTerrainRenderer(terrain);
  for (int i = 0; i < 20; ++i) {
    collider->SetManager(i % 2 ? manager : other);
    second->SetManager(i % 3 ? nullptr : manager);
  }
  second->SetManager(manager);
  EXPECT_EQ(collider->GeomClassNum(), second->GeomClassNum());
  EXPECT_EQ(collider->Manager(), manager);
  EXPECT_EQ(second->Manager(), manager);
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 2);
  EXPECT_EQ(dSpaceGetNumGeoms(other->Space()), 0) << "no geometry left behind, pointing at a collider";
  dContactGeom contact;
  EXPECT_EQ(dCollide(second->Geom(), Sphere(1, {0, 0, 2.5f}), 1, &contact, sizeof contact), 1);

  second->SetManager(nullptr);
  EXPECT_EQ(second->Geom(), nullptr);
  delete second; // unbound: nothing of it stays in any space
  delete collider;
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 1) << "the sphere alone";
  manager->Step(0.01);
}

TEST_F(ColliderWorld, ATerrainThatCannotAnswerFailsTheStepNotTheCollisionPass) {
  // No exception may cross the library's collision pass: the step raises it afterwards.
  Sphere(1, {0, 0, 2.5f});
  auto fill = heights->OnStartPreparingData;
  heights->OnStartPreparingData = [](THeightData *) { throw Exception("no ground here"); };
  try {
    manager->Step(0.01);
    ADD_FAILURE() << "the step went through";
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "no ground here");
  }
  heights->OnStartPreparingData = fill;
  manager->Step(0.01);
  EXPECT_EQ(manager->NumContactJoints(), 1);
}

} // namespace
