/*
 * Checks the life of pooled terrain height tiles and the arithmetic on their samples. Most tests
 * build a source whose PrepareTile override fills tiles with a predictable pattern, ask it for
 * tiles, then compare pool order, tile state and destruction events with what the pattern and the
 * pool rules predict. A request looks a tile up by place, size and type, fills it if it is new and
 * returns a raw pointer that the pool still owns. Such a pointer lasts only until a trim or the
 * source's end, which is why the tests use AddUse, Release and OnDestroying to follow it.
 * Conversion and interpolation are tested on standalone tiles without a source.
 */
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace driftfield;

namespace {

using enum TTileDataType;
using enum TTileState;

// Fills byte tiles with (x + y) of the source coordinates; tiles at the origins listed in
// Pending are left untouched and those listed in Empty end empty.
class TPatternSource : public THeightDataSource {
public:
  using THeightDataSource::THeightDataSource;
  // Called from the most derived destructor, while Pending, Empty and the PrepareTile override
  // still exist. By the time the base destructor runs they are gone.
  ~TPatternSource() override { DestroySource(); }
  // Keys are tile origins in source coordinates, so tiles of different size or type at one origin
  // share an entry.
  std::set<std::pair<int, int>> Pending, Empty;

  void PrepareTile(THeightData *tile) override {
    const std::pair<int, int> origin{tile->OriginX(), tile->OriginY()};
    // Returning without a state change leaves the tile tsPending, which lets a test play a source
    // that never finishes a tile.
    if (Pending.count(origin))
      return;
    // An empty tile never reaches AllocateData, so it has no samples.
    if (Empty.count(origin)) {
      tile->SetState(tsEmpty);
      return;
    }
    tile->SetState(tsPreparing);
    // Read before AllocateData, because allocating bytes changes the tile's data type and the type
    // the caller asked for would be lost.
    const TTileDataType requested = tile->DataType();
    tile->AllocateData(tdUInt8);
    // The sum wraps modulo 256 in the cast: at x + y = -1 the byte is 255, at 256 it is 0.
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->ByteRows()[y][x] = static_cast<std::uint8_t>(tile->OriginX() + x + tile->OriginY() + y);
    // A request for tdAny keeps the bytes as they are; any other type is converted from them.
    if (requested != tdAny)
      tile->ConvertData(requested);
    // The base call comes last, once the samples are final. After it the tests find the tile
    // tsReady.
    THeightDataSource::PrepareTile(tile);
  }
};

// Copies the pool's order, front first, as plain pointers. The lock is held only for the copy, so
// a caller may go on to request or trim, but a pointer in the result dangles once its tile is
// freed.
std::vector<THeightData *> PoolOrder(THeightDataSource &source) {
  TListLock<THeightDataPtr> lock(source.Tiles());
  std::vector<THeightData *> order;
  for (const auto &tile : lock.Items())
    order.push_back(tile.get());
  return order;
}

// A standalone tile, destroyed the way a source destroys its tiles.
THeightDataPtr MakeTile(int size, TTileDataType type) {
  // With no owner there is no pool: the smart pointer alone decides how long the tile lives.
  THeightDataPtr tile(new THeightData(nullptr, 0, 0, size, type));
  tile->AllocateData(type);
  return tile;
}

// New tiles join at the back, and a repeated request moves its tile to the front: a, b, c becomes
// b, a, c when b is asked for again.
TEST(HeightDataSource, TheSameRequestGivesTheSameTileMovedToTheFront) {
  TPatternSource source(nullptr);
  THeightData *a = source.RequestTile(0, 0, 17, tdInt16);
  THeightData *b = source.RequestTile(16, 0, 17, tdInt16);
  THeightData *c = source.RequestTile(32, 0, 17, tdInt16);
  EXPECT_EQ(PoolOrder(source), (std::vector<THeightData *>{a, b, c}));
  EXPECT_EQ(source.RequestTile(16, 0, 17, tdInt16), b);
  EXPECT_EQ(PoolOrder(source), (std::vector<THeightData *>{b, a, c}));
  EXPECT_EQ(a->UseCount(), 0); // a request registers no use
  // Type and size are part of the key.
  THeightData *other = source.RequestTile(0, 0, 17, tdUInt8);
  THeightData *larger = source.RequestTile(0, 0, 33, tdInt16);
  EXPECT_NE(other, a);
  EXPECT_NE(larger, a);
  // Three tiles from the start, plus one that differs in type and one that differs in size.
  EXPECT_EQ(source.TileCount(), 5);
  EXPECT_EQ(a->Owner(), &source);
}

TEST(HeightDataSource, AStaleTileInUseIsReplacedAndFreedOnceItsLastUserLetsGo) {
  TPatternSource source(nullptr);
  // Two tiles of 17 x 17 16-bit samples take 1156 bytes, far below 1048576, so whatever the trims
  // free goes because it is stale.
  source.SetMaxPoolSize(1 << 20); // the budget plays no part
  THeightData *tile = source.RequestTile(0, 0, 17, tdInt16);
  tile->AddUse();
  tile->AddUse();
  int destroyed = 0;
  // Starts as the source, so that the null found at the end proves the listener ran and saw a tile
  // already detached from its owner.
  THeightDataSource *ownerWhenDestroyed = &source;
  tile->OnDestroying.Add(&destroyed, [&](THeightData *t) {
    ++destroyed;
    ownerWhenDestroyed = t->Owner();
  });
  // The pattern byte here is 3 + 4 = 7, which converts to (7 - 128) * 128 = -15488.
  const std::int16_t before = tile->Int16At(3, 4);
  tile->MarkStale();
  EXPECT_TRUE(tile->Stale());
  EXPECT_EQ(tile->UseCount(), 2) << "its users keep it";

  // A stale tile no longer answers requests, so a second tile for the same place joins the pool
  // while the old one waits for its users.
  THeightData *fresh = source.RequestTile(0, 0, 17, tdInt16);
  EXPECT_NE(fresh, tile);
  EXPECT_EQ(source.TileCount(), 2);
  // Each pass trims first and releases afterwards, so the trims meet 2, 1 and 0 users and only the
  // last one frees the tile. In that pass the tile must not be touched, hence the guard below.
  for (int user = 2; user >= 0; --user) {
    source.TrimPool();
    EXPECT_EQ(destroyed, user == 0 ? 1 : 0) << user << " users";
    if (user > 0) {
      EXPECT_EQ(tile->Int16At(3, 4), before) << "read as it was";
      tile->Release();
    }
  }
  EXPECT_EQ(ownerWhenDestroyed, nullptr);
  EXPECT_EQ(PoolOrder(source), std::vector<THeightData *>{fresh});
  // This tile was never given a use. A surplus Release leaves the count at 0 and does not take it
  // below.
  fresh->Release();
  EXPECT_EQ(fresh->UseCount(), 0);
}

TEST(HeightDataSource, ATileSizeOutsideTheLimitsIsRefusedWithTheValueAndTheLimit) {
  TPatternSource source(nullptr);
  const std::pair<int, const char *> cases[] = {{-5, "A tile of size -5 is below the least of 1"},
                                                {0, "A tile of size 0 is below the least of 1"},
                                                {4098, "A tile of size 4098 is past the limit of 4097"}};
  for (const auto &[size, message] : cases) {
    // Both ways of asking have to apply the same limits and give the same message.
    for (bool acquire : {false, true})
      try {
        acquire ? source.AcquireTile(0, 0, size, tdInt16) : source.RequestTile(0, 0, size, tdInt16);
        ADD_FAILURE() << size << " was taken";
      } catch (const EInvalidArgument &e) {
        EXPECT_STREQ(e.what(), message);
      }
  }
  // The size is checked before a tile enters the pool, so a refused request leaves nothing behind.
  EXPECT_EQ(source.TileCount(), 0);
}

TEST(HeightDataSource, MarkAreaStaleMarksTheTilesTheAreaMeets) {
  TPatternSource source(nullptr);
  for (int y : {0, 16, 32})
    for (int x : {0, 16, 32})
      source.RequestTile(x, y, 17, tdInt16);
  // The area is the single point (16, 16) and its edges count as inside. Tiles of 17 samples set
  // 16 apart share their border samples, so the point lies on four tiles, while those starting at
  // 32 are out of reach.
  source.MarkAreaStale(TRect{16, 16, 16, 16});
  std::set<std::pair<int, int>> stale;
  for (THeightData *tile : PoolOrder(source))
    if (tile->Stale())
      stale.insert({tile->OriginX(), tile->OriginY()});
  EXPECT_EQ(stale, (std::set<std::pair<int, int>>{{0, 0}, {16, 0}, {0, 16}, {16, 16}}));

  source.MarkAllStale();
  for (THeightData *tile : PoolOrder(source))
    EXPECT_TRUE(tile->Stale());
}

TEST(HeightDataSource, TrimWithNoBudgetFreesOnlyReadyTilesNobodyUses) {
  // Declared before the source so that it outlives it: the tiles still pooled at the end report to
  // this vector while the source is being destroyed.
  std::vector<THeightData *> destroyed;
  TPatternSource source(nullptr);
  source.Pending.insert({16, 0});
  source.Empty.insert({48, 0});
  THeightData *free1 = source.RequestTile(0, 0, 17, tdInt16);
  // Queued, not requested, because RequestTile throws when a tile is left pending.
  THeightData *pending = source.QueueTile(16, 0, 17, tdInt16);
  THeightData *used = source.RequestTile(32, 0, 17, tdInt16);
  THeightData *empty = source.RequestTile(48, 0, 17, tdInt16);
  THeightData *free2 = source.RequestTile(64, 0, 17, tdInt16);
  THeightData *used2 = source.RequestTile(80, 0, 17, tdInt16);
  used->AddUse();
  used2->AddUse();
  EXPECT_EQ(pending->State(), tsPending);

  // Within budget nothing goes.
  source.SetMaxPoolSize(4 * 17 * 17 * 2);
  source.TrimPool();
  EXPECT_EQ(source.TileCount(), 6);

  // The vector's address serves merely as the listener's key, and each tile keeps its own list of
  // listeners.
  for (THeightData *tile : PoolOrder(source))
    tile->OnDestroying.Add(&destroyed, [&](THeightData *t) { destroyed.push_back(t); });
  // With no budget left, four tiles still stay: the two in use, the pending one and the empty one.
  source.SetMaxPoolSize(0);
  source.TrimPool();
  EXPECT_EQ(destroyed, (std::vector<THeightData *>{free1, free2}));
  EXPECT_EQ(PoolOrder(source), (std::vector<THeightData *>{pending, used, empty, used2}));
  // Gone from the lookup as well: asking again makes a new tile.
  EXPECT_EQ(source.RequestTile(0, 0, 17, tdInt16)->State(), tsReady);
  // The four survivors and the tile just made anew.
  EXPECT_EQ(source.TileCount(), 5);
}

TEST(HeightDataSource, ClearPoolRefusesWhileATileIsInUse) {
  std::vector<THeightData *> destroyed;
  THeightData *used;
  {
    TPatternSource source(nullptr);
    for (int x : {0, 16, 32})
      source.RequestTile(x, 0, 17, tdInt16)->OnDestroying.Add(&destroyed, [&](THeightData *t) {
        destroyed.push_back(t);
      });
    // The repeated request returns the pooled tile, so the tile marked as used already carries a
    // listener.
    used = source.RequestTile(16, 0, 17, tdInt16);
    used->AddUse();
    try {
      source.ClearPool();
      ADD_FAILURE() << "cleared a pool with a tile in use";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), "ERR: HeightData still in use");
    }
    // The refusal comes before anything is freed: the two unused tiles survive as well.
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(source.TileCount(), 3);
    // The lock was let go: the pool still works.
    EXPECT_EQ(source.RequestTile(16, 0, 17, tdInt16), used);
  }
  // The source's destruction frees them all, the one in use included.
  EXPECT_EQ(destroyed.size(), 3u);
}

// A component that keeps a tile and lets go of it when told that the source goes.
class TTileUser : public TComponent {
public:
  // FreeNotification asks the source to report its removal, although neither component owns the
  // other. The use added here is given back in Notification.
  TTileUser(TComponent *owner, THeightDataSource *source) : TComponent(owner), source_(source) {
    source->FreeNotification(this);
    tile_ = source->RequestTile(0, 0, 17, tdInt16);
    tile_->AddUse();
    tile_->OnDestroying.Add(this, [this](THeightData *) { events.push_back("tile destroyed"); });
  }
  ~TTileUser() override { BeginDestruction(); }
  std::vector<std::string> events;

protected:
  void Notification(TComponent *component, TOperation operation) override {
    // Notifications about other components arrive here too, so both the operation and the sender
    // are checked.
    if (operation == TOperation::opRemove && component == source_) {
      // The source is still whole: its tile is alive and still pooled.
      events.push_back(tile_->Owner() == source_ ? "told, tile alive" : "told too late");
      // Has to happen now, as the tile is destroyed soon after. Clearing source_ keeps a second
      // notice about the same source from releasing the tile twice.
      tile_->Release();
      source_ = nullptr;
    }
    TComponent::Notification(component, operation);
  }

private:
  THeightDataSource *source_;
  THeightData *tile_;
};

// The expected order is notice first, tiles second. The source is deleted by hand and drops out of
// the form's list, which leaves the user as its one component.
TEST(HeightDataSource, DestructionTellsItsUsersBeforeFreeingTheTiles) {
  TComponent form(nullptr);
  auto *source = new TPatternSource(&form);
  auto *user = new TTileUser(&form, source);
  delete source;
  EXPECT_EQ(user->events, (std::vector<std::string>{"told, tile alive", "tile destroyed"}));
  EXPECT_EQ(form.ComponentCount(), 1);
}

// Bytes and 16-bit heights are related by height = (byte - 128) * 128, so byte 0 is -16384, 128 is
// 0 and 255 is 16256.
TEST(HeightData, ConvertsSamplesBetweenTypes) {
  struct Case {
    TTileDataType from;
    double value;
    TTileDataType to;
    double expected;
  };
  // Going to bytes, the division by 128 truncates toward zero: -129 gives -1, plus 128 is 127,
  // where rounding down would give 126. Results wrap instead of clamping: 32767 gives 255 + 128 =
  // 383, stored as 127, and 40000 becomes 40000 - 65536 = -25536. Floats turned into 16-bit values
  // round halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const Case cases[] = {
      {tdUInt8, 0, tdInt16, -16384},    {tdUInt8, 128, tdInt16, 0},      {tdUInt8, 255, tdInt16, 16256},
      {tdUInt8, 255, tdFloat32, 16256}, {tdInt16, -16384, tdUInt8, 0},   {tdInt16, -1, tdUInt8, 128},
      {tdInt16, -129, tdUInt8, 127},    {tdInt16, 127, tdUInt8, 128},    {tdInt16, 32767, tdUInt8, 127},
      {tdInt16, -300, tdFloat32, -300}, {tdFloat32, 64.5, tdUInt8, 128}, {tdFloat32, -200, tdUInt8, 127},
      {tdFloat32, 2.5, tdInt16, 2},     {tdFloat32, 3.5, tdInt16, 4},    {tdFloat32, 40000, tdInt16, -25536},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.from) << " " << c.value << " -> " << int(c.to));
    THeightDataPtr tile = MakeTile(2, c.from);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        switch (c.from) {
        case tdUInt8:
          tile->ByteRows()[y][x] = static_cast<std::uint8_t>(c.value);
          break;
        case tdInt16:
          tile->Int16Rows()[y][x] = static_cast<std::int16_t>(c.value);
          break;
        default:
          tile->Float32Rows()[y][x] = static_cast<float>(c.value);
        }
    tile->ConvertData(c.to);
    EXPECT_EQ(tile->DataType(), c.to);
    // The tile has 4 samples, so the sizes are 4, 8 and 16 bytes. Reading the last sample shows
    // the conversion reached the end, and the null pointers show that the old buffer is no longer
    // offered.
    switch (c.to) {
    case tdUInt8:
      EXPECT_EQ(tile->ByteAt(1, 1), c.expected);
      EXPECT_EQ(tile->DataSize(), 4);
      EXPECT_EQ(tile->Int16Data(), nullptr);
      EXPECT_EQ(tile->Float32Data(), nullptr);
      break;
    case tdInt16:
      EXPECT_EQ(tile->Int16At(1, 1), c.expected);
      EXPECT_EQ(tile->DataSize(), 8);
      EXPECT_EQ(tile->ByteData(), nullptr);
      break;
    default:
      EXPECT_EQ(tile->Float32At(1, 1), c.expected);
      EXPECT_EQ(tile->DataSize(), 16);
      EXPECT_EQ(tile->Int16Data(), nullptr);
    }
  }
}

TEST(HeightData, ConversionThatChangesNothingAndConversionOfAnEmptyTile) {
  THeightDataPtr tile = MakeTile(2, tdInt16);
  tile->Int16Rows()[1][1] = 1234;
  // The same pointer afterwards proves that neither call reallocated, so pointers to the samples
  // survive a conversion to tdAny or to the tile's own type.
  std::int16_t *samples = tile->Int16Data();
  tile->ConvertData(tdAny);
  tile->ConvertData(tdInt16);
  EXPECT_EQ(tile->DataType(), tdInt16);
  EXPECT_EQ(tile->Int16Data(), samples);

  THeightDataPtr empty(new THeightData(nullptr, 0, 0, 17, tdInt16));
  empty->SetState(tsEmpty);
  // With no samples to convert only the type changes, and interpolation answers 0 instead of
  // reading a null buffer.
  empty->ConvertData(tdFloat32);
  EXPECT_EQ(empty->DataType(), tdFloat32);
  EXPECT_EQ(empty->DataSize(), 0);
  EXPECT_EQ(empty->Float32Data(), nullptr);
  EXPECT_EQ(empty->InterpolateAt(3.5f, 2.5f), 0.0f);
}

TEST(HeightData, MisuseIsAnAssertionFailure) {
  THeightDataPtr tile = MakeTile(4, tdUInt8);
  // The tile already holds byte samples. A tile without samples may be allocated with a type other
  // than the requested one, which PrepareTile above relies on.
  EXPECT_THROW(tile->AllocateData(tdInt16), EAssertionFailed);
  // Valid indices run from 0 to 3, so 4 is the first one past the end.
  EXPECT_THROW(tile->ByteAt(4, 0), EAssertionFailed);
  EXPECT_THROW(tile->ByteAt(0, -1), EAssertionFailed);
  // An accessor works only for the type the tile holds; it does not convert.
  EXPECT_THROW(tile->Int16At(0, 0), EAssertionFailed);
  // A type that is none of the samples' is refused with its name (TerrainEnumSetters).
  EXPECT_THROW(tile->ConvertData(static_cast<TTileDataType>(7)), EInvalidArgument);
  THeightDataPtr bare(new THeightData(nullptr, 0, 0, 4, tdAny));
  EXPECT_THROW(bare->AllocateData(tdAny), EInvalidArgument);
  try {
    tile->ByteAt(9, 9);
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Message(), "Assertion failure");
  }
}

TEST(HeightData, InterpolatesOverTheTwoTrianglesOfACell) {
  THeightDataPtr tile = MakeTile(2, tdInt16);
  tile->SetState(tsReady);
  // H(0,0) = 0, H(1,0) = 128, H(0,1) = 64, H(1,1) = 256.
  tile->Int16Rows()[0][0] = 0;
  // Rows are indexed y first, so this is H(1,0).
  tile->Int16Rows()[0][1] = 128;
  tile->Int16Rows()[1][0] = 64;
  tile->Int16Rows()[1][1] = 256;
  EXPECT_FLOAT_EQ(tile->InterpolateAt(0.75f, 0.25f), 128);
  EXPECT_FLOAT_EQ(tile->InterpolateAt(0.25f, 0.75f), 96);
  EXPECT_FLOAT_EQ(tile->InterpolateAt(0, 0), 0);
  // Each answer ignores the corner off its triangle.
  tile->Int16Rows()[1][0] = 9999;
  EXPECT_FLOAT_EQ(tile->InterpolateAt(0.75f, 0.25f), 128);
  // Restored because H(0,1) is a corner of the triangle checked next.
  tile->Int16Rows()[1][0] = 64;
  tile->Int16Rows()[0][1] = -9999;
  EXPECT_FLOAT_EQ(tile->InterpolateAt(0.25f, 0.75f), 96);

  THeightDataPtr bytes = MakeTile(4, tdUInt8);
  bytes->ByteRows()[1][2] = 200;
  // Byte tiles interpolate on the 16-bit height scale, giving 9216 here.
  EXPECT_FLOAT_EQ(bytes->InterpolateAt(2, 1), (200 - 128) * 128); // at a sample: the sample
}

// Grid tiles start at multiples of tileSize - 1, here 16, so the point (32, 5) belongs to the tile
// at (32, 0). In the larger tile at (-10, -10), the point (-2.5, 3) lies between bytes 0 and 1, or
// -16384 and -16256, whose middle is -16320.
TEST(HeightDataSource, SampleHeightUsesTheCoveringTileOrRequestsTheGridTile) {
  TPatternSource source(nullptr);
  source.SetFallbackHeight(-7);
  // Nothing pooled: the tile of the cell that starts at the point.
  const float h = source.SampleHeight(32, 5, 17);
  ASSERT_EQ(source.TileCount(), 1);
  THeightData *tile = PoolOrder(source)[0];
  EXPECT_EQ(tile->OriginX(), 32);
  EXPECT_EQ(tile->OriginY(), 0);
  EXPECT_EQ(tile->Size(), 17);
  EXPECT_EQ(tile->DataType(), tdUInt8); // asked for tdAny, holds what the source made
  EXPECT_FLOAT_EQ(h, (32 + 5 - 128) * 128);

  // A pooled tile that covers the point answers, whatever its size and type.
  THeightData *large = source.RequestTile(-10, -10, 40, tdFloat32);
  // Cell (7, 13) of the tile, halfway along its top edge: bytes 0 and 1.
  EXPECT_FLOAT_EQ(source.SampleHeight(-2.5f, 3, 17), -16320);
  EXPECT_EQ(source.TileCount(), 2);
  // Answering a sample moves the tile to the front, just as a request does.
  EXPECT_EQ(PoolOrder(source)[0], large);

  // Negative coordinates belong to the cell below them.
  source.SampleHeight(-40, -0.5f, 17);
  // Rounding goes down, not toward zero: -40 / 16 = -2.5 gives cell -3, which starts at -48.
  EXPECT_EQ(PoolOrder(source).back()->OriginX(), -48); // new tiles join at the back
  EXPECT_EQ(PoolOrder(source).back()->OriginY(), -16);

  // Without a covering tile and with tileSize 1 there is nothing to ask for.
  EXPECT_EQ(source.SampleHeight(1000, 1000, 1), -7);
  // An empty tile, and a place that is no place, answer the fallback.
  source.Empty.insert({96, 96});
  EXPECT_EQ(source.SampleHeight(100, 100, 17), -7);
  // NaN and 3e9 fit no int, and converting such a float to int is undefined in C++, so they have
  // to be caught before a cell is worked out.
  EXPECT_EQ(source.SampleHeight(std::nanf(""), 0, 17), -7);
  EXPECT_EQ(source.SampleHeight(3e9f, 0, 17), -7);
}

TEST(HeightDataSource, APointJustBelowATileEdgeStaysInsideTheTile) {
  TPatternSource source(nullptr);
  // The point is left of 0 and so in the tile at -16, but -1e-10 + 16 rounds to exactly 16 in a
  // float. That is the tile's last sample, not the start of another cell, so the lookup has to
  // stay in cell 15. The height comes from byte 0; its left neighbour is 255, so a wrong weight
  // would show clearly.
  const float h = source.SampleHeight(-1e-10f, 0, 17);
  EXPECT_EQ(PoolOrder(source)[0]->OriginX(), -16);
  EXPECT_NEAR(h, (0 - 128) * 128, 1);
}

TEST(HeightDataSource, AFillThatFailsLeavesNoTileToWaitFor) {
  TGLCustomHDS source(nullptr);
  int calls = 0;
  // The first fill throws and later ones succeed, so one source shows both the failure and the
  // recovery.
  source.OnStartPreparingData = [&](THeightData *tile) {
    if (++calls == 1)
      throw std::runtime_error("no data yet");
    tile->AllocateData(tdInt16);
  };
  EXPECT_THROW(source.RequestTile(0, 0, 17, tdInt16), std::runtime_error);
  THeightData *failed = PoolOrder(source)[0];
  EXPECT_EQ(failed->State(), tsEmpty);
  // Being stale is what makes the next request pass this tile over and try the fill again.
  EXPECT_TRUE(failed->Stale());
  THeightData *retried = source.RequestTile(0, 0, 17, tdInt16);
  EXPECT_NE(retried, failed);
  EXPECT_EQ(retried->State(), tsReady);
}

// Four tiles are freed and each listener asks for eight more, hence 32. The newcomers survive a
// budget of zero because the running trim does not take in tiles added after it started.
TEST(HeightDataSource, DestroyListenersMayAskForTilesWhileATrimRuns) {
  TPatternSource source(nullptr);
  source.SetMaxPoolSize(0);
  std::vector<THeightData *> asked;
  for (int x = 0; x < 64; x += 16)
    source.RequestTile(x, 0, 17, tdInt16)->OnDestroying.Add(&asked, [&](THeightData *t) {
      // Grows the pool the trim walks: a trim still iterating it would read freed storage.
      for (int k = 1; k <= 8; ++k)
        asked.push_back(source.RequestTile(t->OriginX(), 16 * k, 17, tdInt16));
    });
  source.TrimPool();
  EXPECT_EQ(asked.size(), 32u);
  EXPECT_EQ(source.TileCount(), 32) << "the tiles asked for during the trim stay";
  for (THeightData *tile : asked)
    EXPECT_EQ(tile->State(), tsReady);
}

TEST(HeightDataSource, EveryListenerOfASharedTileHearsOfItsEndAndNoneFreesAnAttachment) {
  struct TCounted : THeightDataAttachment {
    explicit TCounted(int &alive) : Alive(alive) { ++Alive; }
    ~TCounted() override { --Alive; }
    int &Alive;
  };
  int alive = 0;
  std::vector<std::string> heard;
  {
    TPatternSource source(nullptr);
    THeightData *tile = source.RequestTile(0, 0, 17, tdInt16);
    // Only the addresses matter, as two distinct listener keys.
    int first = 1, second = 2;
    tile->OnDestroying.Add(&first, [&](THeightData *) { heard.push_back("first"); });
    tile->OnDestroying.Add(&second, [&](THeightData *) { heard.push_back("second"); });
    // Adding under a key already present replaces the listener but keeps its place, so "first
    // again" is still heard before "second".
    tile->OnDestroying.Add(&first, [&](THeightData *) { heard.push_back("first again"); });
    EXPECT_EQ(tile->OnDestroying.Count(), 2) << "one listener a key";
    auto own = std::make_unique<TCounted>(alive);
    // The tile gets a plain pointer while the unique_ptr stays the owner, so the count is still 1
    // after the tile has gone.
    tile->SetAttachment(own.get());
    // Staleness lets the trim free this unused tile whatever the budget is.
    source.MarkAllStale();
    source.TrimPool();
    EXPECT_EQ(heard, (std::vector<std::string>{"first again", "second"}));
    EXPECT_EQ(alive, 1) << "the user that attached it frees it";
  }
  EXPECT_EQ(alive, 0);
}

TEST(HeightDataSource, ATileNobodyFillsFailsItsRequestInsteadOfWaitingForever) {
  TPatternSource source(nullptr);
  // Without a worker the request fills the tile itself, and once PrepareTile leaves it pending
  // nobody else could finish it, so the request throws.
  source.Pending.insert({16, 0});
  try {
    source.RequestTile(16, 0, 17, tdInt16);
    ADD_FAILURE() << "the request returned a pending tile";
  } catch (const Exception &e) {
    EXPECT_NE(std::string(e.what()).find("the tile at (16, 0) of size 17 was not prepared (left pending)"),
              std::string::npos)
        << e.what();
  }
  // The tile is given up: stale and empty, so that nobody waits for it and a request later
  // makes a fresh one.
  THeightData *given = PoolOrder(source).front();
  EXPECT_TRUE(given->Stale());
  EXPECT_EQ(given->State(), tsEmpty);
  source.Pending.clear();
  EXPECT_EQ(source.RequestTile(16, 0, 17, tdInt16)->State(), tsReady);

  // With a worker that never finishes it, the wait is bounded by RequestTimeout.
  source.Pending.insert({32, 0});
  source.SetRequestTimeout(50);
  // Started after Pending has been changed, because PrepareTile reads that set on the worker's
  // thread and takes no lock for it.
  source.SetWorkerLimit(1);
  EXPECT_THROW(source.RequestTile(32, 0, 17, tdInt16), Exception);
  source.SetWorkerLimit(0);
}

TEST(HeightDataSource, ATilePastTheLargestSideIsRefusedBeforeAnythingIsMade) {
  TPatternSource source(nullptr);
  try {
    // The side is 2097152, passed through SampleHeight to show that the limit also holds for tiles
    // a sample asks for indirectly.
    source.SampleHeight(5, 5, 1 << 21);
    ADD_FAILURE() << "a tile of 2^21 samples a side was made";
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "A tile of size 2097152 is past the limit of 4097");
  }
  EXPECT_EQ(source.TileCount(), 0);
  // The limit itself is allowed: 4097 x 4097 byte samples, close to 16.8 million.
  EXPECT_EQ(source.RequestTile(0, 0, THeightDataSource::MaxTileSide, tdUInt8)->State(), tsReady);
}

} // namespace
