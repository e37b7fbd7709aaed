/*
 * Provides vector and matrix arithmetic in the row-vector convention, where a vector multiplies a
 * matrix from the left and translation sits in row 3. Cross product, dot product, length and
 * normalization of four-component vectors go through the three-component versions, so W takes no
 * part in them. Point and direction transforms share VectorTransform and differ only in the w they
 * supply. Determinant and inverse are worked out in double and narrowed at the end.
 */
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <cmath>

namespace driftfield {

TAffineVector operator+(const TAffineVector &a, const TAffineVector &b) {
  return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
TAffineVector operator-(const TAffineVector &a, const TAffineVector &b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
TAffineVector operator-(const TAffineVector &a) { return {-a.X, -a.Y, -a.Z}; }
TAffineVector operator*(const TAffineVector &a, float f) { return {a.X * f, a.Y * f, a.Z * f}; }
TAffineVector &operator+=(TAffineVector &a, const TAffineVector &b) { return a = a + b; }

// The order of arguments sets the sign: X cross Y is Z, and Y cross X is -Z.
TAffineVector VectorCrossProduct(const TAffineVector &a, const TAffineVector &b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float VectorDotProduct(const TAffineVector &a, const TAffineVector &b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
// Leaves out the square root, so (3, 4, 0) gives 25; enough for comparing distances.
float VectorNorm(const TAffineVector &v) { return VectorDotProduct(v, v); }
float VectorLength(const TAffineVector &v) { return std::sqrt(VectorNorm(v)); }

TAffineVector VectorNormalize(const TAffineVector &v) {
  const float length = VectorLength(v);
  // The zero test prevents a division by zero. Components so small that their squares underflow to
  // 0 also take this path and come back unscaled.
  return length == 0 ? v : v * (1.0f / length);
}

float VectorDistance2(const TAffineVector &a, const TAffineVector &b) { return VectorNorm(a - b); }

TVector operator+(const TVector &a, const TVector &b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z, a.W + b.W}; }
TVector operator-(const TVector &a, const TVector &b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.W - b.W}; }
TVector operator*(const TVector &a, float f) { return {a.X * f, a.Y * f, a.Z * f, a.W * f}; }

TVector VectorCrossProduct(const TVector &a, const TVector &b) {
  return VectorMake(VectorCrossProduct(AffineVectorMake(a), AffineVectorMake(b)), 0);
}
float VectorDotProduct(const TVector &a, const TVector &b) {
  return VectorDotProduct(AffineVectorMake(a), AffineVectorMake(b));
}
float VectorLength(const TVector &v) { return VectorLength(AffineVectorMake(v)); }
TVector VectorNormalize(const TVector &v) { return VectorMake(VectorNormalize(AffineVectorMake(v)), v.W); }

TMatrix MatrixMultiply(const TMatrix &a, const TMatrix &b) {
  TMatrix r;
  // Row i of the result is row i of a transformed by b. Moving by 1 along X and then scaling by 2
  // gives row 3 as (2, 0, 0, 1), so the point 0 lands on 2.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  return r;
}

TMatrix MatrixTranspose(const TMatrix &m) {
  TMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = m[j][i];
  return r;
}

namespace {

// Cofactor expansion in double precision: the inverse of a scene matrix should not lose more
// than the single-precision result can hold.
double Minor3(const TMatrix &m, int skipRow, int skipCol) {
  double a[3][3];
  // r and c count only the rows and columns kept: with skipRow 1, rows 0, 2 and 3 of m fill rows
  // 0, 1 and 2 of a.
  for (int i = 0, r = 0; i < 4; ++i) {
    if (i == skipRow)
      continue;
    for (int j = 0, c = 0; j < 4; ++j) {
      if (j == skipCol)
        continue;
      a[r][c++] = m[i][j];
    }
    ++r;
  }
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

double Determinant(const TMatrix &m) {
  double det = 0;
  // Expands along row 0, with signs +, -, +, - by column.
  for (int j = 0; j < 4; ++j)
    det += ((j & 1) ? -1.0 : 1.0) * m[0][j] * Minor3(m, 0, j);
  return det;
}

} // namespace

float MatrixDeterminant(const TMatrix &m) { return static_cast<float>(Determinant(m)); }

TMatrix MatrixInvert(const TMatrix &m) {
  const double det = Determinant(m);
  // The limit is absolute: scaling all three axes by 1e-8 gives 1e-24 and still inverts, while
  // 1e-11 gives 1e-33 and returns the identity.
  if (std::fabs(det) < 1e-30)
    return IdentityHmgMatrix;
  TMatrix r;
  // The cofactor of (i, j) is stored at (j, i), since the inverse is the transposed cofactor
  // matrix over the determinant. For a scale of 2 on X alone, the minor at (0, 0) is 1 and det is
  // 2, so r[0][0] is 0.5.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[j][i] = static_cast<float>((((i + j) & 1) ? -1.0 : 1.0) * Minor3(m, i, j) / det);
  return r;
}

TMatrix CreateScaleMatrix(const TAffineVector &s) {
  TMatrix r = IdentityHmgMatrix;
  r[0].X = s.X;
  r[1].Y = s.Y;
  r[2].Z = s.Z;
  return r;
}

TMatrix CreateTranslationMatrix(const TAffineVector &t) {
  TMatrix r = IdentityHmgMatrix;
  // Row 3 is multiplied by w, so points (w 1) move and directions (w 0) do not.
  r[3] = VectorMake(t, 1);
  return r;
}

TMatrix CreateRotationMatrix(const TAffineVector &axis, float angle) {
  // The formula below holds only for a unit axis, so an axis of another nonzero length is scaled
  // here first.
  const TAffineVector u = VectorNormalize(axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // Rows are the images of the unit axes (row-vector convention).
  TMatrix r = IdentityHmgMatrix;
  // A quarter turn about Z has c = 0, s = 1 and t = 1, so this row becomes (0, 1, 0): X turns into
  // Y.
  r[0] = {t * u.X * u.X + c, t * u.X * u.Y + s * u.Z, t * u.X * u.Z - s * u.Y, 0};
  r[1] = {t * u.X * u.Y - s * u.Z, t * u.Y * u.Y + c, t * u.Y * u.Z + s * u.X, 0};
  r[2] = {t * u.X * u.Z + s * u.Y, t * u.Y * u.Z - s * u.X, t * u.Z * u.Z + c, 0};
  return r;
}

TVector VectorTransform(const TVector &v, const TMatrix &m) {
  TVector r;
  for (int j = 0; j < 4; ++j)
    r[j] = v.X * m[0][j] + v.Y * m[1][j] + v.Z * m[2][j] + v.W * m[3][j];
  return r;
}

// The resulting w is dropped without dividing by it, so this suits matrices that keep w at 1, not
// perspective projections.
TAffineVector PointTransform(const TAffineVector &p, const TMatrix &m) {
  return AffineVectorMake(VectorTransform(VectorMake(p, 1), m));
}

TAffineVector DirectionTransform(const TAffineVector &d, const TMatrix &m) {
  return AffineVectorMake(VectorTransform(VectorMake(d, 0), m));
}

// Builds a matrix on each call; to turn many vectors alike, build it once and use
// DirectionTransform.
TAffineVector RotateVector(const TAffineVector &v, const TAffineVector &axis, float angle) {
  return DirectionTransform(v, CreateRotationMatrix(axis, angle));
}

} // namespace driftfield
