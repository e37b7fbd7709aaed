/*
 * Checks the manager's contact rules on bare library objects, and apart from that the surface
 * settings and the matrix conversions. A test participant puts a geometry into the manager's space
 * with itself as the geometry's data. Step collides the space, finds the participants again
 * through that data, runs the manager's handler and then the object's, and turns what was not
 * vetoed into contact joints. Distances are picked for a small known overlap: a ball of radius 0.5
 * at z = 0.9 reaches down to 0.4, into a ground whose top is at 0.5.
 */
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace driftfield;

namespace {

TEST(ODECollisionSurface, DefaultsAndModeMapping) {
  TODECollisionSurface surface;
  EXPECT_EQ(surface.SurfaceMode(), 0);
  EXPECT_EQ(surface.Mu(), 1000);
  EXPECT_FLOAT_EQ(surface.RollingFrictionCoeff(), 0.001f);
  EXPECT_FALSE(surface.RollingFrictionEnabled());

  // The setter translates each csm member to a library flag and the getter translates back, so
  // code on either side must not assume that the two sets have equal values.
  surface.SetSurfaceMode(csmMu2 | csmBounce | csmSlip2);
  // The library's own flag for each member, whatever its bit position.
  EXPECT_EQ(surface.SurfaceParams.mode, dContactMu2 | dContactBounce | dContactSlip2);
  EXPECT_EQ(surface.SurfaceMode(), csmMu2 | csmBounce | csmSlip2);
  surface.SurfaceParams.mode |= dContactMotionN | dContactRolling; // not members: ignored
  EXPECT_EQ(surface.SurfaceMode(), csmMu2 | csmBounce | csmSlip2);

  surface.SetBounce_Vel(0.25);
  EXPECT_EQ(surface.SurfaceParams.bounce_vel, 0.25);
  EXPECT_EQ(surface.SurfaceParams.bounce, 0);

  TODECollisionSurface copy;
  surface.SetRollingFrictionEnabled(true);
  surface.SetRollingFrictionCoeff(0.5f);
  // Assign has to carry the rolling friction settings along with the library's own parameters.
  copy.Assign(surface);
  EXPECT_EQ(copy.SurfaceParams.mode, surface.SurfaceParams.mode);
  EXPECT_EQ(copy.Bounce_Vel(), 0.25);
  EXPECT_TRUE(copy.RollingFrictionEnabled());
  EXPECT_EQ(copy.RollingFrictionCoeff(), 0.5f);
}

TEST(ODEGL, ConversionsTransposeAndRoundTripANonSymmetricRotation) {
  dMatrix3 identity;
  dRSetIdentity(identity);
  const dReal position[4] = {1, 2, 3, 0};
  TMatrix m = ODEToSceneMatrix(identity, position);
  TMatrix expected = IdentityHmgMatrix;
  expected[3] = {1, 2, 3, 1};
  EXPECT_EQ(m, expected);

  // A quarter turn differs from its transpose in the sign of two entries, so a forgotten
  // transposition shows; the identity above could not show it.
  const TMatrix quarterTurn = CreateRotationMatrix(ZVector, DegToRad(90));
  dMatrix3 r;
  SceneToODERotation(quarterTurn, r);
  // The body's X axis is a column of the library's matrix.
  EXPECT_NEAR(r[0], quarterTurn[0].X, 1e-7);
  EXPECT_NEAR(r[4], quarterTurn[0].Y, 1e-7);
  EXPECT_NEAR(r[1], quarterTurn[1].X, 1e-7);
  EXPECT_EQ(r[3], 0);
  const TMatrix back = ODEToSceneMatrix(r, position);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_FLOAT_EQ(back[i][j], quarterTurn[i][j]) << i << "," << j;

  const dReal v[3] = {0.5, -1.25, 3};
  EXPECT_EQ(ODEToAffine(v), (TAffineVector{0.5f, -1.25f, 3}));
}

// A minimal participant for the manager's contact rules: a sphere on a body of its own, or a
// static box when it has no body.
class TTestParticipant : public TODEParticipant {
public:
  TTestParticipant(TGLODEManager &manager, bool withBody, dReal z) : TODEParticipant(TKind::pkObject) {
    geom = withBody ? ODECreateSphere(manager.Space(), 0.5) : ODECreateBox(manager.Space(), 10, 10, 1);
    if (withBody) {
      body = dBodyCreate(manager.World());
      dMass mass;
      dMassSetSphere(&mass, 1, 0.5);
      // At density 1 the sphere would weigh about 0.52; this scales its mass and inertia to a
      // total of 1.
      dMassAdjust(&mass, 1);
      dBodySetMass(body, &mass);
      dGeomSetBody(geom, body);
      dBodySetPosition(body, 0, 0, z);
    } else {
      dGeomSetPosition(geom, 0, 0, z);
    }
    // The data is an untyped pointer that is read back as a TODEParticipant, so the cast to
    // exactly that type must come before the type is lost.
    dGeomSetData(geom, static_cast<TODEParticipant *>(this));
  }
  dBodyID ParticipantBody() const override { return body; }
  // Both are made in the manager's space and world, and this class destroys neither. A geometry
  // still in the space points back at its participant, so a test must not step again once that
  // participant is out of scope.
  dGeomID geom = nullptr;
  dBodyID body = nullptr;
};

class ODEManager : public ::testing::Test {
protected:
  // Declared first, so that it is built before the manager and destroyed after it.
  TODELibrary library;
  TGLODEManager manager{nullptr};
};

TEST_F(ODEManager, MeanOfSurfacesAndHandlersSeeVetoedContacts) {
  TTestParticipant ground(manager, false, 0), ball(manager, true, 0.9);
  ground.Surface().SetMu(0);
  int objectCalls = 0;
  double seenMu = -1;
  manager.OnCollision = [&](TGLODEManager *, TODEParticipant *, TODEParticipant *, dContact &c,
                            bool &handle) {
    seenMu = c.surface.mu;
    handle = false;
  };
  ball.OnCollision = [&](TGLODEManager *, TODEParticipant *other, const dContact &) {
    EXPECT_EQ(other, &ground);
    ++objectCalls;
  };
  manager.Step(0.01);
  EXPECT_EQ(seenMu, 500) << "mean of 1000 and 0";
  EXPECT_EQ(objectCalls, 1) << "object handlers run after a veto";
  EXPECT_EQ(manager.NumContactJoints(), 0);

  manager.OnCollision = nullptr;
  manager.Step(0.01);
  EXPECT_EQ(manager.NumContactJoints(), 1) << "at most one contact per pair";
}

TEST_F(ODEManager, AHandlerChangingTheContactChangesTheJoint) {
  TTestParticipant ground(manager, false, 0), ball(manager, true, 0.95);
  // The ball's underside is at 0.45 against a ground top of 0.5, moving down at 1. A bounce of 1
  // turns that into about 1 upwards, and the limit of 0.5 leaves room for the solver.
  dBodySetLinearVel(ball.body, 0, 0, -1);
  // A bouncy contact sends the ball back up; the default one only stops it.
  manager.OnCollision = [](TGLODEManager *, TODEParticipant *, TODEParticipant *, dContact &c, bool &) {
    c.surface.mode |= dContactBounce;
    c.surface.bounce = 1;
  };
  manager.Step(0.01);
  EXPECT_GT(dBodyGetLinearVel(ball.body)[2], 0.5);
}

TEST_F(ODEManager, RollingFrictionDampsSpinOncePerContact) {
  TTestParticipant ground(manager, false, 0), ball(manager, true, 0.9);
  TTestParticipant second(manager, false, 1.8); // a second thing touching the ball from above
  ball.Surface().SetRollingFrictionEnabled(true);
  dBodySetAngularVel(ball.body, 0, 0, 1);
  // So short a step gives forces no time to change the spin, which leaves the damping: each
  // contact takes off a share of 0.001, and two give 0.999 * 0.999 = 0.998001.
  manager.Step(1e-9);
  EXPECT_NEAR(dBodyGetAngularVel(ball.body)[2], 0.999 * 0.999, 1e-6);
  EXPECT_TRUE(manager.RollingFrictionList().empty());
}

TEST_F(ODEManager, JoinedBodiesMakeNoContactAndFreeBodiesKeepTheirVelocity) {
  TTestParticipant a(manager, true, 0), b(manager, true, 0.5);
  // The two spheres overlap by half a unit, so it is the joint alone that keeps the handler from
  // being called.
  dJointID joint = dJointCreateBall(manager.World(), nullptr);
  dJointAttach(joint, a.body, b.body);
  int calls = 0;
  manager.OnCollision = [&](TGLODEManager *, TODEParticipant *, TODEParticipant *, dContact &, bool &) {
    ++calls;
  };
  manager.Step(0.01);
  EXPECT_EQ(calls, 0);
  dJointDestroy(joint);

  TTestParticipant drifter(manager, true, 100);
  dBodySetLinearVel(drifter.body, 1, 2, 3);
  for (int i = 0; i < 10; ++i)
    manager.Step(0.1);
  const dReal *v = dBodyGetLinearVel(drifter.body);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
}

TEST_F(ODEManager, AGeometryWithoutOwnerGetsTheFixedSurface) {
  ODECreateBox(manager.Space(), 10, 10, 1); // carries no participant
  TTestParticipant ball(manager, true, 0.9);
  ball.Surface().SetMu(0);
  int calls = 0;
  manager.OnCollision = [&](TGLODEManager *, TODEParticipant *, TODEParticipant *, dContact &, bool &) {
    ++calls;
  };
  manager.Step(0.01);
  // With no participant on one side the handler has nobody to be told about and is skipped, yet
  // the contact still gets its joint.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(manager.NumContactJoints(), 1);
}

TEST_F(ODEManager, AStepOfNoLengthPausesAndOneOfNoPositiveFiniteLengthIsRefused) {
  // The library aborts the process on such a step; a paused cadencer sends 0.
  TTestParticipant ball(manager, true, 5);
  dBodySetLinearVel(ball.body, 1, 0, 0);
  manager.Step(0);
  for (double dt : {-0.01, std::nan(""), double(INFINITY), -double(INFINITY)}) {
    SCOPED_TRACE(dt);
    EXPECT_THROW(manager.Step(dt), EInvalidArgument);
  }
  EXPECT_EQ(dBodyGetPosition(ball.body)[0], 0);
  manager.Step(0.5);
  EXPECT_NEAR(dBodyGetPosition(ball.body)[0], 0.5, 1e-9);
}

TEST_F(ODEManager, AHandlerMayMakeAParticipantLeaveDuringTheStep) {
  // The ball rolls with friction against two things; the first contact's handler makes the
  // ball leave, as an unbinding or a freeing object does: nothing of it may be touched after.
  TTestParticipant ground(manager, false, 0), ball(manager, true, 0.9), roof(manager, false, 1.8);
  ball.Surface().SetRollingFrictionEnabled(true);
  int handled = 0;
  manager.OnCollision = [&](TGLODEManager *, TODEParticipant *, TODEParticipant *, dContact &, bool &) {
    ++handled;
    // The manager has to forget the ball before its geometry and body are destroyed, because
    // contacts and friction entries of the running step may still refer to them.
    manager.ForgetParticipant(&ball);
    dGeomDestroy(ball.geom);
    dBodyDestroy(ball.body);
    ball.geom = nullptr;
    ball.body = nullptr;
  };
  manager.Step(0.01);
  EXPECT_EQ(handled, 1) << "the second contact of the ball is dropped with it";
  EXPECT_EQ(manager.NumContactJoints(), 0);
  EXPECT_TRUE(manager.RollingFrictionList().empty());
}

TEST_F(ODEManager, AGeometryBeyondTheReachOfCollisionFailsTheStepBeforeAnythingMoves) {
  // The space the manager hands out aborts the program on such a geometry when the library
  // collides it, and no pass can order one at NaN.
  TTestParticipant ball(manager, true, 0), far(manager, true, 0);
  dBodySetLinearVel(ball.body, 1, 0, 0);
  for (dReal x : {dReal(2e8), dReal(-1e30), std::nan("")}) {
    SCOPED_TRACE(x);
    dBodySetPosition(far.body, x, 0, 0);
    try {
      manager.Step(0.5);
      ADD_FAILURE() << "the step went through";
    } catch (const Exception &e) {
      EXPECT_NE(
          std::string(e.what()).find("lies beyond the reach of collision, 100000000 units from the origin"),
          std::string::npos)
          << e.what();
    }
    EXPECT_EQ(dBodyGetPosition(ball.body)[0], 0);
  }
  // This is just inside the limit of 1e8: the step goes through, and the failed ones before it
  // have left nothing behind that stops it.
  dBodySetPosition(far.body, 9e7, 0, 0);
  manager.Step(0.5);
  EXPECT_NEAR(dBodyGetPosition(ball.body)[0], 0.5, 1e-9);
}

} // namespace
