#include "DummyCube.h"
#include "GLODEBehaviours.h"
#include "GLODEManager.h"
#include "GLODEObjects.h"
#include "Keyboard.h"
#include "ODEGL.h"
#include "ODEImport.h"
#include "PhysicsClasses.h"
#include "PhysicsWorldTest.h"
#include "Scene.h"
#include "ShipControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The ship as the form makes it: a 1 x 1 x 1 box of density 1 on a body at (0, 0, -3), nose
// along +Y, up along +Z, in a world without gravity.
class ShipControls : public PhysicsWorldTest {
protected:
  void SetUp() override {
    KeyboardState().ReleaseAll();
    ship = AddShip();
    behaviour = DynamicBehaviourOf(ship);
    behaviour->SetManager(manager);
    behaviour->CreateElement("TODEElementBox");
    body = behaviour->Body();
  }
  void TearDown() override { KeyboardState().ReleaseAll(); }

  void Press(std::initializer_list<std::uint8_t> keys) {
    for (auto k : keys)
      KeyboardState().SetKeyDown(k, true);
  }
  void Controls() {
    ApplyShipControlsTo(*behaviour, ship->Direction().AsAffineVector(), ship->Up().AsAffineVector());
  }
  TAffineVector Force() const { return ODEToAffine(dBodyGetForce(body)); }
  TAffineVector Torque() const { return ODEToAffine(dBodyGetTorque(body)); }

  TGLDummyCube *ship = nullptr;
  TGLODEDynamicBehaviour *behaviour = nullptr;
  dBodyID body = nullptr;
};

TEST_F(ShipControls, EachKeyPushesOrTurnsTheShipItsOwnWay) {
  struct Case {
    const char *keys;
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
  dBodySetForce(body, 0, 0, 0);
  dBodySetLinearVel(body, 3, 4, 5);
  dBodySetAngularVel(body, 1, 1, 1);
  // 's' and 'x' push back once, then 'x' clears that push with the velocities; the turn of
  // this frame stays.
  Press({'S', 'X', VK_UP});
  Controls();
  EXPECT_EQ(Force(), (TAffineVector{0, 0, 0}));
  EXPECT_NEAR(Torque().X, -10, 1e-4);
  const dReal *v = dBodyGetLinearVel(body);
  EXPECT_EQ(v[0] + v[1] + v[2], 0);
  const dReal *w = dBodyGetAngularVel(body);
  EXPECT_EQ(w[0] + w[1] + w[2], 0);
}

TEST_F(ShipControls, SpeedCapAndSpinDamping) {
  dBodySetLinearVel(body, 36, 48, 0); // 60 along (0.6, 0.8, 0)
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
    Controls();
    manager->Step(0.02);
  }
  EXPECT_GT(ship->Position().Y(), 20);
  EXPECT_NEAR(ship->Position().X(), 0, 1e-4);
  EXPECT_NEAR(ship->Position().Z(), -3, 1e-4);
}

} // namespace
