/*
 * Checks the height sources that fill square terrain tiles from a picture, a handler or the
 * tbase.bin grid. A tile is requested by origin, size and sample type; the source fills it in the
 * same call and leaves it ready or empty, and an empty tile makes SampleHeight answer with the
 * fallback height. Tiles are kept and handed out again until they go stale or are freed. For the
 * bitmap source, coordinates outside the picture wrap around while infinite wrap is on.
 */
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLTerrainBaseHDS.h>
#include <driftfield/Terrain/TerrainClasses.h>

#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace driftfield;

namespace {

using enum TTileDataType;
using enum TTileState;

// Pixel (x, y) of the 256 x 256 height map used below.
std::uint8_t Height(int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 13 + x * y); }
// Height also gives the expected samples, and its byte cast wraps larger sums at 256. Height(2, 3)
// is 14 + 39 + 6 = 59.
const TRgbaImage heightMap = GreyImage(256, 256, Height);

TPicture PictureOf(const TRgbaImage &image) {
  TPicture picture;
  picture.SetPixels(image.Width, image.Height, image.Rgba);
  return picture;
}

TEST(BitmapHDS, AGreyPowerOfTwoPictureGivesItsOwnPixelsRepeatedInBothDirections) {
  TGLBitmapHDS source(nullptr);
  // The form hands the picture over as encoded bytes.
  source.Picture().LoadFromBytes(EncodeBMP(heightMap, 8), "heightmap.bmp");
  ASSERT_NE(source.GreyBitmap(), nullptr);
  ASSERT_EQ(source.GreyBitmap()->Side(), 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(source.GreyBitmap()->ScanLine(y)[x], Height(x, y));

  // Source (300, -5) is column 44 of row 251 (counted from the top).
  THeightData *tile = source.RequestTile(288, -16, 17, tdUInt8);
  EXPECT_EQ(tile->State(), tsReady);
  EXPECT_EQ(tile->ByteAt(300 - 288, -5 + 16), Height(44, 251));
  // Height(44, 251) sums to 14615, which is 23 in a byte, so the sample is (23 - 128) * 128 =
  // -13440.
  EXPECT_FLOAT_EQ(source.SampleHeight(300, -5, 17), (Height(44, 251) - 128) * 128.0f);
  // Far away in every direction the same.
  THeightData *far = source.RequestTile(256 * 5 + 44, -256 * 9 + 251, 17, tdUInt8);
  EXPECT_EQ(far->ByteAt(0, 0), Height(44, 251));
}

TEST(BitmapHDS, TilesHoldTheRequestedTypeOnTheCommonScale) {
  TGLBitmapHDS source(nullptr);
  source.SetPicture(PictureOf(heightMap));
  THeightData *floats = source.RequestTile(0, 0, 17, tdFloat32);
  THeightData *shorts = source.RequestTile(0, 0, 17, tdInt16);
  // tdAny leaves the choice to the source, which answers with bytes, the type that needs no
  // conversion of its grey pixels.
  THeightData *any = source.RequestTile(0, 0, 17, tdAny);
  EXPECT_EQ(floats->DataType(), tdFloat32);
  EXPECT_EQ(shorts->DataType(), tdInt16);
  EXPECT_EQ(any->DataType(), tdUInt8);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) {
      // Byte b becomes (b - 128) * 128, so 0 gives -16384 and 255 gives 16256, both within a
      // 16-bit sample.
      ASSERT_EQ(floats->Float32At(x, y), (Height(x, y) - 128) * 128.0f);
      ASSERT_EQ(shorts->Int16At(x, y), (Height(x, y) - 128) * 128);
      ASSERT_EQ(any->ByteAt(x, y), Height(x, y));
    }
}

TEST(BitmapHDS, AnyPictureIsStretchedOverAPowerOfTwoSquareByItsWidth) {
  TGLBitmapHDS source(nullptr);
  source.SetPicture(
      PictureOf(GreyImage(200, 100, [](int x, int y) { return static_cast<std::uint8_t>(x ^ y); })));
  // The width of 200 is rounded up to the next power of two, and the height of 100 plays no part.
  // Column 128 then reads source column 257 * 200 / 512 = 100, and row 77 reads source row 155 *
  // 100 / 512 = 30.
  ASSERT_EQ(source.GreyBitmap()->Side(), 256);
  // Nearest source pixel in each direction.
  for (int y : {0, 77, 255})
    for (int x : {0, 128, 255})
      EXPECT_EQ(source.GreyBitmap()->ScanLine(y)[x], ((2 * x + 1) * 200 / 512) ^ ((2 * y + 1) * 100 / 512));
  // A single pixel makes a bitmap of one pixel, and every sample is that pixel.
  source.SetPicture(
      PictureOf(GreyImage(1, 3, [](int, int y) { return static_cast<std::uint8_t>(y * 100); })));
  // The width of 1 decides the side, although the picture has three rows. The row taken is (2 * 0
  // + 1) * 3 / 2 = 1, the middle one, whose value is 100.
  ASSERT_EQ(source.GreyBitmap()->Side(), 1);
  EXPECT_EQ(source.RequestTile(-7, 3, 17, tdUInt8)->ByteAt(16, 16), 100);
}

TEST(BitmapHDS, WithoutInfiniteWrapOnlyTilesStartingInsideTheBitmapAreFilled) {
  TGLBitmapHDS source(nullptr);
  source.SetPicture(PictureOf(heightMap));
  source.SetInfiniteWrap(false);
  EXPECT_EQ(source.RequestTile(256, 0, 17, tdUInt8)->State(), tsEmpty);
  // This tile covers columns -16 to 0 and so touches the bitmap, but the origin decides.
  EXPECT_EQ(source.RequestTile(-16, 0, 17, tdUInt8)->State(), tsEmpty);
  EXPECT_EQ(source.RequestTile(0, 256, 17, tdUInt8)->State(), tsEmpty);
  // Columns 240 to 256: the origin lies inside, the last column one past the edge.
  THeightData *edge = source.RequestTile(240, 0, 17, tdUInt8);
  ASSERT_EQ(edge->State(), tsReady);
  for (int y = 0; y < 17; ++y) {
    EXPECT_EQ(edge->ByteAt(15, y), Height(255, y));
    EXPECT_EQ(edge->ByteAt(16, y), Height(0, y)); // its last column wraps to column 0
  }
  source.SetFallbackHeight(42);
  EXPECT_EQ(source.SampleHeight(-3, 5, 17), 42);
}

TEST(BitmapHDS, SwitchingInfiniteWrapMarksEveryTileStale) {
  TGLBitmapHDS source(nullptr);
  source.SetPicture(PictureOf(heightMap));
  THeightData *tile = source.RequestTile(0, 0, 17, tdInt16);
  source.SetInfiniteWrap(true); // unchanged: nothing happens
  EXPECT_FALSE(tile->Stale());
  source.SetInfiniteWrap(false);
  EXPECT_TRUE(tile->Stale());
  // The bitmap does not depend on wrapping, so switching keeps it; the tiles filled from it are
  // what goes stale.
  ASSERT_NE(source.GreyBitmap(), nullptr);
  EXPECT_EQ(source.GreyBitmap()->ScanLine(3)[2], Height(2, 3));
  EXPECT_NE(source.RequestTile(0, 0, 17, tdInt16), tile);
}

TEST(BitmapHDS, ANewPictureFreesUnusedTilesAndLeavesHeldOnesAlone) {
  TGLBitmapHDS source(nullptr);
  source.SetMaxPoolSize(1 << 20);
  source.SetPicture(PictureOf(heightMap));
  THeightData *held = source.RequestTile(0, 0, 17, tdUInt8);
  // The use count keeps this tile alive through the change of picture; the tile at 16 has no user
  // and goes.
  held->AddUse();
  source.RequestTile(16, 0, 17, tdUInt8);
  source.SetPicture(PictureOf(GreyImage(64, 64, [](int, int) { return 9; })));
  EXPECT_EQ(source.MaxPoolSize(), 1 << 20);
  EXPECT_EQ(source.TileCount(), 1);
  EXPECT_EQ(held->ByteAt(1, 1), Height(1, 1)); // old samples until its user lets go
  EXPECT_EQ(source.GreyBitmap()->Side(), 64);
  // The same request still finds the held tile; a new place reads the new picture.
  EXPECT_EQ(source.RequestTile(0, 0, 17, tdUInt8), held);
  EXPECT_EQ(source.RequestTile(16, 0, 17, tdUInt8)->ByteAt(0, 0), 9);

  // Clearing goes through the picture and not through SetPicture, so the source has to hear of
  // changes made directly to its picture.
  source.Picture().Clear();
  EXPECT_EQ(source.GreyBitmap(), nullptr);
}

TEST(BitmapHDS, WithoutAPictureTilesEndEmptyInsteadOfWaiting) {
  TGLBitmapHDS source(nullptr);
  source.SetFallbackHeight(-5);
  EXPECT_EQ(source.RequestTile(0, 0, 17, tdInt16)->State(), tsEmpty);
  EXPECT_EQ(source.SampleHeight(3, 3, 17), -5);
  // A picture that does not decode leaves the source as it was.
  EXPECT_THROW(source.Picture().LoadFromBytes({'B', 'M', 1, 2}, "broken.bmp"), EInvalidGraphic);
  EXPECT_EQ(source.GreyBitmap(), nullptr);
}

TEST(HeightDataClasses, TheFormCreatesTheSourcesByClassName) {
  RegisterTerrainClasses();
  // Registering the same classes a second time must do no harm.
  RegisterTerrainClasses();
  TComponent form(nullptr);
  for (const char *name : {"TGLBitmapHDS", "TGLCustomHDS", "TGLTerrainBaseHDS"}) {
    TComponent *created = ComponentClasses().Create(name, &form);
    EXPECT_EQ(created->ClassName(), name);
    EXPECT_EQ(created->Owner(), &form);
    EXPECT_NE(dynamic_cast<THeightDataSource *>(created), nullptr);
  }
  EXPECT_EQ(form.ComponentCount(), 3);
}

TEST(CustomHDS, TheHandlerFillsTilesAndHearsOfStaleAreas) {
  TGLCustomHDS source(nullptr);
  source.OnStartPreparingData = [](THeightData *tile) {
    // A handler can declare a tile empty itself; when it allocates and fills data instead, the
    // tile comes back ready without the handler setting that state.
    if (tile->OriginX() < 0) {
      tile->SetState(tsEmpty);
      return;
    }
    tile->AllocateData(tdInt16);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->Int16Rows()[y][x] = static_cast<std::int16_t>(tile->OriginX() + x);
  };
  std::vector<std::int32_t> dirty;
  source.OnMarkDirtyEvent = [&](const TRect &area) {
    dirty = {area.Left, area.Top, area.Right, area.Bottom};
  };

  THeightData *tile = source.RequestTile(16, 0, 17, tdInt16);
  EXPECT_EQ(tile->State(), tsReady);
  EXPECT_EQ(tile->Int16At(3, 0), 19);
  EXPECT_EQ(source.RequestTile(-16, 0, 17, tdInt16)->State(), tsEmpty);
  source.MarkAreaStale(TRect{1, 2, 3, 4});
  EXPECT_EQ(dirty, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(tile->Stale());
  // The tile spans 16 to 32, so the area above missed it. This one has equal edges and still hits,
  // which shows that Right and Bottom count as part of the area.
  source.MarkAreaStale(TRect{20, 0, 20, 0});
  EXPECT_TRUE(tile->Stale());

  // No handler, or one that writes nothing: there are no samples to read.
  TGLCustomHDS bare(nullptr);
  EXPECT_EQ(bare.RequestTile(0, 0, 17, tdInt16)->State(), tsEmpty);
  bare.OnStartPreparingData = [](THeightData *) {};
  EXPECT_EQ(bare.RequestTile(16, 0, 17, tdInt16)->State(), tsEmpty);
}

// Runs a test in a fresh working directory, as "tbase.bin" is looked up there.
class TerrainBaseHDS : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() / ("driftfield_tbase_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is put back before the folder is
    // removed.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  // A grid of the full size (sparse on disk) holding the given values.
  static void WriteGrid(const std::vector<std::tuple<int, int, std::int16_t>> &values,
                        std::int64_t size = std::int64_t{4320} * 2160 * 2) {
    TFileStream file("tbase.bin", fmCreate);
    for (const auto &[x, y, v] : values) {
      // Low byte first: 1234 is 0x04D2 and is stored as D2 04.
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
      // Rows hold 4320 two-byte samples, so (5, 3) starts at byte (3 * 4320 + 5) * 2 = 25930.
      file.SetPosition((std::int64_t{y} * 4320 + x) * 2);
      file.WriteBuffer(bytes, 2);
    }
    // By default the file grows to 18662400 bytes, the gaps reading as zeros; a smaller size cuts
    // it short.
    std::filesystem::resize_file("tbase.bin", static_cast<std::uintmax_t>(size));
  }

private:
  std::filesystem::path previous_, folder_;
};

TEST_F(TerrainBaseHDS, WithoutTheFileTilesEndEmpty) {
  TGLTerrainBaseHDS source(nullptr);
  EXPECT_EQ(source.RequestTile(0, 0, 17, tdInt16)->State(), tsEmpty);
}

TEST_F(TerrainBaseHDS, ReadsTheGridRepeatedWithTheSeaAtZero) {
  WriteGrid({{0, 0, 1234}, {1, 0, -50}, {4319, 2159, 777}, {5, 3, 300}});
  TGLTerrainBaseHDS source(nullptr);
  THeightData *tile = source.RequestTile(0, 0, 17, tdInt16);
  ASSERT_EQ(tile->State(), tsReady);
  EXPECT_EQ(tile->Int16At(0, 0), 1234);
  // The grid holds -50 here; heights below the sea are raised to 0.
  EXPECT_EQ(tile->Int16At(1, 0), 0);
  EXPECT_EQ(tile->Int16At(5, 3), 300);
  EXPECT_EQ(source.RequestTile(4320, 2160, 17, tdInt16)->Int16At(0, 0), 1234);
  // West and north of the origin the grid repeats as well.
  EXPECT_EQ(source.RequestTile(-1, -1, 17, tdInt16)->Int16At(0, 0), 777);
  THeightData *floats = source.RequestTile(0, 0, 17, tdFloat32);
  // Unlike the bitmap source, the grid's heights are passed on unscaled, as floats too.
  EXPECT_EQ(floats->Float32At(5, 3), 300);
}

TEST_F(TerrainBaseHDS, AShortFileIsAnErrorNamingIt) {
  WriteGrid({{0, 0, 1}}, 1000);
  TGLTerrainBaseHDS source(nullptr);
  try {
    source.RequestTile(0, 0, 17, tdInt16);
    ADD_FAILURE() << "read a short file";
  } catch (const EReadError &e) {
    EXPECT_NE(e.Message().find("tbase.bin is too short"), std::string::npos) << e.Message();
  }
}

} // namespace
