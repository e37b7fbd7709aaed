#include <driftfield/Platform/GL/RenderContextClippingInfo.h>

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

TEST(ClippingInfo, SphereOutsideThePerspectiveView) {
  // Eye at the origin looking along -Z; 90 degrees across horizontally, about 53 vertically.
  const auto info =
      TRenderContextClippingInfo::Perspective({0, 0, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}, 1.0f, 0.5f, 1, 100);
  EXPECT_FLOAT_EQ(info.FarClippingDistance, 100);
  EXPECT_NEAR(info.ViewPortRadius, 1.118034f, 1e-5f);
  struct Case {
    TVector center;
    float radius;
    bool outside;
  };
  const Case cases[] = {
      {{0, 0, -10, 1}, 1, false},     // straight ahead
      {{0, 0, 10, 1}, 1, true},       // behind the eye
      {{0, 0, 10, 1}, 11, false},     // behind, but large enough to reach into the view
      {{0, 0, -0.5f, 1}, 0.4f, true}, // between the eye and the near plane
      {{0, 0, -102, 1}, 1, true},     // beyond the far plane
      {{0, 0, -102, 1}, 3, false},    // reaches back over the far plane
      {{12, 0, -10, 1}, 1, true},     // right of the 45 degree edge
      {{10.5f, 0, -10, 1}, 1, false}, {{0, 7, -10, 1}, 1, true}, // above: half height 5 at distance 10
      {{0, -5.5f, -10, 1}, 1, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(info.IsVolumeClipped(c.center, c.radius), c.outside)
        << c.center.X << ", " << c.center.Y << ", " << c.center.Z << " r " << c.radius;
}

TEST(ClippingInfo, SphereOutsideTheOrthogonalView) {
  const auto info =
      TRenderContextClippingInfo::Orthogonal({0, 0, 5, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}, 2, 1, 0, 10);
  EXPECT_FALSE(info.IsVolumeClipped({1.5f, 0.5f, 0, 1}, 0.1f));
  EXPECT_TRUE(info.IsVolumeClipped({2.5f, 0, 0, 1}, 0.4f));
  EXPECT_FALSE(info.IsVolumeClipped({2.5f, 0, 0, 1}, 0.6f));
  EXPECT_TRUE(info.IsVolumeClipped({0, 0, -6, 1}, 0.5f));
}

} // namespace
