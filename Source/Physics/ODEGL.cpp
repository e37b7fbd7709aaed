#include <driftfield/Physics/ODEGL.h>

#include <driftfield/Platform/Math/VectorGeometry.h>

#include <cmath>

namespace driftfield {

TMatrix ODEToSceneMatrix(const dReal *r, const dReal *p) {
  TMatrix m;
  for (int axis = 0; axis < 3; ++axis)
    m[axis] = {static_cast<float>(r[axis]), static_cast<float>(r[axis + 4]), static_cast<float>(r[axis + 8]),
               0};
  m[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1};
  return m;
}

TAffineVector ODEToAffine(const dReal *v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

void SceneToODERotation(const TMatrix &m, dMatrix3 r) {
  // The library aborts the program on a rotation it cannot normalise. A scene object with a
  // zero direction or a zero scale has collapsed axes: its body stays unturned.
  bool usable = true;
  for (int i = 0; i < 3; ++i) {
    const float length = VectorLength(m[i]);
    usable = usable && std::isfinite(length) && length > 0;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r[4 * i + j] = usable ? m[j][i] : (i == j ? 1 : 0);
    r[4 * i + 3] = 0;
  }
}

} // namespace driftfield
