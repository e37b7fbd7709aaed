/*
 * Feeds byte records and direct calls to the ship's behaviour, to dummies and to joints, and
 * checks what reaches the physics library and what comes back. The loading tests take one path:
 * SetBehavioursData reads the bytes, Loaded turns the stored manager name into a binding, binding
 * builds body and geometries, and Step moves the body and writes its place back to the ship.
 * Manager, scene and form are shared through the base fixture, so a test that deletes one of them
 * must not use the old pointer again. Several tests end with one more Step, because a leftover in
 * the world or space would be touched there.
 */
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEJoints.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "ArchiveBytes.h"
#include "PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace driftfield;

namespace {

using Bytes = TArchiveBytes;

// The ship's behaviours as the form stores them: one dynamic behaviour bound to "OdeMan" with
// one default box.
const Bytes ShipBehaviours =
    ConcatBytes({{2, 1},
                 ArchiveString("TGLODEDynamicBehaviour"),
                 {2, 0, 2, 0},
                 ArchiveString("OdeMan"),
                 {2, 0, 2, 1},
                 ArchiveString("TODEElementBox"),
                 {2, 0},
                 ArchiveString("Box"),
                 {2, 0, 2, 0, 8, 2, 0, 8, 2, 0, 8, 15, 0, 0, 0x80, 0x3F},
                 {2, 0, 15, 0, 0, 0x80, 0x3F, 15, 0, 0, 0x80, 0x3F, 15, 0, 0, 0x80, 0x3F}});

class ODEBehaviours : public PhysicsWorldTest {
protected:
  void SetUp() override { ship = AddShip(); }

  // The manager is still just a name after SetBehavioursData; Loaded looks it up and binds, which
  // builds the body and the box. Calling this again replaces the behaviour, so a pointer from an
  // earlier call is dead afterwards.
  TGLODEDynamicBehaviour *LoadShip() {
    ship->SetBehavioursData(ShipBehaviours);
    ship->Loaded();
    return ship->Behaviours().Find<TGLODEDynamicBehaviour>();
  }

  TGLDummyCube *ship = nullptr;
};

TEST_F(ODEBehaviours, TheShipsArchiveIsExactly98BytesAndBindsAfterLoading) {
  // Count 2, class name with tag and length 24, then 4 + 8 up to the manager name, 4 + 16 up to
  // the element's class, 2 + 5 for its name, 16 for the base record and 17 for the sizes. The
  // offsets in BadArchivesRaiseTheirErrors rest on this layout.
  ASSERT_EQ(ShipBehaviours.size(), 98u);
  TGLODEDynamicBehaviour *behaviour = LoadShip();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->Manager(), manager);
  // Binding uses up the stored name. The archive compared below still holds "OdeMan", so saving
  // takes the name from the bound manager.
  EXPECT_TRUE(behaviour->ManagerName().empty());
  ASSERT_EQ(behaviour->Elements().Count(), 1);
  auto *box = dynamic_cast<TODEElementBox *>(behaviour->Elements().Element(0));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Name(), "Box");
  EXPECT_EQ(box->BoxWidth(), 1);
  EXPECT_EQ(box->Density(), 1);

  EXPECT_EQ(ship->BehavioursData(), ShipBehaviours);

  // Mass 1, inertia 1/6, at the ship's place and turned as it is.
  const dMass &mass = behaviour->Mass();
  EXPECT_DOUBLE_EQ(mass.mass, 1);
  // A box of mass m has m / 12 * (a * a + b * b) about an axis, here 1 / 12 * (1 + 1) = 1 / 6.
  EXPECT_NEAR(mass.I[0], 1.0 / 6, 1e-12);
  const dReal *p = dBodyGetPosition(behaviour->Body());
  EXPECT_EQ(p[2], -3);
  // The library stores a rotation in rows of four, the last entry being padding, and a body axis
  // is a column: X is r[0], r[4], r[8] and Z is r[2], r[6], r[10].
  const dReal *r = dBodyGetRotation(behaviour->Body());
  EXPECT_NEAR(r[0], -1, 1e-6) << "body X axis is (-1, 0, 0)";
  EXPECT_NEAR(r[2 + 4], 1, 1e-6) << "body Z axis is (0, 1, 0)";
}

TEST_F(ODEBehaviours, TheShipStaysPutWithoutInputOrContact) {
  TGLODEDynamicBehaviour *behaviour = LoadShip();
  manager->Step(0.02);
  // Gravity of 9.81 would move the ship by about 0.004 in this one step, far over the tolerance,
  // so the result also shows that this manager starts without any.
  EXPECT_NEAR(ship->Position().Z(), -3, 1e-6);
  EXPECT_NEAR(ship->Direction().Y(), 1, 1e-6);
  EXPECT_NEAR(ship->Up().Z(), 1, 1e-6);
  EXPECT_EQ(behaviour->Body(), DynamicBehaviourOf(ship)->Body());
}

TEST_F(ODEBehaviours, AShipWithCollapsedAxesGetsAnUnturnedBodyInsteadOfAnAbort) {
  // A zero direction or a zero scale leaves the scene object no axes to turn a body by.
  for (const bool zeroScale : {false, true}) {
    SCOPED_TRACE(zeroScale ? "zero scale" : "zero direction");
    ship->Direction().SetVector(zeroScale ? 1 : 0, 0, 0);
    ship->Scale().SetVector(zeroScale ? 0 : 1, zeroScale ? 0 : 1, zeroScale ? 0 : 1);
    TGLODEDynamicBehaviour *behaviour = LoadShip();
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->Body(), nullptr);
    const dReal *r = dBodyGetRotation(behaviour->Body());
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_EQ(r[4 * i + j], i == j ? 1 : 0) << i << ", " << j;
    manager->Step(0.02);
    EXPECT_NEAR(ship->Position().Z(), -3, 1e-6);
  }
}

TEST_F(ODEBehaviours, AFreedBehaviourTakesItsGeometryOutOfTheLivingSpace) {
  // A geometry left behind would collide as an invisible box on behalf of freed memory.
  LoadShip();
  // The box sits inside a transform geometry and the space holds only the transform, so one
  // element counts as one.
  ASSERT_EQ(dSpaceGetNumGeoms(manager->Space()), 1);
  LoadShip(); // replaces the behaviour
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 1);
  manager->Step(0.02);
  EXPECT_NEAR(ship->Position().Z(), -3, 1e-6) << "no ghost box pushes the new one";
  // Deletes the ship along with its behaviour, so ship must not be used from here on. The step at
  // the end would walk over any geometry still in the space.
  scene->Objects().DeleteChildren();
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 0);
  manager->Step(0.02);
}

TEST_F(ODEBehaviours, TwoBoxesWriteTheClassNameOnceAndCoordinatesAreStoredOnlyWhenChanged) {
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(ship);
  behaviour->Elements().AddNew("TODEElementBox");
  auto *second = static_cast<TODEBaseElement *>(behaviour->Elements().AddNew("TODEElementBox"));
  second->Position().SetPoint(0, 0, 1);
  const Bytes elements = behaviour->Elements().SaveToBytes();
  const Bytes firstItem = ConcatBytes({{2, 2}, ArchiveString("TODEElementBox")});
  ASSERT_TRUE(std::equal(firstItem.begin(), firstItem.end(), elements.begin()));
  const std::size_t firstRecord = 40; // named item 7, base 2 + 3 x 3 coordinates + density 5, box 2 + 15
  // 18 + 40 + 2 + 40 + 16 = 116: the second element has a two-byte reference in place of its
  // 16-byte name, and its moved position adds four singles.
  EXPECT_EQ(elements.size(), firstItem.size() + firstRecord + 2 + firstRecord + 16);
  const std::size_t secondStart = firstItem.size() + firstRecord;
  EXPECT_EQ(Bytes(elements.begin() + secondStart, elements.begin() + secondStart + 2), (Bytes{2, 0}))
      << "class reference 0, not the name again";
  const std::size_t position = secondStart + 2 + 7 + 2;
  EXPECT_EQ(Bytes(elements.begin() + position, elements.begin() + position + 3), (Bytes{2, 0, 9}));
  EXPECT_EQ(Bytes(elements.begin() + position + 3, elements.begin() + position + 19),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}));
}

TEST_F(ODEBehaviours, AnElementOffCentrePlacesItsGeometryAndMassThere) {
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(ship);
  behaviour->SetManager(manager);
  auto *box = static_cast<TODEElementBox *>(behaviour->CreateElement("TODEElementBox"));
  ASSERT_NE(box, nullptr);
  box->Position().SetPoint(0, 0, 1);
  const dReal *offset = dGeomGetPosition(box->Geom());
  EXPECT_EQ(offset[2], 1) << "relative to the transform, that is to the body";
  EXPECT_EQ(box->Mass().c[2], 1);

  const double massBefore = behaviour->Mass().mass;
  box->SetBoxWidth(2);
  dVector3 lengths;
  dGeomBoxGetLengths(box->Geom(), lengths);
  EXPECT_EQ(lengths[0], 2) << "the geometry changes at once";
  EXPECT_EQ(box->Mass().mass, 2);
  EXPECT_EQ(behaviour->Mass().mass, massBefore) << "the body's mass waits for its owner";
}

TEST_F(ODEBehaviours, ManagerBindingAndEnabled) {
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(ship);
  EXPECT_TRUE(behaviour->Enabled()) << "no body reads as enabled";
  behaviour->SetEnabled(false);
  behaviour->AddForce({1, 0, 0}); // nothing to push: no crash
  behaviour->SetManager(manager);
  ASSERT_NE(behaviour->Body(), nullptr);
  EXPECT_EQ(manager->Objects().size(), 1u);
  behaviour->SetManager(manager);
  EXPECT_EQ(manager->Objects().size(), 1u) << "the same manager again does nothing";
  behaviour->SetEnabled(false);
  EXPECT_EQ(dBodyIsEnabled(behaviour->Body()), 0);
  EXPECT_FALSE(behaviour->Enabled());
  behaviour->SetManager(nullptr);
  EXPECT_TRUE(manager->Objects().empty());
  EXPECT_EQ(behaviour->Body(), nullptr) << "unbinding takes the body out of the world";
  // The disabled state belonged to the body and went with it.
  EXPECT_TRUE(behaviour->Enabled());
}

TEST_F(ODEBehaviours, BindingToAnotherManagerMovesBodyAndGeometriesThere) {
  auto *other = CreateComponent<TGLODEManager>(&form);
  TGLODEDynamicBehaviour *behaviour = LoadShip();
  dBodySetLinearVel(behaviour->Body(), 0, 0, 1);
  // One unit a second for half a second takes the body from z = -3 to -2.5. The step writes that
  // to the ship, and the new body is made from the ship's place, so nothing has to be copied from
  // the old body.
  manager->Step(0.5);
  behaviour->SetManager(other);
  EXPECT_TRUE(manager->Objects().empty());
  ASSERT_EQ(other->Objects().size(), 1u);
  ASSERT_NE(behaviour->Body(), nullptr);
  EXPECT_EQ(dBodyGetWorld(behaviour->Body()), other->World());
  EXPECT_NEAR(dBodyGetPosition(behaviour->Body())[2], -2.5, 1e-6) << "made where the ship stands";
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 0);
  EXPECT_EQ(dSpaceGetNumGeoms(other->Space()), 1);
  delete manager; // the first manager goes: nothing of the behaviour was left in it
  other->Step(0.02);

  behaviour->SetManager(nullptr);
  delete other;
  behaviour->AddForce({1, 0, 0});
  behaviour->AddForceAtRelPos({1, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(behaviour->Enabled());
  EXPECT_FALSE(ship->BehavioursData().empty());
}

TEST_F(ODEBehaviours, AnElementFinalizedAndInitializedAgainWrapsOneGeometry) {
  TGLODEDynamicBehaviour *behaviour = LoadShip();
  TODEBaseElement *box = behaviour->Elements().Element(0);
  box->Finalize();
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 0) << "an element left alone collides no more";
  EXPECT_EQ(box->Geom(), nullptr);
  box->Initialize();
  // The second call finds the geometry in place and must leave it alone; wrapping it again would
  // put two transforms around one box, and the box would be freed twice.
  box->Initialize();
  EXPECT_EQ(dSpaceGetNumGeoms(manager->Space()), 1);
  EXPECT_NE(box->Geom(), nullptr);
  // The space frees the transform and its geometry once: the form frees manager, then scene.
}

TEST_F(ODEBehaviours, ACollisionHandlerMayUnbindOrFreeAParticipant) {
  for (bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "freed" : "unbound");
    auto *ball = scene->Objects().AddNewChild<TGLODEDummy>();
    auto *crate = scene->Objects().AddNewChild<TGLODEDummy>();
    ball->Elements().AddNew("TODEElementSphere");
    crate->Elements().AddNew("TODEElementBox");
    crate->Position().SetPoint(0, 0, 0.8f); // overlapping the ball
    // Without this the ball would never be due for the rolling friction list, and finding that
    // list empty would prove nothing.
    ball->Surface().SetRollingFrictionEnabled(true);
    ball->SetManager(manager);
    crate->SetManager(manager);
    int handled = 0;
    // The handler runs in the middle of the step, with the contact in hand. Once it returns, the
    // manager must notice that the ball has left and make neither a joint nor a friction entry for
    // it.
    manager->OnCollision = [&](TGLODEManager *, TODEParticipant *, TODEParticipant *, dContact &, bool &) {
      ++handled;
      if (freed)
        delete ball;
      else
        ball->SetManager(nullptr);
    };
    manager->Step(0.01);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(manager->NumContactJoints(), 0);
    EXPECT_TRUE(manager->RollingFrictionList().empty());
    EXPECT_EQ(manager->Objects().size(), 1u);
    manager->OnCollision = nullptr;
    manager->Step(0.01);
    // In the other pass the handler has deleted the ball already. The crate goes as well, or the
    // next pass would count it among the manager's objects.
    if (!freed)
      delete ball;
    delete crate;
  }
}
TEST_F(ODEBehaviours, ABoxDroppedOnAStaticBoxComesToRestOnIt) {
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(ship);
  behaviour->SetManager(manager);
  behaviour->CreateElement("TODEElementBox");
  dGeomID floor = ODECreateBox(manager->Space(), 20, 20, 1);
  dGeomSetPosition(floor, 0, 0, -6); // top face at z = -5.5
  manager->SetGravity({0, 0, -9.81f});
  dBodySetLinearVel(behaviour->Body(), 0, 0, -5);
  // Five seconds in all. The underside of the box falls 2 units, from -3.5 to -5.5, in about a
  // third of a second, which leaves the rest for settling.
  for (int i = 0; i < 500; ++i)
    manager->Step(0.01);
  const double z = dBodyGetPosition(behaviour->Body())[2];
  // The box's half height above the floor's top face, give or take the contact's softness; its
  // lowest corner may sit below the centre line when it lands turned, but never through.
  EXPECT_GT(z, -5.5 + 0.45);
  // Lying flat, the centre is at -5.0. Balanced on a corner it would be at -5.5 + 0.87, half the
  // diagonal of a unit cube, so a limit of -4.6 allows for a turned box but not for a hovering
  // one.
  EXPECT_LT(z, -5.5 + 0.9);
  EXPECT_LT(std::fabs(dBodyGetLinearVel(behaviour->Body())[2]), 0.05) << "at rest";
}

TEST_F(ODEBehaviours, BadArchivesRaiseTheirErrors) {
  struct Case {
    const char *what;
    Bytes bytes;
  };
  Bytes badVersion = ShipBehaviours;
  // Bytes 0 to 25 are the count and the class name; 26 is the tag of the version and 27 its value.
  badVersion[27] = 1; // behaviour item version
  Bytes unknownClass = ShipBehaviours;
  unknownClass[44 + 6] = 'X'; // "TODEElXmentBox"
  Bytes wrongTag = ShipBehaviours;
  wrongTag[58] = 6; // named item version as a String
  // The cut falls inside the second size: the first ends at byte 87, and the next has its tag at
  // 88 and its single at 89 to 92.
  Bytes truncated(ShipBehaviours.begin(), ShipBehaviours.begin() + 90);

  try {
    ship->SetBehavioursData(badVersion);
    ADD_FAILURE() << "a record of version 1 accepted";
  } catch (const EFilerError &e) {
    EXPECT_STREQ(e.what(), "TBehaviour : unknown archive version 1");
  }
  try {
    ship->SetBehavioursData(unknownClass);
    ADD_FAILURE() << "unknown class accepted";
  } catch (const EFilerError &e) {
    EXPECT_NE(std::string(e.what()).find("TODEElXmentBox"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ship->SetBehavioursData(wrongTag), EReadError);
  EXPECT_THROW(ship->SetBehavioursData(truncated), EReadError);
  for (std::size_t n = 0; n < ShipBehaviours.size(); ++n)
    EXPECT_ANY_THROW(ship->SetBehavioursData(Bytes(ShipBehaviours.begin(), ShipBehaviours.begin() + n))) << n;
  EXPECT_EQ(ship->Behaviours().Count(), 0);
}

TEST_F(ODEBehaviours, AManagerFreedFirstLeavesItsObjectsUnboundAndBindingAgainRebuildsThem) {
  TGLODEDynamicBehaviour *behaviour = LoadShip();
  auto *dummy = scene->Objects().AddNewChild<TGLODEDummy>();
  auto *sphere = static_cast<TODEElementSphere *>(dummy->Elements().AddNew("TODEElementSphere"));
  sphere->SetRadius(0.25f);
  dummy->SetManager(manager);
  ASSERT_NE(dummy->Body(), nullptr);
  // The manager goes while two objects are still bound to it. They have to be told, or they would
  // keep pointers to bodies and geometries that the library has freed.
  delete manager;
  EXPECT_EQ(behaviour->Manager(), nullptr);
  EXPECT_EQ(behaviour->Body(), nullptr);
  EXPECT_EQ(dummy->Manager(), nullptr);
  EXPECT_EQ(dummy->Body(), nullptr);
  auto *box = static_cast<TODEElementBox *>(behaviour->Elements().Element(0));
  EXPECT_EQ(box->Geom(), nullptr) << "the geometries went with the space";
  EXPECT_EQ(sphere->Geom(), nullptr);
  // Read from what the elements keep, not from freed geometries.
  EXPECT_EQ(box->BoxWidth(), 1);
  EXPECT_EQ(sphere->Radius(), 0.25f);
  EXPECT_FALSE(ship->BehavioursData().empty());
  behaviour->AddForce({1, 0, 0});

  auto *next = CreateComponent<TGLODEManager>(&form);
  behaviour->SetManager(next);
  dummy->SetManager(next);
  ASSERT_NE(behaviour->Body(), nullptr);
  ASSERT_NE(box->Geom(), nullptr);
  EXPECT_EQ(dGeomGetBody(box->GeomTransform()), behaviour->Body());
  EXPECT_EQ(dSpaceGetNumGeoms(next->Space()), 2);
  EXPECT_EQ(next->Objects().size(), 2u);
  next->Step(0.02);
}

TEST_F(ODEBehaviours, JointsRefuseAxesAndPlacesTheLibraryCannotTakeAndLeaveWithTheirWorld) {
  // The library aborts on an axis it cannot normalise and on parallel axes of two-axis joints.
  TODEJointHinge hinge(nullptr);
  hinge.SetManager(manager);
  ASSERT_NE(hinge.JointID(), nullptr);
  // A bound hinge has a joint to pass the axis on to, so the refusal comes from the setter itself
  // and not from a later step.
  EXPECT_THROW(hinge.Axis().SetVector(0, 0, 0), Exception);
  hinge.Axis().SetVector(0, 1, 0);
  EXPECT_THROW(hinge.Anchor().SetPoint(NAN, 0, 0), Exception);
  hinge.Anchor().SetPoint(1, 2, 3);

  TODEJointHinge2 hinge2(nullptr);
  hinge2.Axis2().SetVector(0, 0, 2); // along Axis
  try {
    hinge2.SetManager(manager);
    ADD_FAILURE() << "parallel axes were passed on";
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Axis and Axis2 are parallel: the joint needs two directions");
  }
  EXPECT_EQ(manager->Joints().size(), 2u) << "bound all the same, and told when the manager goes";
  hinge2.Axis2().SetVector(1, 0, 0); // a hinge-2 joining no bodies takes its axes later
  TODEJointUniversal universal(nullptr);
  universal.Axis().SetVector(INFINITY, 0, 0);
  EXPECT_THROW(universal.SetManager(manager), Exception);

  hinge.SetManager(nullptr);
  EXPECT_EQ(hinge.JointID(), nullptr) << "unbinding takes the joint out of the world";
  hinge.SetManager(manager);
  // The joints are locals and are destroyed after the manager, so each must have let go of its
  // world by then.
  delete manager;
  EXPECT_EQ(hinge.JointID(), nullptr);
  EXPECT_EQ(hinge2.Manager(), nullptr);
}

TEST_F(ODEBehaviours, ElementSizesGivenInCodeAreCheckedLikeThoseOfARecord) {
  // The library aborts the program on a geometry with a negative or NaN size.
  TGLODEDynamicBehaviour *behaviour = LoadShip();
  auto *box = static_cast<TODEElementBox *>(behaviour->Elements().Element(0));
  try {
    box->SetBoxWidth(-1);
    ADD_FAILURE() << "a negative width was taken";
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "TODEElementBox \"Box\": BoxWidth -1 is not a size: give a positive, finite size");
  }
  EXPECT_THROW(box->SetBoxDepth(NAN), Exception);
  auto *sphere = static_cast<TODEElementSphere *>(behaviour->CreateElement("TODEElementSphere"));
  EXPECT_THROW(sphere->SetRadius(INFINITY), Exception);
  EXPECT_EQ(box->BoxWidth(), 1);
  EXPECT_EQ(box->BoxDepth(), 1);
  EXPECT_EQ(sphere->Radius(), 0.5f);
  manager->Step(0.02);
}

} // namespace
