// The height query: the source's batch against its single query, and a tile's SIMD lanes against
// its own scalar interpolation, bit for bit, over every sample type.
#include <driftfield/Terrain/GLHeightData.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace driftfield;

namespace {

// Fills tiles of the type it is told with rough samples from a hash of the source
// coordinates (float samples with fractions); the tile at (EmptyX, EmptyY) ends empty.
class TRoughSource : public THeightDataSource {
public:
  TRoughSource(TTileDataType type, int emptyX, int emptyY)
      : THeightDataSource(nullptr), type_(type), emptyX_(emptyX), emptyY_(emptyY) {}
  ~TRoughSource() override { DestroySource(); }

  static std::uint32_t Hash(int x, int y) {
    auto h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    return h ^ (h >> 15);
  }

  void PrepareTile(THeightData *tile) override {
    if (tile->OriginX() == emptyX_ && tile->OriginY() == emptyY_) {
      tile->SetState(TTileState::tsEmpty);
      return;
    }
    tile->SetState(TTileState::tsPreparing);
    tile->AllocateData(type_);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x) {
        const std::uint32_t h = Hash(tile->OriginX() + x, tile->OriginY() + y);
        switch (type_) {
        case TTileDataType::tdUInt8:
          tile->ByteRows()[y][x] = static_cast<std::uint8_t>(h);
          break;
        case TTileDataType::tdInt16:
          tile->Int16Rows()[y][x] = static_cast<std::int16_t>(h);
          break;
        default:
          tile->Float32Rows()[y][x] = static_cast<float>(static_cast<std::int32_t>(h)) / 65536.0f / 7.0f;
        }
      }
    THeightDataSource::PrepareTile(tile);
  }

private:
  TTileDataType type_;
  int emptyX_, emptyY_;
};

std::uint32_t QueryBits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct TQueryCase {
  TTileDataType Type;
  int TileSize; // 17: a side of a power of two, answered in lanes; 13: one by one
};

class HeightQuery : public ::testing::TestWithParam<TQueryCase> {};

TEST_P(HeightQuery, BatchedHeightsAreTheSingleQueryToTheBit) {
  const TQueryCase c = GetParam();
  const int side = c.TileSize - 1;
  TRoughSource source(c.Type, -side, 0);
  source.SetFallbackHeight(-3.5f);
  // Runs of points near one another (a box's corners), runs that straddle tiles and reach the
  // empty tile, points on a tile's last column and a hair below its edge, and points beyond
  // every tile or no place at all.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-3.0f * side, 3.0f * side), near(-1.5f, 1.5f);
  std::vector<float> x, y;
  for (int run = 0; run < 200; ++run) {
    const float cx = place(random), cy = place(random);
    const int length = 1 + run % THeightDataSource::MaxHeightBatch;
    for (int i = 0; i < length; ++i)
      x.push_back(cx + (run % 3 ? near(random) : 0.25f * near(random))), y.push_back(cy + near(random));
  }
  const float edge = static_cast<float>(side), belowZero = -1e-10f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float v : {edge, std::nextafter(edge, 0.0f), belowZero, 0.0f, 3e9f, -2.5e9f, nan}) {
    x.push_back(v), y.push_back(1.5f);
    x.push_back(2.5f), y.push_back(v);
  }

  std::vector<float> batched(x.size());
  source.SampleHeights(x.data(), y.data(), batched.data(), static_cast<int>(x.size()), c.TileSize);
  for (std::size_t i = 0; i < x.size(); ++i)
    ASSERT_EQ(QueryBits(batched[i]), QueryBits(source.SampleHeight(x[i], y[i], c.TileSize)))
        << "point " << i << " at (" << x[i] << ", " << y[i] << ")";
  EXPECT_EQ(QueryBits(batched[batched.size() - 1]), QueryBits(-3.5f)); // NaN: the fallback
}

TEST_P(HeightQuery, ATilesLanesAreItsScalarInterpolationToTheBit) {
  const TQueryCase c = GetParam();
  const int side = c.TileSize - 1;
  TRoughSource source(c.Type, 1000, 1000);
  THeightData *tile = source.RequestTile(side, -side, c.TileSize, TTileDataType::tdAny);
  ASSERT_EQ(tile->DataType(), c.Type);

  std::mt19937 random(11);
  std::uniform_real_distribution<float> inside(0, std::nextafter(static_cast<float>(side), 0.0f));
  for (int count = 1; count <= THeightDataSource::MaxHeightBatch; ++count)
    for (int round = 0; round < 50; ++round) {
      float x[8], y[8], heights[8];
      for (int i = 0; i < count; ++i) {
        x[i] = side + inside(random), y[i] = -side + inside(random);
        // Every third point on the cell's diagonal, where the two triangles meet.
        if (i % 3 == 2)
          y[i] = -side + (x[i] - side);
      }
      ASSERT_TRUE(tile->InterpolateInside(x, y, heights, count));
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(QueryBits(heights[i]), QueryBits(tile->InterpolateAt(x[i] - side, y[i] + side)))
            << count << " points";
    }

  // One point outside (on the last column, before the origin, not a number) and nothing is
  // written.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float away : {2.0f * side, side - 0.001f, nan}) {
    float x[5] = {side + 1.0f, side + 2.0f, away, side + 3.0f, side + 4.0f}, y[5] = {-5, -5, -5, -5, -5};
    float heights[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(tile->InterpolateInside(x, y, heights, 5)) << away;
    for (float h : heights)
      EXPECT_EQ(h, 9);
  }
}

INSTANTIATE_TEST_SUITE_P(SampleTypes, HeightQuery,
                         ::testing::Values(TQueryCase{TTileDataType::tdUInt8, 17},
                                           TQueryCase{TTileDataType::tdInt16, 17},
                                           TQueryCase{TTileDataType::tdFloat32, 17},
                                           TQueryCase{TTileDataType::tdUInt8, 13},
                                           TQueryCase{TTileDataType::tdFloat32, 13}));

TEST(HeightQuery, TileOriginsAndOffsetsMatchTheFloorOfTheGrid) {
  // Around zero, where truncation and floor part, and far out near the limit.
  for (float v : {0.0f, -0.0f, -1e-10f, 15.999f, 16.0f, -16.0f, -16.5f, 1.9e9f, -1.9e9f})
    for (int size : {17, 13}) {
      const double side = size - 1;
      EXPECT_EQ(THeightDataSource::TileOrigin(v, size), static_cast<int>(side * std::floor(v / side))) << v;
    }
  // A hair below a tile's far edge rounds onto it in single precision: kept in the last cell.
  EXPECT_EQ(THeightDataSource::OffsetInTile(-1e-10f, -16, 17), std::nextafter(16.0f, 0.0f));
  EXPECT_EQ(THeightDataSource::OffsetInTile(-8.25f, -16, 17), 7.75f);
}

} // namespace
