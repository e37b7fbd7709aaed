#pragma once

#include "VectorTypes.h"

class TGLODEDynamicBehaviour;

inline constexpr float ShipThrust = 50;
inline constexpr float ShipSteerForce = 10;
inline constexpr float ShipMaxSpeed = 50;
inline constexpr float SpinDampingDivisor = 10;

// Turns the keys held now into forces on the ship's body, then caps its speed and damps its
// spin. direction and up are the ship's, as they stand. A ship without a body is left alone.
void ApplyShipControlsTo(TGLODEDynamicBehaviour &ship, const TAffineVector &direction,
                         const TAffineVector &up);

// The speed cap and the spin damping on their own (the last two steps of the controls).
void CapShipSpeed(TGLODEDynamicBehaviour &ship);
void DampShipSpin(TGLODEDynamicBehaviour &ship);
