// The worker path: tiles requested on several threads and filled on the source's worker.
// Build with -DDRIFTFIELD_TSAN=ON to run these under ThreadSanitizer.

#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>

#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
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

TEST(HeightDataWorker, TheHeightFileSourceReadsOnItsWorkerToo) {
  // An r16 map of 64 x 64 whose sample (x, y) is 100 x + y.
  const auto path =
      std::filesystem::temp_directory_path() / ("worker-" + std::to_string(::getpid()) + ".r16");
  {
    std::ofstream out(path, std::ios::binary);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int v = 100 * x + y;
        out.put(static_cast<char>(v & 255)).put(static_cast<char>(v >> 8));
      }
  }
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
  std::filesystem::remove(path);
}

} // namespace
