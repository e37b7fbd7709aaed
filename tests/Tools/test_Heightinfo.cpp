// heightinfo and make_heightmap run as a user would, and heightinfo on height maps that other
// programs wrote (libtiff's tiffcp, ImageMagick's convert).

#include "AutoplayRun.h"
#include "HeightMapWriter.h"
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Each test drives the built programs through the shell and compares their printed text with
// values worked out here from the same THeightMapSpec. The tests of one process use the same
// directory name, so TearDown has to empty it before the next SetUp.
class ToolHeightinfo : public testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs and then finds
    // dir_ empty.
    if (!fs::exists(BuiltProgramPath("tools/heightinfo/heightinfo")))
      GTEST_SKIP() << "heightinfo is not built";
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("heightinfo-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // An empty dir_ means SetUp skipped before making a directory, so there is nothing to remove.
    if (!dir_.empty())
      fs::remove_all(dir_);
  }
  // The result is pasted unquoted into command lines, so names must hold no spaces or shell
  // characters.
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }
  static TCommandRun Tool(const std::string &tool, const std::string &arguments) {
    // Folding stderr into stdout puts error messages in Output too, where the tests for refused
    // input look for them.
    return RunCommand(BuiltProgramPath("tools/" + tool + "/" + tool).string() + " " + arguments + " 2>&1");
  }
  // heightinfo's "at" entries for the given places, as it writes them.
  static std::string AtJson(const THeightMapSpec &spec, const std::vector<std::pair<int, int>> &places) {
    // The text starts at the "at" key and ends with the brace of the enclosing object, so a match
    // also proves that "at" is the last key. It has no "filled" mark, so it suits only places that
    // are not voids.
    std::string json = "\"at\": [";
    for (std::size_t k = 0; k < places.size(); ++k) {
      const auto [x, y] = places[k];
      char sample[64];
      // Nine significant digits tell any two floats apart, so equal text here means equal samples.
      // The format has to stay the same as the tool's.
      std::snprintf(sample, sizeof sample, "%.9g", static_cast<double>(PatternSample(spec, x, y)));
      // The separator goes before every entry but the first: place (255, 0) at k = 1 adds a comma,
      // a space and then {"x": 255, "y": 0, "sample": ...}.
      json += std::string(k ? ", " : "") + "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
              ", \"sample\": " + sample + "}";
    }
    return json + "]}";
  }
  fs::path dir_;
};

// These places and AtArguments must list the same points in the same order. Column 255 is the last
// of a 256-wide map, so smaller maps cannot use them; with tiles of 32, (200, 199) falls in the
// seventh tile across and down.
const std::vector<std::pair<int, int>> Places = {{0, 0}, {255, 0}, {17, 3}, {200, 199}};
const std::string AtArguments = " --at 0 0 --at 255 0 --at 17 3 --at 200 199";

TEST_F(ToolHeightinfo, DescribesMapsOfEveryFormatThatMakeHeightmapWrites) {
  // Options goes to make_heightmap, while Spec must describe the same map, because the expected
  // samples are computed from Spec alone.
  struct TCase {
    std::string Name, Options, Summary;
    THeightMapSpec Spec;
  };
  // Compression, predictor and tiling have no place here: they change how samples are stored, not
  // their values.
  auto spec = [](THeightFileFormat format, THeightSampleType type, int side = 256) {
    THeightMapSpec s;
    s.Format = format;
    s.Width = s.Height = side;
    s.Pattern = THeightPattern::Ramp;
    s.SampleType = type;
    return s;
  };
  using enum THeightFileFormat;
  using enum THeightSampleType;
  // The summaries are matched as a prefix, so the hgt one can stop after its minimum and leave the
  // maximum unchecked.
  const std::vector<TCase> cases = {
      {"m.r16", "",
       "\"format\": \"r16\", \"width\": 256, \"height\": 256, \"sample_type\": \"uint16\", \"min\": 0, "
       "\"max\": 65535",
       spec(hffR16, hstUInt16)},
      {"m.png", "",
       "\"format\": \"png\", \"width\": 256, \"height\": 256, \"sample_type\": \"uint16\", \"min\": 0, "
       "\"max\": 65535",
       spec(hffPNG, hstUInt16)},
      {"m.r32", "",
       "\"format\": \"r32\", \"width\": 256, \"height\": 256, \"sample_type\": \"float32\", \"min\": -1000, "
       "\"max\": 7191.875",
       spec(hffR32, hstFloat32)},
      {"m.tif", "--sample int16 --compression lzw --predictor --tile 32",
       "\"format\": \"tiff\", \"width\": 256, \"height\": 256, \"sample_type\": \"int16\", \"min\": -32767, "
       "\"max\": "
       "32767",
       spec(hffTIFF, hstInt16)},
      {"m.hgt", "",
       "\"format\": \"hgt\", \"width\": 1201, \"height\": 1201, \"sample_type\": \"int16\", \"min\": -32767",
       spec(hffHGT, hstInt16, 1201)},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // No option names the format, so the extension in the path is what selects it for both
    // programs.
    const std::string path = Path(c.Name);
    const TCommandRun made = Tool("make_heightmap", "--pattern ramp " + c.Options + " " +
                                                        std::to_string(c.Spec.Width) + " " + path);
    ASSERT_EQ(made.ExitStatus, 0) << made.Output;
    const TCommandRun info = Tool("heightinfo", path + AtArguments);
    ASSERT_EQ(info.ExitStatus, 0) << info.Output;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(info.Output.rfind("{\"file\": \"" + path + "\", " + c.Summary, 0), 0u) << info.Output;
    // The newline after the closing brace shows that the output line ends there, with nothing
    // after the last sample.
    EXPECT_NE(info.Output.find(AtJson(c.Spec, Places) + "\n"), std::string::npos) << info.Output;
  }
}

TEST_F(ToolHeightinfo, GivesTheSamplesOfMapsOtherProgramsWrote) {
  // The && gives a failing status if either program is missing, and the test is then skipped
  // rather than failed.
  if (RunCommand("command -v tiffcp && command -v convert").ExitStatus != 0)
    GTEST_SKIP() << "tiffcp and convert come with libtiff-tools and imagemagick (scripts/install-deps)";
  THeightMapSpec ramp;
  ramp.Width = ramp.Height = 256;
  ramp.Pattern = THeightPattern::Ramp;
  ramp.Format = THeightFileFormat::hffR16;
  WriteHeightMap(Path("ramp.r16"), ramp);
  // Each spec is copied from the one before, so all three hold a 256 x 256 ramp; integers also
  // inherits the TIFF format from floats.
  THeightMapSpec floats = ramp;
  floats.Format = THeightFileFormat::hffTIFF;
  floats.SampleType = THeightSampleType::hstFloat32;
  WriteHeightMap(Path("floats.tif"), floats);
  THeightMapSpec integers = floats;
  integers.SampleType = THeightSampleType::hstUInt16;
  WriteHeightMap(Path("integers.tif"), integers);

  struct TCase {
    std::string Command, Output;
    // A reference, so the specs must outlive the cases; the three locals above do.
    const THeightMapSpec &Spec;
  };
  // The raw file carries no header, so convert is told size, depth and byte order. In tiffcp's
  // options, :2 is the horizontal predictor and :3 the floating-point one, which needs float
  // samples. Strips of 5 rows do not divide 256: 51 full strips leave a last one of a single row.
  const std::vector<TCase> cases = {
      {"convert -size 256x256 -depth 16 -endian LSB gray:" + Path("ramp.r16") + " " + Path("magick.png"),
       Path("magick.png"), ramp},
      {"tiffcp -c lzw:2 " + Path("integers.tif") + " " + Path("lzw.tif"), Path("lzw.tif"), integers},
      {"tiffcp -c zip -t -w 64 -l 64 " + Path("integers.tif") + " " + Path("tiled.tif"), Path("tiled.tif"),
       integers},
      {"tiffcp -c zip:3 -r 5 " + Path("floats.tif") + " " + Path("floats-zip.tif"), Path("floats-zip.tif"),
       floats},
      {"tiffcp -c packbits " + Path("integers.tif") + " " + Path("packbits.tif"), Path("packbits.tif"),
       integers},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Command);
    // A failed conversion stops the test here, before heightinfo is blamed for a file that was
    // never written.
    ASSERT_EQ(RunCommand(c.Command + " 2>&1").ExitStatus, 0);
    const TCommandRun info = Tool("heightinfo", c.Output + AtArguments);
    ASSERT_EQ(info.ExitStatus, 0) << info.Output;
    EXPECT_NE(info.Output.find(AtJson(c.Spec, Places)), std::string::npos) << info.Output;
  }
}

TEST_F(ToolHeightinfo, AFileItCannotReadIsAnErrorNamingIt) {
  // Status 1 stands for a file or place that cannot be used, status 2 for a command line that is
  // wrong in itself.
  const TCommandRun missing = Tool("heightinfo", Path("none.r16"));
  EXPECT_EQ(missing.ExitStatus, 1);
  EXPECT_NE(missing.Output.find(Path("none.r16")), std::string::npos) << missing.Output;
  // The name has no extension, so it is refused by name, whatever the file holds.
  const TCommandRun unknown = Tool("heightinfo", "/etc/hostname");
  EXPECT_EQ(unknown.ExitStatus, 1);
  EXPECT_NE(unknown.Output.find("unknown extension"), std::string::npos) << unknown.Output;
  // With 64 samples a side the columns run from 0 to 63, so 64 is the first one outside.
  ASSERT_EQ(Tool("make_heightmap", "64 " + Path("small.r16")).ExitStatus, 0);
  const TCommandRun outside = Tool("heightinfo", Path("small.r16") + " --at 64 0");
  EXPECT_EQ(outside.ExitStatus, 1);
  EXPECT_NE(outside.Output.find("outside the 64 x 64 samples"), std::string::npos) << outside.Output;
  EXPECT_EQ(Tool("heightinfo", "").ExitStatus, 2);
  // A side named as given, with the limit.
  for (const std::string side : {"-5", "1000000000", "99999999999999999999"}) {
    // small.r16 is readable, as the run above needed it, so only the side can cause the failure.
    const TCommandRun wrong = Tool("heightinfo", "--raw-side " + side + " " + Path("small.r16"));
    EXPECT_EQ(wrong.ExitStatus, 2) << side;
    EXPECT_NE(wrong.Output.find(side), std::string::npos) << wrong.Output;
    // This value is beyond 64 bits, so the test asks only that it is named, not that the range is
    // quoted. The limit 1048576 is 2 to the power 20.
    if (side != "99999999999999999999") {
      EXPECT_NE(wrong.Output.find("outside 0 .. 1048576"), std::string::npos) << wrong.Output;
    }
  }
  // The same name is used twice, so only the side differs: an hgt file may have 1201 samples a
  // side but not 1000.
  EXPECT_EQ(Tool("make_heightmap", "1201 " + Path("wrong.hgt")).ExitStatus, 0);
  EXPECT_EQ(Tool("make_heightmap", "1000 " + Path("wrong.hgt")).ExitStatus, 1);
}

TEST_F(ToolHeightinfo, CountsVoidsApartAndTellsWhereAGeoTiffLies) {
  THeightMapSpec spec;
  spec.Format = THeightFileFormat::hffTIFF;
  spec.SampleType = THeightSampleType::hstInt16;
  spec.Width = spec.Height = 256;
  spec.Pattern = THeightPattern::Hills;
  spec.NoData = "-32768";
  spec.Voids = 2;
  spec.Georeference.Known = true;
  spec.Georeference.OriginX = 500015;
  spec.Georeference.OriginY = 4199985;
  spec.Georeference.CellX = spec.Georeference.CellY = 30;
  WriteHeightMap(Path("dem.tif"), spec);
  // The first void's middle, and a valid sample.
  int vx = -1, vy = -1;
  // The scan goes row by row and stops at the first void sample whose lower right neighbour is
  // void too. Two voids make 18 samples, 3 x 3 each, so one step right and down from the top left
  // corner is the middle.
  for (int y = 0; y < 256 && vx < 0; ++y)
    for (int x = 0; x < 256 && vx < 0; ++x)
      if (IsVoid(spec, x, y) && IsVoid(spec, x + 1, y + 1))
        vx = x + 1, vy = y + 1;
  // Both coordinates go onto the command line, so a search that found nothing must end the test.
  ASSERT_GE(vx, 0);
  const TCommandRun info = Tool("heightinfo", Path("dem.tif") + " --at " + std::to_string(vx) + " " +
                                                  std::to_string(vy) + " --at 0 0");
  ASSERT_EQ(info.ExitStatus, 0) << info.Output;
  // The starting values lie outside the int16 range, so the first valid sample replaces both.
  // Voids are left out, or -32768 would become the minimum.
  float low = 1e9f, high = -1e9f;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (!IsVoid(spec, x, y))
        low = std::min(low, PatternSample(spec, x, y)), high = std::max(high, PatternSample(spec, x, y));
  char expected[200];
  // The mark is expected as quoted text, just as NoData was given.
  std::snprintf(expected, sizeof expected,
                "\"min\": %.9g, \"max\": %.9g, \"voids\": 18, \"void_mark\": \"-32768\"",
                static_cast<double>(low), static_cast<double>(high));
  EXPECT_NE(info.Output.find(expected), std::string::npos) << info.Output;
  EXPECT_NE(
      info.Output.find("\"georeference\": {\"units\": \"map\", \"origin\": [500015, 4199985], \"cell\": "
                       "[30, 30], \"cell_metres\": [30, 30]}"),
      std::string::npos)
      << info.Output;
  EXPECT_NE(info.Output.find("\"y\": " + std::to_string(vy) + ", \"sample\": "), std::string::npos);
  // The entry before (0, 0) must end with the filled mark, which also shows that places are
  // answered in the order asked. The value filled in is not compared.
  EXPECT_NE(info.Output.find(", \"filled\": true}, {\"x\": 0, \"y\": 0, \"sample\": "), std::string::npos)
      << info.Output;
}

} // namespace

// --- terrain_explorer on height files --------------------------------------------------------

namespace {

using TerrainExplorerHeightFiles = ToolHeightinfo;

TEST_F(TerrainExplorerHeightFiles, FliesOverAHeightFileAndRefusesAPicturePastTheLimit) {
  const std::string explorer = BuiltProgramPath("examples/terrain_explorer/terrain_explorer").string();
  ASSERT_EQ(Tool("make_heightmap",
                 "--sample float32 --compression deflate --predictor --tile 64 513 " + Path("hills.tif"))
                .ExitStatus,
            0);
  // A frame count lets the explorer end by itself and report.
  const TCommandRun flight =
      RunCommand(explorer + " --frames 3 --scale 0.5 --offset -700 --clamp " + Path("hills.tif") + " 2>&1");
  ASSERT_EQ(flight.ExitStatus, 0) << flight.Output;
  const std::size_t at = flight.Output.find("triangles in the last frame: ");
  ASSERT_NE(at, std::string::npos) << flight.Output;
  // 29 is the length of the searched text, so the number starts right there. The assertion above
  // must come first, since adding to npos would wrap round.
  EXPECT_GT(std::stoi(flight.Output.substr(at + 29)), 1000) << flight.Output;

  // One pixel high, but past the width a picture may have.
  const std::vector<std::uint8_t> wide = EncodeBMP(GreyImage(4097, 1, [](int x, int) { return x & 255; }), 8);
  // Binary mode keeps the bytes unchanged. The width is one past the limit of 4096, the smallest
  // that must be refused.
  std::ofstream(Path("wide.bmp"), std::ios::binary)
      .write(reinterpret_cast<const char *>(wide.data()), static_cast<std::streamsize>(wide.size()));
  const TCommandRun refused = RunCommand(explorer + " --frames 3 " + Path("wide.bmp") + " 2>&1");
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_NE(refused.Output.find("Picture 4097 x 1 is past the limit of 4096 pixels a side"),
            std::string::npos)
      << refused.Output;
  // No frame report may appear: the refusal has to come before drawing.
  EXPECT_EQ(refused.Output.find("triangles in the last frame"), std::string::npos) << refused.Output;
}

TEST_F(TerrainExplorerHeightFiles, StartsJustAboveRealGroundAndNamesWhatItCannotDraw) {
  const std::string explorer = BuiltProgramPath("examples/terrain_explorer/terrain_explorer").string();
  // A GeoTIFF of 30 m cells, heights 100 .. 2900 m with NoData voids.
  THeightMapSpec dem;
  dem.Format = THeightFileFormat::hffTIFF;
  dem.SampleType = THeightSampleType::hstInt16;
  dem.Width = dem.Height = 257;
  dem.NoData = "-32768";
  dem.Voids = 3;
  dem.Georeference.Known = true;
  dem.Georeference.CellX = dem.Georeference.CellY = 30;
  WriteHeightMap(Path("dem.tif"), dem);
  // Samples of +-3e38 in a float file.
  std::vector<float> extremes(64 * 64);
  // Neighbours differ by 6e38, more than the largest float of about 3.4e38, so their span cannot
  // be held in a float although each sample can.
  for (std::size_t k = 0; k < extremes.size(); ++k)
    extremes[k] = k % 2 ? 3e38f : -3e38f;
  std::ofstream(Path("extremes.r32"), std::ios::binary)
      .write(reinterpret_cast<const char *>(extremes.data()),
             static_cast<std::streamsize>(extremes.size() * 4));

  struct TCase {
    std::string Arguments;
    int Status;
    std::string Says;
  };
  // Unusable samples give status 1, a bad side status 2. The span message is matched only up to
  // its first digit.
  const std::vector<TCase> cases = {
      // True to scale, and with a scale of 1 the flyer starts over the ground, not kilometres up.
      {Path("dem.tif"), 0, "triangles in the last frame: "},
      {"--scale 1 " + Path("dem.tif"), 0, "triangles in the last frame: "},
      {"--scale 1 " + Path("extremes.r32"), 1, Path("extremes.r32") + ": its samples span -3"},
      {"--raw-side 99999999999 " + Path("extremes.r32"), 2, "--raw-side 99999999999 is not a side"},
      {"--raw-side -5 " + Path("extremes.r32"), 2, "--raw-side -5 is not a side"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TCommandRun run = RunCommand(explorer + " --frames 1 " + c.Arguments + " 2>&1");
    ASSERT_EQ(run.ExitStatus, c.Status) << run.Output;
    const std::size_t at = run.Output.find(c.Says);
    ASSERT_NE(at, std::string::npos) << run.Output;
    // Says ends just before the triangle count in the dem cases, so the number is read from where
    // the match stops.
    if (c.Status == 0 && c.Arguments.find("dem") != std::string::npos) {
      EXPECT_GT(std::stoi(run.Output.substr(at + c.Says.size())), 1000) << run.Output;
    }
  }
}

TEST_F(TerrainExplorerHeightFiles, DropBodiesRestsItsBodiesOnAHeightFile) {
  // Hills of 100 +- 6.4 units: 32767 +- 32000 samples times 0.0002, and 93.5.
  ASSERT_EQ(Tool("make_heightmap", "257 " + Path("hills.r16")).ExitStatus, 0);
  const std::string boxes = BuiltProgramPath("bench/drop_bodies/drop_bodies").string();
  // 200 frames of 0.05 make 10 units of simulated time for the bodies to fall and settle.
  const TCommandRun run =
      RunCommand(boxes + " --frames 200 --dt 0.05 --height-file " + Path("hills.r16") +
                 " --scale 0.0002 --offset 93.5 --clamp --state " + Path("state.json") + " 2>&1");
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  // The leading space keeps counts such as 10 from matching.
  EXPECT_NE(run.Output.find(" 0 under the ground"), std::string::npos) << run.Output;
  std::ifstream in(Path("state.json"));
  const std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(state.find("\"bodies_count\": 16"), std::string::npos) << state;
  // The ground under the bodies is the file's, not the bowl's (which is within a unit of 0 there),
  // and the bodies lie on it.
  float lowest = 1e9f, highest = -1e9f;
  // The key with its colon and space is 10 characters long. A value that opens with a quote is
  // text, on which stof would throw, so it is passed over.
  for (std::size_t at = state.find("\"ground\": "); at != std::string::npos;
       at = state.find("\"ground\": ", at + 1))
    if (state[at + 10] != '"') {
      const float ground = std::stof(state.substr(at + 10));
      lowest = std::min(lowest, ground), highest = std::max(highest, ground);
    }
  // The lowest sample, 767, gives 0.0002 * 767 + 93.5 = 93.65 and the highest, 64767, gives
  // 106.45, so both bounds leave a small margin.
  EXPECT_GE(lowest, 93.5f) << state;
  EXPECT_LE(highest, 106.5f) << state;

  // The same file was accepted above, so what is refused here is --ridge together with a height
  // file.
  const TCommandRun refused =
      RunCommand(boxes + " --frames 1 --ridge --height-file " + Path("hills.r16") + " 2>&1");
  EXPECT_EQ(refused.ExitStatus, 2) << refused.Output;
}

} // namespace
