/*
 * Pins down the conventions of the vector and matrix functions: right-handed axes, and products
 * that apply the left matrix first, as for row vectors. Transformed results are compared per
 * component within a tolerance, since rotations are not exact in floats.
 */
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace driftfield;

namespace {

void ExpectNear(const TAffineVector &a, const TAffineVector &b, float eps = 1e-5f) {
  EXPECT_NEAR(a.X, b.X, eps);
  EXPECT_NEAR(a.Y, b.Y, eps);
  EXPECT_NEAR(a.Z, b.Z, eps);
}

TEST(VectorGeometry, CrossProductFollowsTheRightHandRule) {
  ExpectNear(VectorCrossProduct(XVector, YVector), ZVector);
  // The ship's Side vector: Direction x Up with Direction +Y and Up +Z points along +X.
  ExpectNear(VectorCrossProduct(YVector, ZVector), XVector);
  // A zero vector has no direction, so it comes back unchanged instead of being divided by its
  // length 0.
  EXPECT_EQ(VectorNormalize(NullVector), NullVector);
}

TEST(VectorGeometry, RotationAboutZTurnsXTowardsY) {
  const TMatrix r = CreateRotationMatrix(ZVector, DegToRad(90));
  ExpectNear(DirectionTransform(XVector, r), YVector);
  ExpectNear(RotateVector(YVector, ZVector, DegToRad(90)), -XVector);
}

TEST(VectorGeometry, ProductAppliesTheLeftMatrixFirstAndInverseUndoesIt) {
  const TMatrix scale = CreateScaleMatrix({2, 3, 4});
  const TMatrix turn = CreateRotationMatrix(VectorNormalize(TAffineVector{1, 2, 3}), 0.7f);
  const TMatrix move = CreateTranslationMatrix({5, -6, 7});
  const TMatrix m = MatrixMultiply(MatrixMultiply(scale, turn), move);
  const TAffineVector p{1, 1, 1};
  ExpectNear(PointTransform(p, m), PointTransform(DirectionTransform({2, 3, 4}, turn), move));
  ExpectNear(PointTransform(PointTransform(p, m), MatrixInvert(m)), p, 1e-4f);
  ExpectNear(DirectionTransform({1, 0, 0}, m), DirectionTransform({2, 0, 0}, turn));
  // The scale contributes 2 * 3 * 4 = 24; the turn and the move leave the determinant alone.
  EXPECT_NEAR(MatrixDeterminant(m), 24, 1e-3);
  EXPECT_EQ(MatrixInvert(CreateScaleMatrix({0, 1, 1})), IdentityHmgMatrix) << "singular gives identity";
}

} // namespace
