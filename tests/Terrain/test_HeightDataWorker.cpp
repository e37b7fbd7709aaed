// The worker path: tiles requested on several threads and filled on the source's worker.
// Build with -DDRIFTFIELD_TSAN=ON to run these under ThreadSanitizer.

#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>

#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace driftfield;

namespace {

using enum TTileDataType;
using enum TTileState;

constexpr int Requesters = 4;
constexpr int TilesPerRequester = 12;

std::int16_t Expected(int x, int y) { return static_cast<std::int16_t>(x * 3 - y); }

TEST(HeightDataWorker, FillsTilesRequestedFromOtherThreads) {
  TGLCustomHDS source(nullptr);
  std::vector<std::thread::id> fillers; // touched under the pool lock only
  source.OnStartPreparingData = [&](THeightData *tile) {
    fillers.push_back(std::this_thread::get_id());
    tile->AllocateData(tdInt16);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->Int16Rows()[y][x] = Expected(tile->OriginX() + x, tile->OriginY() + y);
  };
  source.SetWorkerLimit(2);

  std::vector<std::thread::id> requesters(Requesters);
  std::vector<int> wrong(Requesters, 0);
  std::vector<std::thread> threads;
  for (int r = 0; r < Requesters; ++r)
    threads.emplace_back([&, r] {
      requesters[static_cast<std::size_t>(r)] = std::this_thread::get_id();
      for (int k = 0; k < TilesPerRequester; ++k) {
        // Half of the places are shared with the next thread, so that threads also meet on
        // tiles the worker has not reached yet.
        const int originX = 16 * (r * TilesPerRequester / 2 + k), originY = 16 * (k % 3);
        THeightData *tile = source.RequestTile(originX, originY, 17, tdInt16);
        tile->AddUse();
        if (tile->State() != tsReady || tile->Int16At(16, 16) != Expected(originX + 16, originY + 16) ||
            tile->Int16At(0, 0) != Expected(originX, originY))
          ++wrong[static_cast<std::size_t>(r)];
        tile->Release();
      }
    });
  for (auto &t : threads)
    t.join();

  EXPECT_EQ(wrong, std::vector<int>(Requesters, 0));
  TListLock<THeightDataPtr> lock(source.Tiles());
  EXPECT_EQ(fillers.size(), lock.Items().size());
  const std::set<std::thread::id> fillerSet(fillers.begin(), fillers.end());
  ASSERT_EQ(fillerSet.size(), 1u); // the one worker
  for (const auto &id : requesters)
    EXPECT_EQ(fillerSet.count(id), 0u);
  EXPECT_EQ(fillerSet.count(std::this_thread::get_id()), 0u);
}

// The worker sleeps while nothing is pending, and each queued tile wakes it.
TEST(HeightDataWorker, SleepsWithNothingToFillUntilATileIsQueued) {
  TGLCustomHDS source(nullptr);
  source.OnStartPreparingData = [](THeightData *tile) {
    tile->AllocateData(tdInt16);
    tile->Int16Rows()[0][0] = 5;
  };
  source.SetWorkerLimit(1);
  ASSERT_EQ(source.RequestTile(0, 0, 17, tdInt16)->State(), tsReady);
  const int idleBefore = source.Worker()->IdleCount();
  TThread::Sleep(50);
  EXPECT_LE(source.Worker()->IdleCount() - idleBefore, 1) << "no polling while idle";
  for (int k = 1; k <= 20; ++k)
    ASSERT_EQ(source.RequestTile(16 * k, 0, 17, tdInt16)->Int16At(0, 0), 5) << k;
  EXPECT_LE(source.Worker()->IdleCount() - idleBefore, 22) << "at most one sleep a tile";
}

// Each requester thread asks its row of float tiles of a map 64 samples a side that repeats,
// and counts those that are not ready or whose sample (5, 7) right(tile, x, y) refuses, x and y
// being that sample's place in the map.
template <typename TRight>
std::vector<int> WrongTilesFromThreads(THeightDataSource &source, TRight right) {
  std::vector<int> wrong(Requesters, 0);
  std::vector<std::thread> threads;
  for (int r = 0; r < Requesters; ++r)
    threads.emplace_back([&, r] {
      for (int k = 0; k < TilesPerRequester; ++k) {
        const int originX = 16 * (k - r), originY = -16 * r;
        THeightData *tile = source.RequestTile(originX, originY, 17, tdFloat32);
        if (tile->State() != tsReady || !right(tile, (originX + 5) & 63, (originY + 7) & 63))
          ++wrong[static_cast<std::size_t>(r)];
      }
    });
  for (auto &t : threads)
    t.join();
  return wrong;
}

TEST(HeightDataWorker, TheBitmapSourceFillsOnItsWorkerToo) {
  const TRgbaImage image =
      GreyImage(64, 64, [](int x, int y) { return static_cast<std::uint8_t>(x * 5 + y); });
  TGLBitmapHDS source(nullptr);
  TPicture picture;
  picture.SetPixels(image.Width, image.Height, image.Rgba);
  source.SetPicture(picture);
  source.SetWorkerLimit(1);

  EXPECT_EQ(WrongTilesFromThreads(source,
                                  [&](THeightData *tile, int x, int y) {
                                    return tile->Float32At(5, 7) == (image.Pixel(x, y)[0] - 128) * 128.0f;
                                  }),
            std::vector<int>(Requesters, 0));
  // The source then goes with its worker still running.
}

// An r16 map of 64 x 64 whose sample (x, y) is 100 x + y + plus, removed with the object.
class TWorkerMap {
public:
  explicit TWorkerMap(int plus = 0, const std::string &name = "worker")
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".r16")) {
    std::ofstream out(path_, std::ios::binary);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int v = 100 * x + y + plus;
        out.put(static_cast<char>(v & 255)).put(static_cast<char>(v >> 8));
      }
  }
  ~TWorkerMap() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

TEST(HeightDataWorker, TheHeightFileSourceReadsOnItsWorkerToo) {
  const TWorkerMap map;
  const std::filesystem::path path = map.Path();
  TGLHeightFileHDS *source = OpenHeightFile(nullptr, path.string(), 2, -1);
  std::unique_ptr<TGLHeightFileHDS> owned(source);
  // File row y at Y = y, as the expected heights are written.
  source->SetRowOrder(THeightRowOrder::roFirstRowSouth);
  source->SetWorkerLimit(1);

  EXPECT_EQ(WrongTilesFromThreads(*source,
                                  [&](THeightData *tile, int x, int y) {
                                    const float expected = static_cast<float>(100 * x + y) * 2 - 1;
                                    return tile->Float32At(5, 7) == expected &&
                                           source->SampleHeight(static_cast<float>(tile->OriginX() + 5),
                                                                static_cast<float>(tile->OriginY() + 7),
                                                                17) == expected;
                                  }),
            std::vector<int>(Requesters, 0));
  owned.reset();
}

// Whatever changes the source's heights, a tile someone holds stays as it was until they let
// go; the trim after that frees it.
TEST(HeightDataWorker, AHeldTileOutlivesEveryChangeOfTheSourceUntilReleased) {
  const TWorkerMap map, other(7, "worker-other");
  struct TCase {
    const char *Name;
    std::function<void(TGLHeightFileHDS &)> Change;
  };
  const TCase cases[] = {{"HeightScale", [](TGLHeightFileHDS &s) { s.SetHeightScale(3); }},
                         {"FileName", [&](TGLHeightFileHDS &s) { s.SetFileName(other.Path()); }},
                         {"MarkAllStale", [](TGLHeightFileHDS &s) { s.MarkAllStale(); }}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TGLHeightFileHDS> source(OpenHeightFile(nullptr, map.Path(), 2, -1));
    // File row y at Y = y, as the expected heights are written.
    source->SetRowOrder(THeightRowOrder::roFirstRowSouth);
    THeightData *held = source->AcquireTile(16, 0, 17, tdFloat32);
    bool destroyed = false;
    held->OnDestroying.Add(&destroyed, [&destroyed](THeightData *) { destroyed = true; });
    c.Change(*source);
    source->TrimPool();
    ASSERT_FALSE(destroyed);
    EXPECT_EQ(held->Float32At(5, 7), (100 * 21 + 7) * 2 - 1) << "its samples as they were";
    EXPECT_NE(source->RequestTile(16, 0, 17, tdFloat32), held) << "the source hands out a fresh one";
    held->Release();
    source->TrimPool();
    EXPECT_TRUE(destroyed);
  }
}

// One thread holds tiles from the worker while another changes the source's heights and
// file and trims the pool: every tile read while held holds the samples of one setting,
// whole (ThreadSanitizer and AddressSanitizer watch the rest).
TEST(HeightDataWorker, RequestsMeetSettersAndTrimsOnOtherThreadsSafely) {
  const TWorkerMap map, other(7, "worker-other");
  std::unique_ptr<TGLHeightFileHDS> source(OpenHeightFile(nullptr, map.Path(), 1, 0));
  // File row y at Y = y, as the expected heights are written.
  source->SetRowOrder(THeightRowOrder::roFirstRowSouth);
  source->SetWorkerLimit(4);
  std::atomic<bool> done{false};
  int wrong = 0, read = 0;
  std::thread requester([&] {
    for (int k = 0; k < 200; ++k) {
      const int originX = 16 * (k % 3);
      THeightData *tile = source->AcquireTile(originX, 0, 17, tdFloat32);
      if (tile->State() == tsReady) {
        ++read;
        // Scale 1 or 2, first file or the other: sample (x, y) is 100 x + y (+ 7), times 1 or 2.
        const float a = tile->Float32At(0, 0), b = tile->Float32At(16, 16);
        const float base = static_cast<float>(100 * originX);
        const bool whole = (b - a == 1616 && (a == base || a == base + 7)) ||
                           (b - a == 3232 && (a == 2 * base || a == 2 * (base + 7)));
        wrong += whole ? 0 : 1;
      }
      tile->Release();
    }
    done = true;
  });
  for (int k = 0; !done; ++k) {
    source->SetHeightScale(k % 2 ? 2 : 1);
    if (k % 3 == 0)
      source->SetFileName(k % 2 ? other.Path() : map.Path());
    source->TrimPool();
  }
  requester.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(read, 100);
}

} // namespace
