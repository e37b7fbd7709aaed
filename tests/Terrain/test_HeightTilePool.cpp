// The pool's lookup of tiles by place and the height queries answered from it, with pools of
// thousands of tiles coming and going as they do under a flight.

#include <driftfield/Terrain/GLHeightData.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace driftfield;

namespace HeightTilePoolTest {

using enum TTileDataType;
using enum TTileState;

// Byte samples (X + Y + Offset) mod 256 of the source coordinates, converted to the type asked
// for.
class TSumSource : public THeightDataSource {
public:
  using THeightDataSource::THeightDataSource;
  ~TSumSource() override { DestroySource(); }
  int Offset = 0;

  static std::uint8_t Sample(int x, int y, int offset) { return static_cast<std::uint8_t>(x + y + offset); }

  void PrepareTile(THeightData *tile) override {
    tile->SetState(tsPreparing);
    const TTileDataType requested = tile->DataType();
    tile->AllocateData(tdUInt8);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->ByteRows()[y][x] = Sample(tile->OriginX() + x, tile->OriginY() + y, Offset);
    if (requested != tdAny)
      tile->ConvertData(requested);
    THeightDataSource::PrepareTile(tile);
  }
};

// Whether every sample of tile is the source's sample of its place, on the common scale.
bool HoldsItsPlace(THeightData &tile, int offset) {
  for (int y = 0; y < tile.Size(); ++y)
    for (int x = 0; x < tile.Size(); ++x)
      if (tile.HeightAt(x, y) !=
          (TSumSource::Sample(tile.OriginX() + x, tile.OriginY() + y, offset) - 128) * 128)
        return false;
  return true;
}

TEST(HeightTilePool, ThousandsOfTilesComeAndGoAndEachIsFoundAgainWithItsOwnSamples) {
  TSumSource source(nullptr);
  constexpr int side = 48;
  std::map<std::pair<int, int>, THeightData *> kept;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      THeightData *tile = source.RequestTile((i - side / 2) * 16, (j - side / 2) * 16, 17, tdInt16);
      if ((i + j) % 3 == 0) {
        tile->AddUse();
        kept[{tile->OriginX(), tile->OriginY()}] = tile;
      }
    }
  ASSERT_EQ(source.TileCount(), side * side);
  source.TrimPool();
  ASSERT_EQ(source.TileCount(), static_cast<int>(kept.size()));

  // Half the places again with tiles of another size and type: their samples come from
  // buffers the freed tiles left behind, and must be their own throughout.
  for (int j = 0; j < side; j += 2)
    for (int i = 0; i < side; ++i) {
      THeightData *tile = source.RequestTile((i - side / 2) * 16, (j - side / 2) * 16, 33, tdFloat32);
      ASSERT_EQ(tile->State(), tsReady);
      ASSERT_TRUE(HoldsItsPlace(*tile, 0)) << tile->OriginX() << ", " << tile->OriginY();
    }
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int x = (i - side / 2) * 16, y = (j - side / 2) * 16;
      THeightData *tile = source.RequestTile(x, y, 17, tdInt16);
      const auto found = kept.find({x, y});
      if (found != kept.end()) {
        ASSERT_EQ(tile, found->second) << x << ", " << y;
      }
      ASSERT_TRUE(HoldsItsPlace(*tile, 0)) << x << ", " << y;
    }
  EXPECT_EQ(source.TileCount(), side * side + side * side / 2);

  // Stale tiles leave the lookup at once, and the pool at the first trim after their last
  // user lets go.
  std::map<std::pair<int, int>, bool> destroyed;
  for (const auto &entry : kept) {
    const std::pair<int, int> place = entry.first;
    entry.second->OnDestroying.Add(&destroyed,
                                   [&destroyed, place](THeightData *) { destroyed[place] = true; });
  }
  auto inArea = [](const std::pair<int, int> &place) {
    return place.first + 16 >= -100 && place.first <= 100 && place.second + 16 >= -100 && place.second <= 100;
  };
  source.Offset = 5;
  source.MarkAreaStale(TRect{-100, -100, 100, 100});
  source.TrimPool();
  for (const auto &[place, tile] : kept) {
    EXPECT_FALSE(destroyed[place]) << "in use: " << place.first << ", " << place.second;
    if (inArea(place))
      tile->Release();
  }
  source.TrimPool();
  for (const auto &[place, tile] : kept) {
    EXPECT_EQ(destroyed[place], inArea(place)) << place.first << ", " << place.second;
    if (!inArea(place)) {
      EXPECT_EQ(source.RequestTile(place.first, place.second, 17, tdInt16), tile);
      tile->OnDestroying.Remove(&destroyed);
      tile->Release();
    }
    THeightData *again = source.RequestTile(place.first, place.second, 17, tdInt16);
    EXPECT_TRUE(HoldsItsPlace(*again, inArea(place) ? 5 : 0)) << place.first << ", " << place.second;
  }
}

// A height query answers from whichever tile of the point's grid cell is pooled: the
// renderer's 16-bit tile, a tile of floats, or the byte tile a query made for itself. Each
// must give the same height, bit for bit.
TEST(HeightTilePool, EveryTileOfAGridCellGivesTheSameHeightBitForBit) {
  TSumSource shorts(nullptr), floats(nullptr), bare(nullptr);
  for (int j = -4; j < 4; ++j)
    for (int i = -4; i < 4; ++i) {
      shorts.RequestTile(i * 16, j * 16, 17, tdInt16); // as the renderer asks
      floats.RequestTile(i * 16, j * 16, 17, tdFloat32);
    }
  std::mt19937 random(17);
  std::uniform_real_distribution<float> place(-64, 64);
  std::vector<std::pair<float, float>> points;
  for (int k = 0; k < 2000; ++k)
    points.emplace_back(place(random), place(random));
  for (int k = -3; k <= 3; ++k)
    points.emplace_back(16.0f * k, -16.0f * k); // on tile edges
  points.emplace_back(-1e-7f, 1e-7f);
  for (const auto &[x, y] : points) {
    const float h = bare.SampleHeight(x, y, 17);
    ASSERT_EQ(shorts.SampleHeight(x, y, 17), h) << x << ", " << y;
    ASSERT_EQ(floats.SampleHeight(x, y, 17), h) << x << ", " << y;
  }
  // Answered from the pooled tiles, nothing new made.
  EXPECT_EQ(shorts.TileCount(), 64);
  EXPECT_EQ(floats.TileCount(), 64);
}

TEST(HeightTilePool, AHeightQueryFollowsStaleAndFreedTiles) {
  TSumSource source(nullptr);
  const float before = source.SampleHeight(5.5f, 3.25f, 17);
  ASSERT_EQ(source.TileCount(), 1);
  THeightData *tile = source.RequestTile(0, 0, 17, tdUInt8);
  EXPECT_EQ(before, tile->InterpolateAt(5.5f, 3.25f));

  // The pooled tile answers until it is marked stale.
  source.Offset = 10;
  EXPECT_EQ(source.SampleHeight(5.5f, 3.25f, 17), before);
  source.MarkAllStale();
  const float after = source.SampleHeight(5.5f, 3.25f, 17);
  EXPECT_EQ(after, before + 10 * 128);
  EXPECT_EQ(source.TileCount(), 2);

  // The tile that answered last is freed by a trim; the next query makes a new one.
  source.TrimPool();
  EXPECT_EQ(source.TileCount(), 0);
  source.Offset = 20;
  EXPECT_EQ(source.SampleHeight(5.5f, 3.25f, 17), before + 20 * 128);
  source.ClearPool();
  EXPECT_EQ(source.SampleHeight(5.5f, 3.25f, 17), before + 20 * 128);
}

// A tile keeps its first users in place and the rest beside: removing and replacing across
// that boundary keeps each key once and the order of adding, and a listener that takes
// another away before its turn silences it.
TEST(HeightTilePool, ListenersKeepTheirOrderAcrossTheirInlineSlots) {
  THeightDataListeners listeners;
  std::string heard;
  const int keys[5] = {};
  auto say = [&heard](char c) { return [&heard, c](THeightData *) { heard += c; }; };
  for (int k = 0; k < 5; ++k)
    listeners.Add(&keys[k], say(static_cast<char>('a' + k)));
  listeners.Remove(&keys[1]);
  listeners.Add(&keys[3], say('D'));
  EXPECT_EQ(listeners.Count(), 4);
  EXPECT_FALSE(listeners.Contains(&keys[1]));
  listeners.Notify(nullptr);
  EXPECT_EQ(heard, "acDe");

  heard.clear();
  listeners.Add(&keys[0], [&](THeightData *) {
    heard += 'A';
    listeners.Remove(&keys[4]);
  });
  listeners.Notify(nullptr);
  EXPECT_EQ(heard, "AcD");
  for (int k = 0; k < 5; ++k)
    listeners.Remove(&keys[k]);
  EXPECT_TRUE(listeners.Empty());
  heard.clear();
  listeners.Notify(nullptr);
  EXPECT_EQ(heard, "");
}

// A source that is a static object outlives every function's statics, the kept memory of
// freed tiles among them; it must still free its tiles when the process ends (the test fails
// by the process's exit status).
TEST(HeightTilePool, ASourceThatLivesUntilTheProcessEndsFreesItsTilesAtExit) {
  static TSumSource source(nullptr);
  for (int i = 0; i < 500; ++i)
    source.RequestTile(i * 16, 0, 17, tdInt16);
  source.TrimPool();
  for (int i = 0; i < 1000; ++i)
    source.RequestTile(i * 16, 16, 17, tdInt16);
  EXPECT_EQ(source.TileCount(), 1000);
}

} // namespace HeightTilePoolTest
