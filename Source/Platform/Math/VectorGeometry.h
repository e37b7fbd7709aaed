#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

namespace driftfield {

inline constexpr TAffineVector XVector{1, 0, 0};
inline constexpr TAffineVector YVector{0, 1, 0};
inline constexpr TAffineVector ZVector{0, 0, 1};
inline constexpr TAffineVector NullVector{0, 0, 0};
inline constexpr TVector XHmgVector{1, 0, 0, 0};
inline constexpr TVector YHmgVector{0, 1, 0, 0};
inline constexpr TVector ZHmgVector{0, 0, 1, 0};
inline constexpr TVector WHmgVector{0, 0, 0, 1};
inline constexpr TVector NullHmgPoint{0, 0, 0, 1};
inline constexpr TMatrix IdentityHmgMatrix{{XHmgVector, YHmgVector, ZHmgVector, WHmgVector}};

inline TAffineVector AffineVectorMake(float x, float y, float z) { return {x, y, z}; }
inline TAffineVector AffineVectorMake(const TVector &v) { return {v.X, v.Y, v.Z}; }
inline TVector VectorMake(float x, float y, float z, float w = 0) { return {x, y, z, w}; }
inline TVector VectorMake(const TAffineVector &v, float w = 0) { return {v.X, v.Y, v.Z, w}; }
inline TVector PointMake(const TAffineVector &v) { return {v.X, v.Y, v.Z, 1}; }

// Affine arithmetic, single precision throughout.
TAffineVector operator+(const TAffineVector &a, const TAffineVector &b);
TAffineVector operator-(const TAffineVector &a, const TAffineVector &b);
TAffineVector operator-(const TAffineVector &a);
TAffineVector operator*(const TAffineVector &a, float f);
TAffineVector &operator+=(TAffineVector &a, const TAffineVector &b);
TAffineVector VectorCrossProduct(const TAffineVector &a, const TAffineVector &b);
float VectorDotProduct(const TAffineVector &a, const TAffineVector &b);
float VectorLength(const TAffineVector &v);
float VectorNorm(const TAffineVector &v); ///< squared length
/// Unit vector along v; the zero vector stays zero.
TAffineVector VectorNormalize(const TAffineVector &v);
float VectorDistance2(const TAffineVector &a, const TAffineVector &b);

// Homogeneous arithmetic: operates on all four components unless said otherwise.
TVector operator+(const TVector &a, const TVector &b);
TVector operator-(const TVector &a, const TVector &b);
TVector operator*(const TVector &a, float f);
/// Cross product of the XYZ parts; W of the result is 0.
TVector VectorCrossProduct(const TVector &a, const TVector &b);
float VectorDotProduct(const TVector &a, const TVector &b); ///< XYZ only
float VectorLength(const TVector &v);                       ///< XYZ only
TVector VectorNormalize(const TVector &v);                  ///< XYZ scaled, W kept

/// Matrices. MatrixMultiply(a, b) applies a first, then b (row-vector convention).
TMatrix MatrixMultiply(const TMatrix &a, const TMatrix &b);
TMatrix MatrixTranspose(const TMatrix &m);
float MatrixDeterminant(const TMatrix &m);
/// Inverse of a general 4x4 matrix; a singular matrix gives the identity.
TMatrix MatrixInvert(const TMatrix &m);
TMatrix CreateScaleMatrix(const TAffineVector &s);
TMatrix CreateTranslationMatrix(const TAffineVector &t);
/// Rotation by angle radians about a unit axis, counter-clockwise looking down the axis.
TMatrix CreateRotationMatrix(const TAffineVector &axis, float angle);

/// Transforms all four components of v by m.
TVector VectorTransform(const TVector &v, const TMatrix &m);
/// Transforms a point (w taken as 1) and a direction (w taken as 0).
TAffineVector PointTransform(const TAffineVector &p, const TMatrix &m);
TAffineVector DirectionTransform(const TAffineVector &d, const TMatrix &m);
/// Rotates v about a unit axis by angle radians.
TAffineVector RotateVector(const TAffineVector &v, const TAffineVector &axis, float angle);

inline constexpr float DegToRad(float degrees) { return degrees * 3.14159265358979323846f / 180.0f; }

} // namespace driftfield
