#pragma once

#include <cstdint>

namespace driftfield {

/// Three single-precision floats: a point or direction without w.
struct TAffineVector {
  float X = 0, Y = 0, Z = 0;
  float &operator[](int i) { return (&X)[i]; }
  float operator[](int i) const { return (&X)[i]; }
  bool operator==(const TAffineVector &) const = default;
};

/// Four single-precision floats; W is 1 for a point and 0 for a direction.
struct TVector {
  float X = 0, Y = 0, Z = 0, W = 0;
  float &operator[](int i) { return (&X)[i]; }
  float operator[](int i) const { return (&X)[i]; }
  bool operator==(const TVector &) const = default;
};

/// Four rows: the X axis, the Y axis, the Z axis and the translation. A point p maps to
/// p.X * row0 + p.Y * row1 + p.Z * row2 + p.W * row3, which is also the memory layout that
/// glLoadMatrixf / glMultMatrixf expect.
struct TMatrix {
  TVector Rows[4];
  TVector &operator[](int i) { return Rows[i]; }
  const TVector &operator[](int i) const { return Rows[i]; }
  const float *Data() const { return &Rows[0].X; }
  bool operator==(const TMatrix &) const = default;
};

struct TTexPoint {
  float S = 0, T = 0;
  bool operator==(const TTexPoint &) const = default;
};

/// Integer rectangle with inclusive Right and Bottom where the users say so.
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

static_assert(sizeof(TAffineVector) == 12 && sizeof(TVector) == 16 && sizeof(TMatrix) == 64 &&
                  sizeof(TTexPoint) == 8,
              "vector types are handed to OpenGL as packed arrays");

} // namespace driftfield
