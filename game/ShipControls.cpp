#include "ShipControls.h"

#include "GLODEBehaviours.h"
#include "Keyboard.h"
#include "ODEGL.h"
#include "VectorGeometry.h"

#include <cmath>

namespace {

// Points on the ship, in the body's own frame.
constexpr TAffineVector Nose{0, 0, 1};
constexpr TAffineVector Flank{1, 0, 0};

} // namespace

void ApplyShipControlsTo(TGLODEDynamicBehaviour &ship, const TAffineVector &direction,
                         const TAffineVector &up) {
  dBodyID body = ship.Body();
  if (!body)
    return;
  const TAffineVector side = VectorCrossProduct(direction, up);

  if (IsKeyDown('w'))
    ship.AddForce(direction * ShipThrust);
  if (IsKeyDown('s') || IsKeyDown('x'))
    ship.AddForce(direction * -ShipThrust);
  if (IsKeyDown('a'))
    ship.AddForce(side * -ShipThrust);
  if (IsKeyDown('d'))
    ship.AddForce(side * ShipThrust);
  if (IsVirtualKeyDown(VK_UP))
    ship.AddForceAtRelPos(up * -ShipSteerForce, Nose);
  if (IsVirtualKeyDown(VK_DOWN))
    ship.AddForceAtRelPos(up * ShipSteerForce, Nose);
  // Shift is asked once; Left and Right are each asked in either branch.
  if (IsVirtualKeyDown(VK_SHIFT)) {
    if (IsVirtualKeyDown(VK_LEFT))
      ship.AddForceAtRelPos(up * -ShipSteerForce, Flank);
    if (IsVirtualKeyDown(VK_RIGHT))
      ship.AddForceAtRelPos(up * ShipSteerForce, Flank);
  } else {
    if (IsVirtualKeyDown(VK_LEFT))
      ship.AddForceAtRelPos(side * -ShipSteerForce, Nose);
    if (IsVirtualKeyDown(VK_RIGHT))
      ship.AddForceAtRelPos(side * ShipSteerForce, Nose);
  }
  // 'x' stops the ship dead; the turning torques of this frame stay.
  if (IsKeyDown('x')) {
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
