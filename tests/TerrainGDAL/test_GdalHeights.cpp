// Rasters made by GDAL's own programs (gdal_translate, gdalbuildvrt) from maps the map writer
// makes, read through the GDAL height source and the engine's own readers, and checked against
// what gdallocationinfo says of the same places.

#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>
#include <driftfield/TerrainGDAL/GdalHeightFile.h>

#include "AutoplayRun.h"
#include "HeightMapWriter.h"

#include <gtest/gtest.h>

#include <cpl_multiproc.h>
#include <gdal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace driftfield;
namespace fs = std::filesystem;

namespace {

// GDAL keeps its drivers and each thread's error state to the program's end, where only
// thread-local storage reaches them: freed after the last test, so that the leak check of the
// sanitizer build sees only what is ours.
class TGdalCleanup : public ::testing::Environment {
public:
  void TearDown() override {
    GDALDestroyDriverManager();
    CPLCleanupTLS();
  }
};
[[maybe_unused]] ::testing::Environment *const GdalCleanup =
    ::testing::AddGlobalTestEnvironment(new TGdalCleanup);

class GdalHeights : public ::testing::Test {
protected:
  void SetUp() override {
    if (RunCommand("command -v gdal_translate && command -v gdallocationinfo && command -v gdalbuildvrt")
            .ExitStatus != 0)
      GTEST_SKIP()
          << "gdal_translate, gdallocationinfo and gdalbuildvrt come with gdal-bin (scripts/install-deps)";
    dir_ = fs::temp_directory_path() / ("gdal-heights-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty())
      fs::remove_all(dir_);
  }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }
  static void Run(const std::string &command) {
    const TCommandRun run = RunCommand(command + " 2>&1");
    ASSERT_EQ(run.ExitStatus, 0) << command << "\n" << run.Output;
  }
  // What gdallocationinfo gives at each place (column, row), as text: "" for NoData.
  static std::vector<std::string> LocationInfo(const std::string &path,
                                               const std::vector<std::pair<int, int>> &at) {
    std::ostringstream places;
    for (const auto &[x, y] : at)
      places << x << " " << y << "\n";
    std::ofstream(path + ".places") << places.str();
    const TCommandRun run = RunCommand("gdallocationinfo -valonly " + path + " < " + path + ".places 2>&1");
    std::vector<std::string> values;
    std::istringstream lines(run.Output);
    for (std::string line; std::getline(lines, line);)
      values.push_back(line);
    return values;
  }
  fs::path dir_;
};

// Places over the whole map, its edges and corners among them.
std::vector<std::pair<int, int>> Places(int width, int height) {
  std::vector<std::pair<int, int>> at;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      at.emplace_back(i * (width - 1) / 4, j * (height - 1) / 4);
  at.emplace_back(17, 3);
  at.emplace_back(width / 2 + 1, height / 3);
  return at;
}

TEST_F(GdalHeights, FilesGdalMakesReadAsGdallocationinfoReadsThem) {
  THeightMapSpec hills;
  hills.Format = THeightFileFormat::hffR16;
  hills.Width = hills.Height = 257;
  hills.Pattern = THeightPattern::Hills;
  WriteHeightMap(Path("hills.r16"), hills);
  const std::string raw = "-of GTiff -a_srs EPSG:32632 -a_ullr 500000 4200000 507710 4192290 ";
  // ENVI's header makes the raw file a raster GDAL opens.
  std::ofstream(Path("hills.hdr"))
      << "ENVI\nsamples = 257\nlines = 257\nbands = 1\nheader offset = 0\n"
         "file type = ENVI Standard\ndata type = 12\ninterleave = bsq\nbyte order = 0\n";
  fs::copy_file(Path("hills.r16"), Path("hills.bil"));
  struct TCase {
    std::string Name, Command;
    bool OwnReader; // the engine's own reader opens it too
    std::string VoidMark;
  };
  const std::vector<TCase> cases = {
      {"int16.tif", "gdal_translate -ot Int16 -scale 0 65535 -2000 3000 -a_nodata -2000 " + raw, true,
       "-2000"},
      {"float.tif",
       "gdal_translate -ot Float32 -scale 0 65535 -9999 4000 -a_nodata -9999 -co COMPRESS=LZW -co TILED=YES "
       "-co PREDICTOR=3 " +
           raw,
       true, "-9999"},
      {"uint16.png", "gdal_translate -of PNG -ot UInt16", true, ""},
      {"deflate.tif", "gdal_translate -co COMPRESS=DEFLATE -co BLOCKYSIZE=1 " + raw, true, ""},
      {"bytes.tif",
       "gdal_translate -ot Byte -scale 0 65535 0 255 -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16", true,
       ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Run(c.Command + " " + Path("hills.bil") + " " + Path(c.Name));
    const auto gdal = OpenGdalHeightFile(Path(c.Name));
    ASSERT_EQ(gdal->Width(), 257);
    ASSERT_EQ(gdal->Height(), 257);
    EXPECT_EQ(gdal->VoidMark(), c.VoidMark);
    const std::vector<std::pair<int, int>> at = Places(257, 257);
    const std::vector<std::string> expected = LocationInfo(Path(c.Name), at);
    ASSERT_EQ(expected.size(), at.size());
    std::unique_ptr<THeightFile> own = c.OwnReader ? THeightFile::Open(Path(c.Name)) : nullptr;
    for (std::size_t k = 0; k < at.size(); ++k) {
      const auto [x, y] = at[k];
      float raw;
      gdal->ReadRawBlock(x, y, 1, 1, &raw);
      // gdallocationinfo gives the NoData value itself for a void.
      const double value = std::isnan(raw) ? std::stod(c.VoidMark) : static_cast<double>(raw);
      EXPECT_EQ(static_cast<float>(std::stod(expected[k])), value) << "at " << x << ", " << y;
      if (own) {
        float mine;
        own->ReadRawBlock(x, y, 1, 1, &mine);
        EXPECT_TRUE(mine == raw || (std::isnan(mine) && std::isnan(raw))) << "at " << x << ", " << y;
      }
    }
    if (c.Name.find(".tif") != std::string::npos && c.Command.find("a_ullr") != std::string::npos) {
      // Both readers place the map alike: 30 m cells from (500015, 4199985).
      for (const THeightFile *file : {gdal.get(), own.get()}) {
        const THeightGeoreference &g = file->Georeference();
        EXPECT_TRUE(g.Known);
        EXPECT_FALSE(g.Geographic);
        EXPECT_NEAR(g.OriginX, 500015, 1e-6);
        EXPECT_NEAR(g.OriginY, 4199985, 1e-6);
        EXPECT_NEAR(g.CellX, 30, 1e-9);
      }
    }
  }
}

TEST_F(GdalHeights, AVrtMosaicIsOneSeamlessMapNorthUp) {
  // One map of 257 x 257 samples over 2 x 2 degrees, cut by gdal_translate into four tiles of
  // 129 that share their edge samples, as hgt tiles do, and joined again by gdalbuildvrt.
  THeightMapSpec whole;
  whole.Format = THeightFileFormat::hffTIFF;
  whole.SampleType = THeightSampleType::hstInt16;
  whole.Width = whole.Height = 257;
  whole.Pattern = THeightPattern::Hills;
  WriteHeightMap(Path("whole.tif"), whole);
  const double half = 0.5 / 128;
  Run("gdal_translate -q -a_srs EPSG:4326 -a_ullr " + std::to_string(6 - half) + " " +
      std::to_string(47 + half) + " " + std::to_string(8 + half) + " " + std::to_string(45 - half) + " " +
      Path("whole.tif") + " " + Path("placed.tif"));
  std::string tiles;
  for (const auto &[name, column, row] : {std::tuple{"nw.tif", 0, 0}, std::tuple{"ne.tif", 128, 0},
                                          std::tuple{"sw.tif", 0, 128}, std::tuple{"se.tif", 128, 128}}) {
    Run("gdal_translate -q -srcwin " + std::to_string(column) + " " + std::to_string(row) + " 129 129 " +
        Path("placed.tif") + " " + Path(name));
    tiles += " " + Path(name);
  }
  Run("gdalbuildvrt -q " + Path("mosaic.vrt") + tiles);

  TComponent owner(nullptr);
  TGLHeightFileHDS *source = OpenGdalHeightSource(&owner, Path("mosaic.vrt"), 1, 0, THeightEdgeMode::emClamp);
  const THeightFile &mosaic = *source->File();
  ASSERT_EQ(mosaic.Width(), 257);
  ASSERT_EQ(mosaic.Height(), 257);
  EXPECT_TRUE(mosaic.Georeference().Geographic);
  // gdalbuildvrt writes the mosaic's geotransform to about 1e-7 of a degree.
  EXPECT_NEAR(mosaic.Georeference().OriginX, 6, 1e-6);
  EXPECT_NEAR(mosaic.Georeference().OriginY, 47, 1e-6);
  // Every sample along and across both seams is the whole map's.
  int wrong = 0;
  for (int k = 0; k < 257; ++k)
    for (int across = 126; across <= 130; ++across) {
      wrong += mosaic.Sample(k, across) != PatternSample(whole, k, across);
      wrong += mosaic.Sample(across, k) != PatternSample(whole, across, k);
    }
  EXPECT_EQ(wrong, 0);
  // And one tile read alone by the engine's own reader agrees.
  const auto tile = THeightFile::Open(Path("se.tif"));
  EXPECT_EQ(tile->Sample(0, 0), mosaic.Sample(128, 128));
  EXPECT_EQ(tile->Sample(128, 128), mosaic.Sample(256, 256));
  EXPECT_NEAR(tile->Georeference().OriginY, 46, 1e-9);

  // North up on the terrain: the mosaic's first row at the largest Y.
  TScene scene(nullptr);
  auto *terrain = scene.Objects().AddNewChild<TGLTerrainRenderer>();
  terrain->Scale().SetVector(1, 1, 128);
  terrain->SetHeightDataSource(source);
  EXPECT_EQ(terrain->HeightAtPoint({128, 256, 0, 1}), PatternSample(whole, 128, 0));
  EXPECT_EQ(terrain->HeightAtPoint({100, 127, 0, 1}), PatternSample(whole, 100, 129));
  terrain->SetHeightDataSource(nullptr);
}

TEST_F(GdalHeights, ARasterItCannotUseIsAnErrorNamingIt) {
  std::ofstream(Path("text.tif")) << "not a raster";
  THeightMapSpec small;
  small.Format = THeightFileFormat::hffTIFF;
  small.Width = small.Height = 16;
  WriteHeightMap(Path("one.tif"), small);
  Run("gdal_translate -q -b 1 -b 1 " + Path("one.tif") + " " + Path("two.tif"));
  struct TCase {
    std::string Name, Says;
  };
  for (const TCase &c : {TCase{"text.tif", "GDAL cannot open it"},
                         TCase{"missing.tif", "GDAL cannot open it"}, TCase{"two.tif", "2 bands"}}) {
    SCOPED_TRACE(c.Name);
    TComponent owner(nullptr);
    try {
      OpenGdalHeightSource(&owner, Path(c.Name));
      ADD_FAILURE() << "no error";
    } catch (const EHeightFileError &e) {
      EXPECT_NE(std::string(e.what()).find(Path(c.Name)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
    EXPECT_EQ(owner.ComponentCount(), 0);
  }
}

} // namespace
