#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

namespace driftfield {
class TGLODEDynamicBehaviour;
} // namespace driftfield

inline constexpr float ShipThrust = 50;
inline constexpr float ShipSteerForce = 10;
inline constexpr float ShipMaxSpeed = 50;
inline constexpr float SpinDampingDivisor = 10;
// A stick's deflection smaller than this is a worn stick at rest, not the player.
inline constexpr float PadDeadZone = 0.15f;

// Turns the keys held now and the gamepad into forces on the ship's body, then caps its speed
// and damps its spin. direction and up are the ship's, as they stand. A stick pushes with its
// deflection times the force of the key that does the same; a key and the pad together push
// no harder than the key alone. A ship without a body is left alone.
void ApplyShipControlsTo(driftfield::TGLODEDynamicBehaviour &ship, const driftfield::TAffineVector &direction,
                         const driftfield::TAffineVector &up);

// A stick axis as the controls take it: 0 inside the dead zone, else the deflection itself,
// never beyond full.
float StickDeflection(float axis);

// The speed cap and the spin damping on their own (the last two steps of the controls).
void CapShipSpeed(driftfield::TGLODEDynamicBehaviour &ship);
void DampShipSpin(driftfield::TGLODEDynamicBehaviour &ship);
