#include "ShipControls.h"

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Platform/App/Gamepad.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <algorithm>
#include <cmath>

using namespace driftfield;

float StickDeflection(float axis) {
  const float deflection = std::clamp(axis, -1.0f, 1.0f);
  return std::fabs(deflection) < PadDeadZone ? 0.0f : deflection;
}

namespace {

// Points on the ship, in the body's own frame.
constexpr TAffineVector Nose{0, 0, 1};
constexpr TAffineVector Flank{1, 0, 0};

// The share of a push one way of a stick: 0 to 1.
float Towards(float deflection) { return deflection > 0 ? deflection : 0.0f; }

// A key's full push and the pad's share together, never more than the key alone.
float Together(bool key, float pad) { return std::min(1.0f, (key ? 1.0f : 0.0f) + pad); }

// How hard each control pushes this frame, from 0 to 1.
struct TShipPushes {
  float Forward, Reverse, SlideLeft, SlideRight;
  float NoseDown, NoseUp, RollLeft, RollRight, NoseLeft, NoseRight;
  bool StopDead;
};

TShipPushes ReadPushes() {
  const TGamepadState &pad = GamepadState();
  const float leftX = StickDeflection(pad.Axis(TGamepadAxis::gaLeftX));
  const float leftY = StickDeflection(pad.Axis(TGamepadAxis::gaLeftY));
  const float rightX = StickDeflection(pad.Axis(TGamepadAxis::gaRightX));
  const float rightY = StickDeflection(pad.Axis(TGamepadAxis::gaRightY));
  TShipPushes p;
  // The keys are asked in the order the keyboard's taps rely on.
  p.Forward = Together(IsKeyDown('w'), Towards(-leftY));
  p.Reverse = Together(IsKeyDown('s') || IsKeyDown('x'), Towards(leftY));
  p.SlideLeft = Together(IsKeyDown('a'), Towards(-leftX));
  p.SlideRight = Together(IsKeyDown('d'), Towards(leftX));
  // Pushing the right stick away lowers the nose, as Up does.
  p.NoseDown = Together(IsVirtualKeyDown(VK_UP), Towards(-rightY));
  p.NoseUp = Together(IsVirtualKeyDown(VK_DOWN), Towards(rightY));
  p.RollLeft = pad.Button(TGamepadButton::gbLeftShoulder) ? 1.0f : 0.0f;
  p.RollRight = pad.Button(TGamepadButton::gbRightShoulder) ? 1.0f : 0.0f;
  p.NoseLeft = Towards(-rightX);
  p.NoseRight = Towards(rightX);
  // Shift is asked once; Left and Right are each asked in either branch.
  if (IsVirtualKeyDown(VK_SHIFT)) {
    p.RollLeft = Together(IsVirtualKeyDown(VK_LEFT), p.RollLeft);
    p.RollRight = Together(IsVirtualKeyDown(VK_RIGHT), p.RollRight);
  } else {
    p.NoseLeft = Together(IsVirtualKeyDown(VK_LEFT), p.NoseLeft);
    p.NoseRight = Together(IsVirtualKeyDown(VK_RIGHT), p.NoseRight);
  }
  p.StopDead = IsKeyDown('x') || pad.Button(TGamepadButton::gbSouth);
  return p;
}

// A control at rest adds nothing at all, so that the keys alone push exactly as they always did.
void PushAt(TGLODEDynamicBehaviour &ship, float share, const TAffineVector &force) {
  if (share > 0)
    ship.AddForce(force * share);
}

void TurnAt(TGLODEDynamicBehaviour &ship, float share, const TAffineVector &force,
            const TAffineVector &point) {
  if (share > 0)
    ship.AddForceAtRelPos(force * share, point);
}

} // namespace

void ApplyShipControlsTo(TGLODEDynamicBehaviour &ship, const TAffineVector &direction,
                         const TAffineVector &up) {
  dBodyID body = ship.Body();
  if (!body)
    return;
  const TAffineVector side = VectorCrossProduct(direction, up);
  const TShipPushes p = ReadPushes();

  PushAt(ship, p.Forward, direction * ShipThrust);
  PushAt(ship, p.Reverse, direction * -ShipThrust);
  PushAt(ship, p.SlideLeft, side * -ShipThrust);
  PushAt(ship, p.SlideRight, side * ShipThrust);
  TurnAt(ship, p.NoseDown, up * -ShipSteerForce, Nose);
  TurnAt(ship, p.NoseUp, up * ShipSteerForce, Nose);
  TurnAt(ship, p.RollLeft, up * -ShipSteerForce, Flank);
  TurnAt(ship, p.RollRight, up * ShipSteerForce, Flank);
  TurnAt(ship, p.NoseLeft, side * -ShipSteerForce, Nose);
  TurnAt(ship, p.NoseRight, side * ShipSteerForce, Nose);
  // Stopping dead clears the pushes of this frame; its turning torques stay.
  if (p.StopDead) {
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
  CapShipSpeed(ship);
  DampShipSpin(ship);
}

void CapShipSpeed(TGLODEDynamicBehaviour &ship) {
  dBodyID body = ship.Body();
  if (!body)
    return;
  const TAffineVector v = ODEToAffine(dBodyGetLinearVel(body));
  if (VectorLength(v) > ShipMaxSpeed) {
    const TAffineVector capped = VectorNormalize(v) * ShipMaxSpeed;
    dBodySetLinearVel(body, capped.X, capped.Y, capped.Z);
  }
}

void DampShipSpin(TGLODEDynamicBehaviour &ship) {
  dBodyID body = ship.Body();
  if (!body)
    return;
  const dReal *spin = dBodyGetAngularVel(body);
  dReal damped[3];
  for (int i = 0; i < 3; ++i) {
    const float single = static_cast<float>(spin[i]);
    const long double sign = single > 0 ? 1.0L : single < 0 ? -1.0L : 0.0L;
    const long double w = spin[i];
    // Below 0.01 this takes away more than the spin itself, so a spin left alone flips sign
    // around zero instead of settling: part of how the ship handles, kept on purpose.
    damped[i] = static_cast<dReal>(w - sign * std::sqrt(std::fabs(w)) / SpinDampingDivisor);
  }
  dBodySetAngularVel(body, damped[0], damped[1], damped[2]);
}
