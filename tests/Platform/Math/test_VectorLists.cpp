/*
 * Exercises the growable number and vector lists: when storage exists, how appending changes the
 * count, and what sums, bounds and in-place transforms give. Bounds and sums are also taken of an
 * empty list, where the start values come back.
 */
#include <driftfield/Platform/Math/VectorLists.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace driftfield;

namespace {

TEST(VectorLists, StorageIsNullAtCapacityZeroAndClearAllFreesIt) {
  TAffineVectorList list;
  EXPECT_EQ(list.List(), nullptr);
  EXPECT_EQ(list.Append({1, 2, 3}), 0);
  EXPECT_EQ(list.Append({4, 5, 6}), 1);
  EXPECT_NE(list.List(), nullptr);
  EXPECT_GE(list.Capacity(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(list.List(), nullptr) << "Clear keeps the storage";
  list.ClearAll();
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.List(), nullptr);
}

TEST(VectorLists, EnsureCapacityNeverShrinksAndAppendZeroedZeroes) {
  TIntegerList list;
  list.EnsureCapacity(100);
  EXPECT_GE(list.Capacity(), 100);
  list.EnsureCapacity(10);
  EXPECT_GE(list.Capacity(), 100);
  list.Append(7);
  // Count goes from 1 to 4, and the added items must read as zero even though their storage was
  // reserved earlier.
  list.AppendZeroed(3);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], 7);
  EXPECT_EQ(list[3], 0);
  list.SetItemAt(3, 9);
  TIntegerList copy;
  copy.CopyFrom(list);
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.ItemAt(3), 9);
}

TEST(VectorLists, ItemBoundsOfAnEmptyListAreTheInfiniteStartValues) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  TAffineVectorList list;
  TAffineVector min, max;
  list.ItemBounds(min, max);
  EXPECT_EQ(min, (TAffineVector{inf, inf, inf}));
  EXPECT_EQ(max, (TAffineVector{-inf, -inf, -inf}));

  list.AppendTriangle({1, -2, 3}, {-1, 5, 0}, {0, 0, 9});
  list.ItemBounds(min, max);
  EXPECT_EQ(min, (TAffineVector{-1, -2, 0}));
  EXPECT_EQ(max, (TAffineVector{1, 5, 9}));
}

TEST(VectorLists, AffineOperations) {
  TAffineVectorList list;
  list.AppendTexPoint({0.25f, 0.5f});
  EXPECT_EQ(list[0], (TAffineVector{0.25f, 0.5f, 0}));
  list.Append({3, 0, 4});
  TAffineVectorList other;
  other.Append({0, 0, 2});
  list.AppendList(other);
  EXPECT_EQ(list.Count(), 3);
  // X is 0.25 + 3 + 0 and Z is 0 + 4 + 2, so the item from the appended list is included.
  EXPECT_EQ(list.SumOfItems(), (TAffineVector{3.25f, 0.5f, 6}));
  list.TranslateAll({1, 1, 1});
  EXPECT_EQ(list[2], (TAffineVector{1, 1, 3}));
  list.NormalizeAll();
  // (3, 0, 4) was moved to (4, 1, 5), whose squared length is 16 + 1 + 25 = 42.
  EXPECT_NEAR(list[1].X, 4 / std::sqrt(16.f + 1 + 25), 1e-6);
  EXPECT_EQ(TAffineVectorList().SumOfItems(), (TAffineVector{0, 0, 0}));
}

} // namespace
