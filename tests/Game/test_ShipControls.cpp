/*
 * Checks how held keys and gamepad input become forces, torques and velocity changes on the ship's
 * physics body. A test sets the shared keyboard or gamepad state, calls Controls() once to apply
 * it, and reads the result from the body's force and torque accumulators before any physics step.
 * One test steps the world as well, to see the ship really move. Because input state is shared by
 * the whole process and forces add up on the body, both have to be cleared between cases.
 */
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/App/Gamepad.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "PhysicsWorldTest.h"
#include "ShipControls.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace driftfield;

namespace {

// The ship as the form makes it: a 1 x 1 x 1 box of density 1 on a body at (0, 0, -3), nose
// along +Y, up along +Z, in a world without gravity.
class ShipControls : public PhysicsWorldTest {
protected:
  void SetUp() override {
    KeyboardState().ReleaseAll();
    GamepadState().Release();
    ship = AddShip();
    behaviour = DynamicBehaviourOf(ship);
    // The manager and the box come before the body is fetched, so the pointer kept here is that of
    // the finished body, with the box's mass of 1.
    behaviour->SetManager(manager);
    behaviour->CreateElement("TODEElementBox");
    body = behaviour->Body();
  }
  void TearDown() override {
    // The input state outlives the fixture; a key left down here would steer the ship of the next
    // test.
    KeyboardState().ReleaseAll();
    GamepadState().Release();
  }

  // Keys are added to those already held and nothing is released, so a caller that wants only
  // these calls ReleaseAll first.
  void Press(std::initializer_list<std::uint8_t> keys) {
    for (auto k : keys)
      KeyboardState().SetKeyDown(k, true);
  }
  // The axes are read from the ship at each call, so the push follows the way it points at that
  // moment.
  void Controls() {
    ApplyShipControlsTo(*behaviour, ship->Direction().AsAffineVector(), ship->Up().AsAffineVector());
  }
  // ODE empties this accumulator at each world step, so it tells what Controls() applied only
  // until the next Step.
  TAffineVector Force() const { return ODEToAffine(dBodyGetForce(body)); }
  TAffineVector Torque() const { return ODEToAffine(dBodyGetTorque(body)); }

  TGLDummyCube *ship = nullptr;
  TGLODEDynamicBehaviour *behaviour = nullptr;
  dBodyID body = nullptr;
};

// The turning keys push one unit away from the centre, so the torque in the table is offset x
// force. For Up, (0, 1, 0) x (0, 0, -10) gives (-10, 0, 0); for Shift Left, (-1, 0, 0) x (0, 0,
// -10) gives (0, -10, 0).
TEST_F(ShipControls, EachKeyPushesOrTurnsTheShipItsOwnWay) {
  struct Case {
    const char *keys;
    // The list's values live as long as the table because the cases are brace-initialised in
    // place; assigning a list to a Case later would leave this member dangling.
    std::initializer_list<std::uint8_t> pressed;
    TAffineVector force, torque;
  };
  // Side is Direction x Up = (1, 0, 0); Nose is one unit along the body's Z, which is the
  // ship's Direction (0, 1, 0); Flank one unit along the body's X, which is (-1, 0, 0).
  const Case cases[] = {
      {"w", {'W'}, {0, 50, 0}, {0, 0, 0}},
      {"s", {'S'}, {0, -50, 0}, {0, 0, 0}},
      {"a", {'A'}, {-50, 0, 0}, {0, 0, 0}},
      {"d", {'D'}, {50, 0, 0}, {0, 0, 0}},
      {"Up: nose down", {VK_UP}, {0, 0, -10}, {-10, 0, 0}},
      {"Down: nose up", {VK_DOWN}, {0, 0, 10}, {10, 0, 0}},
      {"Left: nose to the left", {VK_LEFT}, {-10, 0, 0}, {0, 0, 10}},
      {"Right: nose to the right", {VK_RIGHT}, {10, 0, 0}, {0, 0, -10}},
      {"Shift Left: roll", {VK_SHIFT, VK_LEFT}, {0, 0, -10}, {0, -10, 0}},
      {"Shift Right: roll", {VK_SHIFT, VK_RIGHT}, {0, 0, 10}, {0, 10, 0}},
      {"Shift alone", {VK_SHIFT}, {0, 0, 0}, {0, 0, 0}},
      {"Left and Right together", {VK_LEFT, VK_RIGHT}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    // Forces add up until a step, and no step runs here: without the reset, 's' after 'w' would
    // read 0 instead of -50.
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
    KeyboardState().ReleaseAll();
    Press(c.pressed);
    Controls();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(Force()[k], c.force[k], 1e-4) << c.keys << " force " << k;
      EXPECT_NEAR(Torque()[k], c.torque[k], 1e-4) << c.keys << " torque " << k;
    }
  }
}

TEST_F(ShipControls, CapitalLettersAreTheSameKeysAndXStopsTheShipDead) {
  // 'W' typed with Shift: the key is the same.
  Press({VK_SHIFT, CharToVirtualKey('W')});
  Controls();
  EXPECT_NEAR(Force().Y, 50, 1e-4);

  KeyboardState().ReleaseAll();
  // Only the force needs clearing: Shift with W left no torque, so the -10 checked below comes
  // from VK_UP alone.
  dBodySetForce(body, 0, 0, 0);
  dBodySetLinearVel(body, 3, 4, 5);
  dBodySetAngularVel(body, 1, 1, 1);
  // 's' and 'x' push back once, then 'x' clears that push with the velocities; the turn of
  // this frame stays.
  Press({'S', 'X', VK_UP});
  Controls();
  // VK_UP pushes with (0, 0, -10) too, so an exact zero means that the stop wipes the force of the
  // turn as well, though not its torque.
  EXPECT_EQ(Force(), (TAffineVector{0, 0, 0}));
  EXPECT_NEAR(Torque().X, -10, 1e-4);
  const dReal *v = dBodyGetLinearVel(body);
  EXPECT_EQ(v[0] + v[1] + v[2], 0);
  const dReal *w = dBodyGetAngularVel(body);
  EXPECT_EQ(w[0] + w[1] + w[2], 0);
}

TEST_F(ShipControls, SpeedCapAndSpinDamping) {
  // The cap keeps the direction and scales the length to 50: 50 / 60 of (36, 48) is (30, 40).
  dBodySetLinearVel(body, 36, 48, 0); // 60 along (0.6, 0.8, 0)
  // The expected spins fit a loss per call of a tenth of the square root of the spin, taken on
  // each axis by itself: 4 loses 0.2, 0.01 loses exactly all of itself, and 0.0025 below loses
  // 0.005.
  dBodySetAngularVel(body, 4, -0.01, 0);
  Controls();
  const dReal *v = dBodyGetLinearVel(body);
  EXPECT_NEAR(v[0], 30, 1e-5);
  EXPECT_NEAR(v[1], 40, 1e-5);
  const dReal *w = dBodyGetAngularVel(body);
  EXPECT_NEAR(w[0], 3.8, 1e-12);
  EXPECT_NEAR(w[1], 0, 1e-15);
  EXPECT_EQ(w[2], 0);

  dBodySetLinearVel(body, 30, 40, 0); // exactly 50: left alone
  dBodySetAngularVel(body, 0.0025, 0, 0);
  Controls();
  EXPECT_EQ(dBodyGetLinearVel(body)[1], 40);
  // Below 0.01 the damping takes away more than the spin: it flips sign.
  EXPECT_NEAR(dBodyGetAngularVel(body)[0], 0.0025 - 0.005, 1e-12);
}

TEST_F(ShipControls, TheShipMovesAlongItsDirectionWithWAndStaysPutWithoutKeys) {
  for (int i = 0; i < 50; ++i) {
    Controls();
    manager->Step(0.02);
  }
  EXPECT_NEAR(ship->Position().Y(), 0, 1e-6);
  EXPECT_NEAR(ship->Position().Z(), -3, 1e-6);
  Press({'W'});
  for (int i = 0; i < 50; ++i) {
    // The controls are applied before every step because a step uses up the force. At mass 1, a
    // force of 50 adds 1 to the speed each 0.02, which carries the ship about 25 units in 50
    // steps, clear of the 20 asked for.
    Controls();
    manager->Step(0.02);
  }
  EXPECT_GT(ship->Position().Y(), 20);
  EXPECT_NEAR(ship->Position().X(), 0, 1e-4);
  EXPECT_NEAR(ship->Position().Z(), -3, 1e-4);
}

// The expected values fit adding key and stick and then limiting the sum to 1: W with half a stick
// forward is 1.5, held to 1, so 50; W with half a stick back is 0.5, so 25. Half a stick gives
// exactly half the force, so the dead zone is cut out without rescaling the rest.
TEST_F(ShipControls, ThePadPushesAsTheKeysDoScaledByTheSticksDeflection) {
  using A = TGamepadAxis;
  using B = TGamepadButton;
  struct Case {
    const char *what;
    A axis;
    float value;
    std::initializer_list<std::uint8_t> keys;
    TAffineVector force, torque;
  };
  // The same forces as the table of the keys above, at the stick's share of them.
  const Case cases[] = {
      {"left stick pushed away: thrust", A::gaLeftY, -1, {}, {0, 50, 0}, {0, 0, 0}},
      {"half way: half the thrust", A::gaLeftY, -0.5f, {}, {0, 25, 0}, {0, 0, 0}},
      {"pulled back: reverse", A::gaLeftY, 0.5f, {}, {0, -25, 0}, {0, 0, 0}},
      {"left stick left: slide left", A::gaLeftX, -0.5f, {}, {-25, 0, 0}, {0, 0, 0}},
      {"left stick right: slide right", A::gaLeftX, 1, {}, {50, 0, 0}, {0, 0, 0}},
      {"right stick away: nose down", A::gaRightY, -1, {}, {0, 0, -10}, {-10, 0, 0}},
      {"right stick back: nose up", A::gaRightY, 0.5f, {}, {0, 0, 5}, {5, 0, 0}},
      {"right stick left: nose left", A::gaRightX, -1, {}, {-10, 0, 0}, {0, 0, 10}},
      {"right stick right: nose right", A::gaRightX, 0.5f, {}, {5, 0, 0}, {0, 0, -5}},
      {"inside the dead zone: nothing", A::gaLeftY, -0.1f, {}, {0, 0, 0}, {0, 0, 0}},
      {"beyond full: full", A::gaLeftY, -3, {}, {0, 50, 0}, {0, 0, 0}},
      {"key and stick together: the key's force", A::gaLeftY, -0.5f, {'W'}, {0, 50, 0}, {0, 0, 0}},
      {"against each other: they cancel", A::gaLeftY, 0.5f, {'W'}, {0, 25, 0}, {0, 0, 0}},
      {"Right and the stick together: the key's turn", A::gaRightX, 1, {VK_RIGHT}, {10, 0, 0}, {0, 0, -10}},
      {"Shift makes Left a roll; the stick still turns the nose",
       A::gaRightX,
       0.5f,
       {VK_SHIFT, VK_LEFT},
       {5, 0, -10},
       {0, -10, -5}},
  };
  for (const auto &c : cases) {
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
    KeyboardState().ReleaseAll();
    // Releasing the pad puts the axis of the previous case back to rest, so one axis at a time is
    // deflected.
    GamepadState().Release();
    GamepadState().SetAxis(c.axis, c.value);
    Press(c.keys);
    Controls();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(Force()[k], c.force[k], 1e-4) << c.what << " force " << k;
      EXPECT_NEAR(Torque()[k], c.torque[k], 1e-4) << c.what << " torque " << k;
    }
  }

  // The shoulders roll as Shift with Left or Right; with Shift+Left held too, no harder.
  const std::pair<B, float> shoulders[] = {{B::gbLeftShoulder, -10}, {B::gbRightShoulder, 10}};
  for (const auto &[button, roll] : shoulders) {
    // Only the torque is checked in this loop, so the force is left to add up.
    dBodySetTorque(body, 0, 0, 0);
    GamepadState().Release();
    KeyboardState().ReleaseAll();
    GamepadState().SetButton(button, true);
    if (roll < 0)
      Press({VK_SHIFT, VK_LEFT});
    Controls();
    // The nose points along +Y, so roll is the torque's Y. The first pass holds the left shoulder
    // and Shift+Left together and still expects -10, not -20.
    EXPECT_NEAR(Torque().Y, roll, 1e-4);
  }

  // The south button stops dead, as 'x' does.
  GamepadState().Release();
  KeyboardState().ReleaseAll();
  dBodySetLinearVel(body, 3, 4, 5);
  dBodySetAngularVel(body, 1, 1, 1);
  GamepadState().SetButton(B::gbSouth, true);
  // Full thrust is asked for in the same frame, so the zero force below shows that the stop wins
  // over it.
  GamepadState().SetAxis(A::gaLeftY, -1);
  Controls();
  EXPECT_EQ(Force(), (TAffineVector{0, 0, 0}));
  const dReal *v = dBodyGetLinearVel(body);
  EXPECT_EQ(v[0] + v[1] + v[2], 0);
}

} // namespace
