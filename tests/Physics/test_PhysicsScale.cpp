// Many bodies on a terrain: bodies that sleep, fast bodies that must not go through the ground
// or a ridge, and steps that take no memory once warm.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "AllocationCounter.h"
#include "ArchiveBytes.h"
#include "PhysicsWorldTest.h"
#include "Physics/Internal/TerrainHeights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

enum class TShape : std::uint8_t { shBox, shSphere, shCapsule };

// A terrain with gravity along -Z: flat at height 1 (samples one unit apart), with a ridge
// one sample wide along x = RidgeX when ridgeHeight is set.
class ScaleWorld : public PhysicsWorldTest {
protected:
  static constexpr int RidgeX = 40;

  void SetUp() override {
    const TTerrainParts parts = AddTerrain([this](int x, int) { return x == RidgeX ? ridgeHeight : 1.0f; });
    heights = parts.Heights, terrain = parts.Terrain, collider = parts.Collider;
    manager->SetGravity({0, 0, -9.81f});
  }

  TGLODEDynamicBehaviour *AddBody(TShape shape, TAffineVector at, float size = 1) {
    auto *object = scene->Objects().AddNewChild<TGLDummyCube>();
    object->Position().SetPoint(at.X, at.Y, at.Z);
    TGLODEDynamicBehaviour *body = DynamicBehaviourOf(object);
    body->SetManager(manager);
    switch (shape) {
    case TShape::shBox: {
      auto *box = body->CreateElement<TODEElementBox>();
      box->SetBoxWidth(size), box->SetBoxHeight(size), box->SetBoxDepth(size);
      break;
    }
    case TShape::shSphere:
      body->CreateElement<TODEElementSphere>()->SetRadius(size / 2);
      break;
    case TShape::shCapsule: {
      auto *capsule = body->CreateElement<TODEElementCapsule>();
      capsule->SetRadius(size / 4);
      capsule->SetLength(size);
      break;
    }
    }
    body->CalculateMass();
    body->ApplyMassToBody();
    return body;
  }

  float Ground(float x, float y) { return terrain->HeightAtPoint({x, y, 0, 1}); }

  // Heights that change at every sample, over range levels of the 16-bit scale from offset; in
  // samples of another type, as near as the type keeps them (bytes: range / 128 levels, floats:
  // a fraction added).
  void MakeBumpy(int range, int offset = 0, TTileDataType type = TTileDataType::tdInt16) {
    heights->OnStartPreparingData = [range, offset, type](THeightData *tile) {
      tile->AllocateData(type);
      for (int y = 0; y < tile->Size(); ++y)
        for (int x = 0; x < tile->Size(); ++x) {
          const int level = ((tile->OriginX() + x) * 37 + (tile->OriginY() + y) * 101) % range + offset;
          if (type == TTileDataType::tdUInt8)
            tile->ByteRows()[y][x] = static_cast<std::uint8_t>(std::clamp(level / 128 + 128, 0, 255));
          else if (type == TTileDataType::tdFloat32)
            tile->Float32Rows()[y][x] = static_cast<float>(level) + 0.37f * static_cast<float>(x % 3);
          else
            tile->Int16Rows()[y][x] = static_cast<std::int16_t>(level);
        }
    };
  }

  // The i-th of a crowd of bodies: turned its own way, its centre sunk below the ground at
  // (x, y) by sunk (less than 0: above it).
  void Place(TGLODEDynamicBehaviour *body, int i, float x, float y, double sunk) {
    dMatrix3 r;
    dRFromEulerAngles(r, 0.3 * i, 0.7 * i, 1.1 * i);
    dBodySetRotation(body->Body(), r);
    dBodySetPosition(body->Body(), x, y, Ground(x, y) - sunk);
  }

  TGLCustomHDS *heights = nullptr;
  TGLTerrainRenderer *terrain = nullptr;
  TGLODETerrainCollider *collider = nullptr;
  float ridgeHeight = 1;
};

TEST_F(ScaleWorld, TheColliderAnswersTheRenderersHeightToTheBitAndLetsTilesGo) {
  // A terrain of many different heights, read over tile borders, on negative coordinates and
  // between samples; again after the source freed the tiles the collider had found.
  MakeBumpy(4000, -2000);
  terrain->Scale().SetVector(4, 4, 0.75f);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 400; ++i) {
      const float x = -300 + 600 * std::fmod(i * 0.618034f, 1.0f),
                  y = -300 + 600 * std::fmod(i * 0.7548777f, 1.0f);
      // Points apart, on tile borders, and close together (the corners of a box, in one cell).
      for (TAffineVector p : {TAffineVector{x, y, 0}, TAffineVector{std::round(x / 64) * 64, y, 0},
                              TAffineVector{x, std::round(y / 64) * 64, 0}, TAffineVector{x + 0.3f, y, 0},
                              TAffineVector{x + 0.3f, y + 0.4f, 0}, TAffineVector{x, y + 0.4f, 0}})
        ASSERT_EQ(collider->TerrainHeight(p.X, p.Y), terrain->HeightAtPoint({p.X, p.Y, 0, 0}))
            << "at " << p.X << ", " << p.Y << " in round " << round;
    }
    heights->SetMaxPoolSize(0);
    heights->TrimPool(); // frees every tile: the collider is told and finds the new ones
    EXPECT_EQ(heights->TileCount(), 0);
  }
}

TEST_F(ScaleWorld, TheColliderLeavesTilesMarkedStale) {
  // The collider keeps the tiles it found from one step to the next: once the source marks them
  // stale and makes new ones, 512 levels higher, it answers from the new ones.
  MakeBumpy(4000, -2000);
  terrain->Scale().SetVector(4, 4, 0.75f);
  std::vector<TAffineVector> points;
  for (int i = 0; i < 200; ++i)
    points.push_back({-300 + 600 * std::fmod(i * 0.618034f, 1.0f), -300 + 600 * std::fmod(i * 0.7548777f, 1.0f), 0});
  std::vector<float> before;
  for (const TAffineVector &p : points)
    before.push_back(collider->TerrainHeight(p.X, p.Y));
  MakeBumpy(4000, -2000 + 512);
  heights->MarkAllStale();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TAffineVector &p = points[i];
    const float h = collider->TerrainHeight(p.X, p.Y);
    EXPECT_EQ(h, terrain->HeightAtPoint({p.X, p.Y, 0, 0})) << "at " << p.X << ", " << p.Y;
    EXPECT_NEAR(h, before[i] + 3, 1e-3) << "at " << p.X << ", " << p.Y;
  }
}

TEST_F(ScaleWorld, HeightsAskedTogetherAreTheRenderersToTheBit) {
  // Clusters of three to eight points, as a box's corners or a contact's probes: within a cell
  // or two, close around a sample, on a tile's border or a cell's edge, or far apart; over
  // samples of each type a tile keeps.
  terrain->Scale().SetVector(4, 4, 0.75f);
  TTerrainHeights together;
  for (TTileDataType type : {TTileDataType::tdUInt8, TTileDataType::tdInt16, TTileDataType::tdFloat32}) {
    SCOPED_TRACE(static_cast<int>(type));
    MakeBumpy(4000, -2000, type);
    heights->SetMaxPoolSize(0);
    heights->TrimPool(); // the tiles of the type before go
    for (int i = 0; i < 300; ++i) {
      const float cx = -300 + 600 * std::fmod(i * 0.618034f, 1.0f),
                  cy = -300 + 600 * std::fmod(i * 0.7548777f, 1.0f);
      const float spread = i % 3 == 0 ? 40.0f : i % 2 ? 0.001f : 0.9f;
      const float baseX = i % 5 == 0 ? std::round(cx / 64) * 64 : i % 2 ? std::round(cx / 4) * 4 : cx,
                  baseY = i % 7 == 0 || i % 2 ? std::round(cy / 4) * 4 : cy;
      float x[8], y[8], h[8];
      for (int k = 0; k < 8; ++k) {
        x[k] = baseX + spread * ((k & 1) ? 1.0f : -1.0f) * (0.3f + 0.1f * k);
        y[k] = baseY + spread * ((k & 2) ? 1.0f : -1.0f) * (0.2f + 0.07f * k);
      }
      const int count = 3 + i % 6;
      together.Begin(terrain);
      together.Heights(x, y, h, count);
      for (int k = 0; k < count; ++k)
        ASSERT_EQ(h[k], terrain->HeightAtPoint({x[k], y[k], 0, 0}))
            << "at " << x[k] << ", " << y[k] << " (cluster " << i << ")";
    }
  }
}

TEST_F(ScaleWorld, ABoxMeetsTheTerrainDirectlyAsThroughTheLibrarysDispatch) {
  // Boxes turned every way, with their element off the body's centre, half sunk into a bumpy
  // terrain: the collider asked directly, one box at a time or all in one run (more than one
  // batch of them, a sphere among them), gives the library's contacts to the bit.
  MakeBumpy(300);
  std::vector<dGeomID> elements;
  dGeomID sphere = nullptr;
  for (int i = 0; i < 40; ++i) {
    const float x = -30 + 60 * std::fmod(i * 0.618034f, 1.0f), y = -30 + 60 * std::fmod(i * 0.7548777f, 1.0f);
    TGLODEDynamicBehaviour *body = AddBody(TShape::shBox, {x, y, 0}, 0.5f + 0.1f * (i % 7));
    auto *element = body->Elements().Element(0);
    dGeomSetPosition(element->Geom(), 0.1 * (i % 3), -0.2 * (i % 2), 0.05 * (i % 5));
    Place(body, i, x, y, 0.15 - 0.1 * (i % 4));
    elements.push_back(element->GeomTransform());
    if (i == 20) // not a box on the terrain: left to the library
      elements.push_back(sphere = AddBody(TShape::shSphere, {x, y, 0})->Elements().Element(0)->GeomTransform());
  }
  const dGeomID terrainGeom = collider->Geom();
  int touching = 0;
  for (int room : {1, 3, 8}) {
    std::vector<dContactGeom> run(elements.size() * static_cast<std::size_t>(room));
    std::vector<int> counts(elements.size());
    TGLODETerrainCollider::CollideElements(elements.data(), static_cast<int>(elements.size()), terrainGeom, room,
                                           run.data(), counts.data());
    for (std::size_t k = 0; k < elements.size(); ++k) {
      dContactGeom direct[8] = {}, library[8] = {};
      const int n =
          TGLODETerrainCollider::CollideElement(elements[k], terrainGeom, room, direct, sizeof(dContactGeom));
      ASSERT_EQ(counts[k], n) << "element " << k << ", room for " << room;
      if (n < 0) {
        EXPECT_EQ(elements[k], sphere);
        continue;
      }
      ASSERT_EQ(n, dCollide(elements[k], terrainGeom, room, library, sizeof(dContactGeom))) << "element " << k;
      ASSERT_EQ(std::memcmp(direct, library, sizeof direct), 0) << "element " << k << ", room for " << room;
      ASSERT_EQ(std::memcmp(direct, &run[k * static_cast<std::size_t>(room)], static_cast<std::size_t>(n) * sizeof(dContactGeom)), 0)
          << "element " << k << " in the run, room for " << room;
      touching += n > 0;
    }
  }
  EXPECT_GT(touching, 60) << "most boxes in the ground";
}

TEST_F(ScaleWorld, SleepIsOffByDefaultAndRestingBodiesFallAsleepWhenOn) {
  std::vector<TGLODEDynamicBehaviour *> bodies;
  for (int i = 0; i < 12; ++i)
    bodies.push_back(AddBody(static_cast<TShape>(i % 3), {3.0f * i + 0.5f, 5.5f, 2.5f}));
  for (int i = 0; i < 300; ++i)
    manager->Step(1.0 / 60);
  for (TGLODEDynamicBehaviour *body : bodies) {
    EXPECT_TRUE(body->Enabled()) << "asleep while sleep is off";
    EXPECT_FALSE(body->AutoDisable().Enabled);
  }
  EXPECT_GT(manager->NumContactJoints(), 0);

  manager->SetAutoDisable({true, 0.05, 0.05, 20, 0});
  for (int i = 0; i < 300; ++i)
    manager->Step(1.0 / 60);
  for (TGLODEDynamicBehaviour *body : bodies) {
    EXPECT_TRUE(body->Sleeping()) << "still awake at " << body->OwnerBaseSceneObject()->Position().X();
    EXPECT_GT(body->OwnerBaseSceneObject()->Position().Z(), 1) << "on the ground";
  }
  EXPECT_EQ(manager->NumContactJoints(), 0) << "sleeping bodies are not collided with the ground";

  // A push wakes one; a body dropped on another wakes it; turning sleep off wakes them all.
  bodies[0]->AddForce({0, 0, 1});
  EXPECT_FALSE(bodies[0]->Sleeping());
  TGLODEDynamicBehaviour *falling = AddBody(TShape::shBox, {3.0f * 4 + 0.5f, 5.5f, 4});
  for (int i = 0; i < 40; ++i)
    manager->Step(1.0 / 60);
  EXPECT_FALSE(bodies[4]->Sleeping()) << "hit by a falling box";
  EXPECT_TRUE(bodies[8]->Sleeping()) << "nothing touched it";
  manager->SetAutoDisableFlag(false);
  for (TGLODEDynamicBehaviour *body : bodies)
    EXPECT_TRUE(body->Enabled());
  EXPECT_TRUE(falling->Enabled());

  // A body of its own settings does not follow the manager's.
  bodies[1]->SetAutoDisable({true, 1, 1, 1, 0});
  EXPECT_FALSE(bodies[1]->AutoDisableFollowsManager());
  for (int i = 0; i < 5; ++i)
    manager->Step(1.0 / 60);
  EXPECT_TRUE(bodies[1]->Sleeping());
  EXPECT_FALSE(bodies[2]->Sleeping());
  EXPECT_THROW(manager->SetAutoDisableLinearThreshold(-1), EInvalidArgument);
  EXPECT_THROW(bodies[1]->SetAutoDisable({true, 0, NAN, 1, 0}), EInvalidArgument);
}

TEST_F(ScaleWorld, ABoxOnItsFaceRestsOnFourContactsWhenAskedForThem) {
  EXPECT_EQ(manager->ContactsPerPair(), 1);
  for (int wrong : {0, -1, TGLODEManager::MaxContactsPerPair + 1})
    EXPECT_THROW(manager->SetContactsPerPair(wrong), EInvalidArgument) << wrong;
  AddBody(TShape::shBox, {5.5f, 5.5f, 1.45f});
  for (int contacts : {1, 4}) {
    manager->SetContactsPerPair(contacts);
    manager->Step(1.0 / 60);
    EXPECT_EQ(manager->NumContactJoints(), contacts);
  }
}

TEST_F(ScaleWorld, SleepSettingsGoIntoTheArchiveAndOldRecordsStillRead) {
  auto *ship = scene->Objects().AddNewChild<TGLDummyCube>();
  TGLODEDynamicBehaviour *body = DynamicBehaviourOf(ship);
  body->SetManager(manager);
  body->CreateElement<TODEElementBox>();
  const TArchiveBytes old = ship->BehavioursData();
  ASSERT_EQ(old.size(), 98u) << "the ship's record";
  EXPECT_EQ(old[38], 2);
  EXPECT_EQ(old[39], 0) << "default settings keep the record of version 0";

  body->SetAutoDisable({true, 0.25, 0.5, 7, 1.5});
  const TArchiveBytes stored = ship->BehavioursData();
  EXPECT_EQ(stored[39], 1);
  auto *copy = scene->Objects().AddNewChild<TGLDummyCube>();
  copy->SetBehavioursData(stored);
  TGLODEDynamicBehaviour *read = DynamicBehaviourOf(copy);
  EXPECT_FALSE(read->AutoDisableFollowsManager());
  EXPECT_EQ(read->OwnAutoDisable(), (TODEAutoDisable{true, 0.25, 0.5, 7, 1.5}));
  EXPECT_EQ(read->Elements().Count(), 1);

  copy->SetBehavioursData(old);
  EXPECT_TRUE(DynamicBehaviourOf(copy)->AutoDisableFollowsManager());
  EXPECT_EQ(DynamicBehaviourOf(copy)->OwnAutoDisable(), TODEAutoDisable{});

  // A threshold that is not a speed, and a version from the future, are refused.
  TArchiveBytes bad = stored;
  // After the linear threshold: the angular one (5 bytes), the steps (2) and the time (5).
  const std::size_t linear = bad.size() - 5 - 2 - 5 - 4;
  const float nan = NAN;
  std::memcpy(&bad[linear], &nan, 4);
  EXPECT_THROW(copy->SetBehavioursData(bad), EReadError);
  TArchiveBytes future = stored;
  future[39] = 2;
  EXPECT_THROW(copy->SetBehavioursData(future), EFilerError);
}

TEST_F(ScaleWorld, EveryContactLiesOnTheSurfaceWhereItsSampleWasTaken) {
  // Boxes, spheres and capsules half sunk into a bumpy terrain, turned every way: each contact
  // lies where a sample was taken (single-precision places) and exactly on the ground there.
  MakeBumpy(300);
  int contactsSeen = 0;
  for (int i = 0; i < 60; ++i) {
    const float x = -30 + 60 * std::fmod(i * 0.618034f, 1.0f), y = -30 + 60 * std::fmod(i * 0.7548777f, 1.0f);
    const auto shape = static_cast<TShape>(i % 3);
    TGLODEDynamicBehaviour *body = AddBody(shape, {x, y, 0}, 0.6f + 0.1f * (i % 5));
    Place(body, i, x, y, 0.1 - 0.05 * (i % 4));
    dContactGeom contacts[8] = {};
    const int n = dCollide(body->Elements().Element(0)->GeomTransform(), collider->Geom(), 8, contacts,
                           sizeof(dContactGeom));
    for (int k = 0; k < n; ++k) {
      const dReal *p = contacts[k].pos;
      SCOPED_TRACE("body " + std::to_string(i) + ", contact " + std::to_string(k));
      ASSERT_EQ(p[0], static_cast<float>(p[0]));
      ASSERT_EQ(p[1], static_cast<float>(p[1]));
      ASSERT_EQ(p[2], terrain->HeightAtPoint({static_cast<float>(p[0]), static_cast<float>(p[1]), 0, 0}));
    }
    contactsSeen += n;
  }
  EXPECT_GT(contactsSeen, 60);
}

TEST_F(ScaleWorld, FastSpheresNeverEndUnderTheGroundNorBeyondARidge) {
  // Spheres of radius 0.2 thrown at 100 units/s, down at the ground and sideways at a ridge
  // one sample wide and 6 units high: at 1/60 s a step they move 1.7 units a step, four times
  // their size, and the ridge is 2 units wide at its foot.
  ridgeHeight = 7;
  std::vector<TGLODEDynamicBehaviour *> spheres;
  for (int i = 0; i < 60; ++i) {
    TGLODEDynamicBehaviour *s =
        AddBody(TShape::shSphere, {RidgeX - 12.0f + (i % 5), 4.0f + i, 3 + (i % 7) * 0.5f}, 0.4f);
    // Down steeply, or nearly level at the ridge.
    const double down = i % 2 ? 1.4 : 0.05 + 0.02 * (i % 7), along = 0.3 * std::sin(i);
    const double v[3] = {std::cos(down) * std::cos(along), std::cos(down) * std::sin(along), -std::sin(down)};
    dBodySetLinearVel(s->Body(), 100 * v[0], 100 * v[1], 100 * v[2]);
    spheres.push_back(s);
  }
  for (int step = 0; step < 120; ++step) {
    manager->Step(1.0 / 60);
    for (std::size_t i = 0; i < spheres.size(); ++i) {
      const dReal *p = dBodyGetPosition(spheres[i]->Body());
      ASSERT_GT(p[2], Ground(p[0], p[1])) << "sphere " << i << " under the ground after step " << step;
      ASSERT_LT(p[0], RidgeX) << "sphere " << i << " beyond the ridge after step " << step;
    }
  }
  EXPECT_GT(collider->BodiesPutBack(), 30) << "most would have gone through";
}

TEST_F(ScaleWorld, AThousandRestingBodiesStepWithoutTakingMemory) {
  manager->SetGravity({0, 0, -9.81f});
  for (int i = 0; i < 1000; ++i) {
    const float x = 2.0f * (i % 40) + 0.5f, y = 2.0f * (i / 40) + 0.5f;
    AddBody(static_cast<TShape>(i % 3), {x, y, i % 3 == 2 ? 1.75f : 1.5f});
  }
  for (int i = 0; i < 30; ++i)
    manager->Step(1.0 / 60);
  const std::uint64_t before = AllocationCount();
  for (int i = 0; i < 20; ++i)
    manager->Step(1.0 / 60);
  EXPECT_EQ(AllocationCount() - before, 0u);
  EXPECT_GE(manager->NumContactJoints(), 1000) << "every body on the ground";
}

// What users met, each mended with a message that says what to do.
TEST_F(ScaleWorld, CreateElementBeforeSetManagerSaysToBindFirst) {
  auto *object = scene->Objects().AddNewChild<TGLDummyCube>();
  TGLODEDynamicBehaviour *body = DynamicBehaviourOf(object);
  try {
    body->CreateElement("TODEElementBox");
    ADD_FAILURE() << "no error";
  } catch (const EInvalidOperation &e) {
    EXPECT_NE(std::string(e.what()).find("call SetManager first"), std::string::npos) << e.what();
  }
  EXPECT_THROW(body->CreateElement<TODEElementSphere>(), EInvalidOperation);
  EXPECT_EQ(body->Elements().Count(), 0);
  body->SetManager(manager);
  TODEElementSphere *sphere = body->CreateElement<TODEElementSphere>();
  EXPECT_EQ(body->Elements().Count(), 1);
  EXPECT_NE(sphere->GeomTransform(), nullptr) << "bound, on the body";
  EXPECT_NEAR(body->Mass().mass, 4.0 / 3 * std::numbers::pi * 0.125, 1e-6);
  EXPECT_THROW(body->CreateElement("TGLODEDynamicBehaviour"), EInvalidArgument);
  EXPECT_EQ(body->Elements().Count(), 1);
}

TEST_F(ScaleWorld, AScaledModelCarriedByADummyKeepsItsScale) {
  // The body sets its object's whole matrix, Scale 1 included: the scaled model rides as the
  // child of a dummy that carries the body.
  auto *carrier = scene->Objects().AddNewChild<TGLDummyCube>();
  carrier->Position().SetPoint(5, 5, 4);
  auto *model = carrier->AddNewChild<TGLDummyCube>();
  model->Scale().SetVector(0.08f, 0.08f, 0.08f);
  TGLODEDynamicBehaviour *body = DynamicBehaviourOf(carrier);
  body->SetManager(manager);
  body->CreateElement<TODEElementBox>();
  for (int i = 0; i < 60; ++i)
    manager->Step(1.0 / 60);
  EXPECT_FLOAT_EQ(model->Scale().X(), 0.08f);
  EXPECT_FLOAT_EQ(model->Scale().Z(), 0.08f);
  EXPECT_NEAR(model->AbsolutePosition().Z, dBodyGetPosition(body->Body())[2], 1e-5) << "it follows the body";
  EXPECT_LT(model->AbsolutePosition().Z, 4) << "the body fell";
  // The scaled object carrying the body itself loses its scale, as documented.
  auto *scaled = scene->Objects().AddNewChild<TGLDummyCube>();
  scaled->Scale().SetVector(0.08f, 0.08f, 0.08f);
  TGLODEDynamicBehaviour *own = DynamicBehaviourOf(scaled);
  own->SetManager(manager);
  own->CreateElement<TODEElementBox>();
  manager->Step(1.0 / 60);
  EXPECT_FLOAT_EQ(scaled->Scale().X(), 1);
}

using PhysicsWithoutLibrary = ::testing::Test;

TEST_F(PhysicsWithoutLibrary, SteppingSaysToCreateTheLibrary) {
  ASSERT_FALSE(ODELibraryStarted()) << "another test left a library alive";
  std::optional<TODELibrary> library; // outlives the manager, once there is one
  TComponent form(nullptr);
  auto *manager = CreateComponent<TGLODEManager>(&form);
  try {
    manager->Step(0.016);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidOperation &e) {
    EXPECT_NE(std::string(e.what()).find("no TODELibrary is alive"), std::string::npos) << e.what();
  }
  library.emplace();
  manager->Step(0.016);
}

} // namespace
