// A newcomer's mistakes with the physics: each is refused at the call with a message naming
// the object, the value and what to do, or goes on with a warning that says so.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Scene/DummyCube.h>

#include "PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// Provokes the physics wrappers with bad values, calls out of order and too little memory, then
// checks both the text of the exception or warning and the state left behind. PhysicsMisuse adds
// named boxes to the shared physics world, and TWarningsSeen diverts warnings into a list for as
// long as it is in scope. Several tests finish with a correct call, to show that the world still
// works after the mistake.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// Collects the warnings given while it stands.
class TWarningsSeen {
public:
  // The handler holds this, so the object must not move while it is installed. Messages is
  // declared before previous_, so the list already exists when the handler that fills it goes in.
  TWarningsSeen() : previous_(SetWarningHandler([this](const std::string &m) { Messages.push_back(m); })) {}
  // Runs before the members are destroyed, so no warning can reach a list that is gone. Nested
  // collectors have to end in reverse order for the right handler to return.
  ~TWarningsSeen() { SetWarningHandler(previous_); }
  std::vector<std::string> Messages;

private:
  TWarningHandler previous_;
};

class PhysicsMisuse : public PhysicsWorldTest {
protected:
  // A body named name on a box of side 1 at (x, 0, z), bound to manager m.
  TGLODEDynamicBehaviour *AddBox(const std::string &name, float x, float z, TGLODEManager *m = nullptr) {
    auto *cube = scene->Objects().AddNewChild<TGLDummyCube>();
    cube->SetName(name);
    cube->Position().SetPoint(x, 0, z);
    TGLODEDynamicBehaviour *body = DynamicBehaviourOf(cube);
    // Null stands for the fixture's manager; a test that destroys its manager passes one of its
    // own.
    body->SetManager(m ? m : manager);
    body->CreateElement<TODEElementBox>();
    return body;
  }
  static float Z(TGLODEDynamicBehaviour *body) {
    // Read from the ODE body, not from the scene object, so a step shows here whether or not the
    // owner has been aligned. The behaviour must have a body.
    return static_cast<float>(dBodyGetPosition(body->Body())[2]);
  }
};

TEST_F(PhysicsMisuse, AWrongValueIsRefusedAtTheCallNamingTheObjectTheValueAndWhatToDo) {
  TGLODEDynamicBehaviour *ship = AddBox("ship", 0, 0);
  auto *sphere = ship->CreateElement<TODEElementSphere>();
  auto *capsule = ship->CreateElement<TODEElementCapsule>();
  // AddBox made the box before the sphere and the capsule were added, so it is element 0. The cast
  // is unchecked and relies on that order.
  auto *box = static_cast<TODEElementBox *>(ship->Elements().Element(0));
  struct TCase {
    std::function<void()> Call;
    const char *Message;
  };
  // The rows run in turn on the same manager and ship, and Message need only occur somewhere in
  // the exception's text. Numbers appear there to six significant digits: -1.0 / 60 reads
  // -0.0166667. The step of 1e-200 is positive and finite but under the minimum of 1e-09, hence
  // its different message.
  const TCase cases[] = {
      {[&] { manager->Step(-1.0 / 60); }, "TGLODEManager OdeMan: Step(-0.0166667) is not a step: give a "
                                          "positive, finite time in seconds (0 pauses)"},
      {[&] { manager->Step(NaN); }, "TGLODEManager OdeMan: Step(nan) is not a step"},
      {[&] { manager->Step(HUGE_VAL); }, "TGLODEManager OdeMan: Step(inf) is not a step"},
      {[&] { manager->Step(1e-200); },
       "TGLODEManager OdeMan: Step(1e-200) is shorter than the shortest step the library takes, 1e-09 s"},
      {[&] {
         manager->SetGravity({NaNf, 0, -9.81f});
       },
       "TGLODEManager OdeMan: Gravity (nan, 0, -9.81) is not a finite vector"},
      {[&] { manager->SetFastIterations(-5); },
       "TGLODEManager OdeMan: FastIterations -5 is not a number of iterations: give at least 1"},
      {[&] { manager->SetFastIterations(0); }, "FastIterations 0 is not a number of iterations"},
      {[&] { manager->SetMaxContactsPerStep(0); }, "MaxContactsPerStep 0 is not a number of contacts"},
      {[&] { box->SetBoxWidth(0); },
       "TODEElementBox \"Box\" of \"ship\": BoxWidth 0 is not a size: give a positive, finite size"},
      {[&] { box->SetBoxDepth(-1); }, "TODEElementBox \"Box\" of \"ship\": BoxDepth -1 is not a size"},
      {[&] { sphere->SetRadius(0); }, "TODEElementSphere \"Sphere\" of \"ship\": Radius 0 is not a size"},
      {[&] { capsule->SetRadius(NaNf); },
       "TODEElementCapsule \"Capsule\" of \"ship\": Radius nan is not a size"},
      {[&] { capsule->SetLength(-2); }, "Length -2 is not a size: give a finite size of 0 or more"},
      {[&] { box->SetDensity(NaNf); },
       "TODEElementBox \"Box\" of \"ship\": Density nan is not a density: give a positive, finite mass"},
      {[&] { box->SetDensity(-1); }, "Density -1 is not a density"},
      {[&] {
         // One component that is not finite is enough to refuse the whole force.
         ship->AddForce({NaNf, 0, 0});
       },
       "TGLODEDynamicBehaviour of \"ship\": AddForce (nan, 0, 0) at (0, 0, 0) is not finite"},
      {[&] {
         // Here the force is finite and the point is not, so both arguments have to be checked.
         ship->AddForceAtRelPos({1, 0, 0}, {0, HUGE_VALF, 0});
       },
       "TGLODEDynamicBehaviour of \"ship\": AddForceAtRelPos (1, 0, 0) at (0, inf, 0) is not finite"},
      {[&] { ship->Surface().SetRollingFrictionCoeff(1e30f); },
       "RollingFrictionCoeff 1e+30 is not between 0 and 1e+06"},
      {[&] { ship->Surface().SetRollingFrictionCoeff(-1); }, "RollingFrictionCoeff -1 is not between 0"},
  };
  for (const TCase &c : cases) {
    try {
      c.Call();
      // Reached only if the call returned normally. An exception of another type passes the catch
      // below and ends the test, leaving the later rows untried.
      ADD_FAILURE() << "taken: " << c.Message;
    } catch (const EInvalidArgument &e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  // Nothing refused was kept: the world steps on with finite values under its old settings.
  EXPECT_EQ(manager->FastIterations(), 5);
  // The test set none of these before the loop, so they are compared with the values the elements
  // were created with.
  EXPECT_EQ(box->BoxWidth(), 1);
  EXPECT_EQ(sphere->Radius(), 0.5f);
  EXPECT_EQ(box->Density(), 1);
  manager->SetGravity({0, 0, -9.81f});
  // The upward part, 3, has to stay below the ship's weight for the check that it fell.
  ship->AddForce({1, 2, 3});
  manager->Step(0.02);
  EXPECT_TRUE(std::isfinite(Z(ship)));
  EXPECT_LT(Z(ship), 0) << "gravity acts";
  // What stays allowed: a pause, a capsule of length 0 (a sphere), a coefficient at its limit.
  const float before = Z(ship);
  // Zero is exempt from the minimum step. The heights can be compared exactly because no motion is
  // worked out.
  manager->Step(0);
  EXPECT_EQ(Z(ship), before) << "a step of 0 pauses";
  capsule->SetLength(0);
  // The bound is inclusive: the maximum itself must be taken without a throw.
  ship->Surface().SetRollingFrictionCoeff(TODECollisionSurface::MaxRollingFrictionCoeff);
}

TEST_F(PhysicsMisuse, TheShortestStepIsTakenWithTwoBoxesTouching) {
  // Boxes of side 1 set 0.5 apart in X and Z overlap by half in both, so the step is sure to find
  // contacts.
  TGLODEDynamicBehaviour *a = AddBox("a", 0, 0), *b = AddBox("b", 0.5f, 0.5f);
  // The solver divides by the step size, so the shortest step on overlapping boxes is where a
  // result would first overflow to infinity.
  manager->Step(TGLODEManager::MinStepSize);
  EXPECT_GT(manager->NumContactJoints(), 0);
  EXPECT_TRUE(std::isfinite(Z(a)) && std::isfinite(Z(b)));
}

TEST_F(PhysicsMisuse, BoxesHeapedAtOnePointMeetTheContactCapWithAWarningAndStillMove) {
  std::vector<TGLODEDynamicBehaviour *> boxes;
  // 60 boxes at one point make 60 * 59 / 2 = 1770 overlapping pairs, far beyond the cap of 100 set
  // below.
  for (int i = 0; i < 60; ++i)
    boxes.push_back(AddBox("box" + std::to_string(i), 0, 0));
  manager->SetGravity({0, 0, -9.81f});
  manager->SetStepFast(true);
  manager->SetMaxContactsPerStep(100);
  // Installed after the setup, so the count below covers the step alone.
  TWarningsSeen warnings;
  manager->Step(0.01);
  EXPECT_TRUE(manager->ContactsCapped());
  EXPECT_LE(manager->NumContactJoints(), 100);
  ASSERT_EQ(warnings.Messages.size(), 1u) << "once per step, not per contact";
  EXPECT_EQ(warnings.Messages[0],
            "TGLODEManager OdeMan: more contacts in one step than MaxContactsPerStep, 100: the "
            "rest were dropped (bodies heaped at one place?); spread the bodies or raise "
            "MaxContactsPerStep");
  int moved = 0;
  // The boxes started at exactly 0, so any other height means the box was moved. All 60 have to
  // count, including those whose contacts were dropped.
  for (TGLODEDynamicBehaviour *box : boxes)
    moved += Z(box) != 0 ? 1 : 0;
  EXPECT_EQ(moved, 60) << "the world step ran";
}

// The library's working memory for a step, refused past 64 KiB: as a step of many bodies
// in one heap finds it when the memory runs out.
void *SmallBlock(dsizeint size) { return size > 65536 ? nullptr : std::malloc(size); }
// Not limited, unlike SmallBlock, since the library calls it to make a block smaller. The three
// functions must stay with one allocator: what malloc gave is resized by realloc and released by
// free.
void *ShrinkBlock(void *block, dsizeint, dsizeint size) { return std::realloc(block, size); }
void FreeBlock(void *block, dsizeint) { std::free(block); }

TEST_F(PhysicsMisuse, AWorldStepTheLibraryCannotMakeIsAnErrorNamingTheManager) {
  // ODE expects the structure's own size in the first field, then the functions in the order
  // allocate, shrink, free.
  dWorldStepMemoryFunctionsInfo memory{sizeof(dWorldStepMemoryFunctionsInfo), SmallBlock, ShrinkBlock,
                                       FreeBlock};
  // If the functions were not accepted, the step would find its memory and the test would prove
  // nothing, so it stops here.
  ASSERT_TRUE(dWorldSetStepMemoryManager(manager->World(), &memory));
  // 20 boxes at one point: 190 contacts in one island, whose exact solver needs megabytes.
  std::vector<TGLODEDynamicBehaviour *> boxes;
  for (int i = 0; i < 20; ++i)
    boxes.push_back(AddBox("box" + std::to_string(i), 0, 0));
  manager->SetGravity({0, 0, -9.81f});
  try {
    manager->Step(0.01);
    ADD_FAILURE() << "the step was taken";
  } catch (const Exception &e) {
    // The whole text is compared, counts included: 20 boxes make 20 * 19 / 2 = 190 pairs, with one
    // contact each.
    EXPECT_EQ(std::string(e.what()),
              "TGLODEManager OdeMan: the world step failed (the library could not take the "
              "memory for 20 objects and 190 contacts); nothing moved: lower "
              "MaxContactsPerStep, use StepFast, or spread the bodies");
  }
  // Still exactly the starting height: a failed step must not leave bodies partly moved.
  EXPECT_EQ(Z(boxes[0]), 0);
  // Null brings back the library's default memory functions. The boxes are still heaped as before,
  // so memory alone decides that the next step succeeds.
  dWorldSetStepMemoryManager(manager->World(), nullptr);
  manager->Step(0.01);
  EXPECT_LT(Z(boxes[0]), 0) << "the next step, with the memory it needs, is taken";
}

TEST_F(PhysicsMisuse, TheManagerFreedInsideItsOwnCollisionHandlersEndsTheStep) {
  for (bool byParticipant : {false, true}) {
    SCOPED_TRACE(byParticipant ? "a participant's handler" : "the manager's handler");
    // Made without an owner and not deleted at the end of the pass, because the handler under test
    // deletes it.
    auto *doomed = new TGLODEManager(nullptr);
    TGLODEDynamicBehaviour *a = AddBox("a", 0, 0, doomed), *b = AddBox("b", 0.5f, 0, doomed);
    int calls = 0;
    if (byParticipant)
      a->OnCollision = [&](TGLODEManager *sender, TODEParticipant *, const dContact &) {
        ++calls;
        // Step is still running further up the call stack, so once this returns it must not touch
        // the manager again.
        delete sender;
      };
    else
      doomed->OnCollision = [&](TGLODEManager *sender, TODEParticipant *, TODEParticipant *, dContact &,
                                bool &) {
        // Counted before the delete: this handler belongs to the manager, so its captures may be
        // gone afterwards.
        ++calls;
        delete sender;
      };
    doomed->Step(0.01);
    EXPECT_EQ(calls, 1) << "no handler ran after the manager went";
    // The behaviours belong to scene objects and outlive the manager, so its destruction has to
    // clear their pointers to it.
    EXPECT_EQ(a->Manager(), nullptr);
    EXPECT_EQ(b->Body(), nullptr) << "the bodies went with the world";
    // The handler refers to calls, a local of this pass, while the box stays in the scene;
    // clearing it leaves no dangling reference.
    a->OnCollision = nullptr;
  }
}

TEST_F(PhysicsMisuse, DynamicBehaviourOfBeforeTheClassesAreRegisteredSaysWhatToCall) {
  TGLDummyCube *ship = AddShip();
  ship->SetName("ship");
  // The registry is shared beyond this test, so the class has to be registered again before the
  // test ends.
  ArchiveItemClasses().Unregister("TGLODEDynamicBehaviour");
  try {
    DynamicBehaviourOf(ship);
    ADD_FAILURE() << "a behaviour was made";
  } catch (const EInvalidOperation &e) {
    EXPECT_STREQ(e.what(),
                 "DynamicBehaviourOf(\"ship\"): the physics classes are not registered: call "
                 "RegisterPhysicsClasses() once at start, before making physics objects or reading a "
                 "form that has them");
  }
  // Only one class was taken out, so this call also has to cope with classes that are still
  // registered.
  RegisterPhysicsClasses();
  // The same ship is used again, which shows that the refused call left it fit to take a
  // behaviour.
  EXPECT_NE(DynamicBehaviourOf(ship), nullptr);
}

TEST_F(PhysicsMisuse, ATerrainColliderSteppedWithoutItsRendererSaysSoOnce) {
  TTerrainParts terrain = AddTerrain([](int, int) { return 0.f; });
  terrain.Collider->SetName("groundCollider");
  terrain.Collider->SetTerrainRenderer(nullptr);
  TWarningsSeen warnings;
  manager->Step(0.01);
  // The second step meets the same lack of a renderer and must stay silent.
  manager->Step(0.01);
  ASSERT_EQ(warnings.Messages.size(), 1u);
  EXPECT_EQ(warnings.Messages[0],
            "TGLODETerrainCollider groundCollider: stepped without a TerrainRenderer, so "
            "nothing collides with it and bodies fall through: set its TerrainRenderer");
  terrain.Collider->SetTerrainRenderer(terrain.Terrain);
  manager->Step(0.01);
  EXPECT_EQ(warnings.Messages.size(), 1u);
}

TEST_F(PhysicsMisuse, TheLibrarysMessagesGoThroughTheWarningChannelNamingTheObjectAtWork) {
  TWarningsSeen warnings;
  dMass none;
  dMassSetZero(&none);
  // Checked outside any scope, so the first message carries no name.
  dMassCheck(&none);
  const std::string crate = "crate";
  {
    // The scope gets an untyped pointer and a function that turns it into a name, so the two must
    // agree on the type and crate must outlive the scope.
    TODEMessageScope scope(&crate, [](const void *name) { return *static_cast<const std::string *>(name); });
    dMassCheck(&none);
  }
  ASSERT_EQ(warnings.Messages.size(), 2u);
  // The library's own text goes on with its function and line.
  EXPECT_EQ(warnings.Messages[0].rfind("ODE message 2: mass must be > 0", 0), 0u) << warnings.Messages[0];
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the text after it free.
  EXPECT_EQ(warnings.Messages[1].rfind("ODE message 2 (crate): mass must be > 0", 0), 0u)
      << warnings.Messages[1];
}

} // namespace
