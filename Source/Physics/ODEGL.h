#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

#include <ode/ode.h>

namespace driftfield {

/// \file
/// Conversions between the physics library's double-precision records and the scene's
/// single-precision ones. A physics rotation is 3 rows of 4 doubles mapping body vectors to
/// world vectors (its columns are the body's axes); a scene matrix holds the axes as rows.
/// So every conversion transposes.

TMatrix ODEToSceneMatrix(const dReal *rotation, const dReal *position);
TAffineVector ODEToAffine(const dReal *vector);
void SceneToODERotation(const TMatrix &m, dMatrix3 rotation);

} // namespace driftfield
