// The examples, run for a few frames as a user would start them (under Xvfb when there is no
// display), each writing its last frame to a picture.
#include <driftfield/Platform/Images/Picture.h>

#include "AutoplayRun.h"
#include "MeshFixtures.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

const fs::path assets = fs::path(DRIFTFIELD_SOURCE_DIR) / "assets";

std::string Quoted(const fs::path &path) { return "'" + path.string() + "'"; }

class Examples : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("examples-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  TCommandRun Run(const std::string &program, const std::string &arguments) {
    return RunCommand(program + " " + arguments + " 2>&1");
  }

  fs::path dir;
};

// What a screenshot shows, counted over the rectangle [x0, x1) x [y0, y1) (rows from the top).
struct TPixelCount {
  int Total = 0, Matching = 0;
};

TPixelCount CountPixels(const TPicture &picture, int x0, int y0, int x1, int y1,
                        const std::function<bool(const std::uint8_t *rgba)> &matches) {
  TPixelCount count;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      ++count.Total;
      count.Matching += matches(picture.Pixels() + (static_cast<std::size_t>(y) * picture.Width() + x) * 4);
    }
  return count;
}

// Pixels that differ from the colour of the top left corner: what was drawn over the background.
int DrawnPixels(const TPicture &picture, int x0, int y0, int x1, int y1) {
  const std::uint8_t *corner = picture.Pixels();
  return CountPixels(picture, x0, y0, x1, y1,
                     [corner](const std::uint8_t *p) {
                       return std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) +
                                  std::abs(p[2] - corner[2]) >
                              24;
                     })
      .Matching;
}

TPicture LoadShot(const fs::path &path) {
  TPicture picture;
  picture.LoadFromFile(path.string());
  return picture;
}

TEST_F(Examples, TheModelViewerShowsAModelInTheMiddleOfTheWindow) {
  const fs::path shot = dir / "viewer.png";
  const TCommandRun run =
      Run(MODEL_VIEWER, "--frames 3 --shot " + Quoted(shot) + " " + Quoted(assets / "nave.3ds"));
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  EXPECT_NE(run.Output.find("nave.3ds: "), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Error"), std::string::npos) << run.Output;

  const TPicture picture = LoadShot(shot);
  ASSERT_EQ(picture.Width(), 800);
  ASSERT_EQ(picture.Height(), 600);
  // Framed to fit: the ship covers much of the middle and leaves the corners empty.
  EXPECT_GT(DrawnPixels(picture, 200, 150, 600, 450), 400 * 300 / 10);
  EXPECT_EQ(DrawnPixels(picture, 0, 0, 40, 40), 0);
}

TEST_F(Examples, TheModelViewerShowsABrokenFileAsAnErrorAndKeepsRunning) {
  // The ship cut off in the middle of its chunks.
  const fs::path broken = dir / "broken.3ds", shot = dir / "broken.png";
  fs::copy_file(assets / "nave.3ds", broken);
  fs::resize_file(broken, fs::file_size(broken) / 2);
  const TCommandRun run = Run(MODEL_VIEWER, "--frames 3 --shot " + Quoted(shot) + " " + Quoted(broken));
  EXPECT_EQ(run.ExitStatus, 1) << run.Output;
  EXPECT_NE(run.Output.find("Error: "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("broken.3ds"), std::string::npos) << "the message names the file: " << run.Output;

  // The frames ran; the message band along the bottom is red behind its letters.
  const TPicture picture = LoadShot(shot);
  const TPixelCount red = CountPixels(
      picture, 0, 560, 800, 600, [](const std::uint8_t *p) { return p[0] > 150 && p[1] < 80 && p[2] < 80; });
  EXPECT_GT(red.Matching, red.Total / 4);
  EXPECT_EQ(DrawnPixels(picture, 0, 0, 800, 400), 0) << "nothing of the broken model is drawn";
}

TEST_F(Examples, TheModelViewerRefusesAMissingTextureFolder) {
  const TCommandRun run = Run(MODEL_VIEWER, "--frames 1 --textures " + Quoted(dir / "nowhere") + " " +
                                                Quoted(assets / "nave.3ds"));
  EXPECT_EQ(run.ExitStatus, 1) << run.Output;
  EXPECT_NE(run.Output.find("nowhere: no such folder"), std::string::npos) << run.Output;
}

TEST_F(Examples, TheModelViewerWarnsOfATextureItCannotFind) {
  TMaterialSpec3DS hull;
  hull.Name = "Hull";
  hull.TextureFile = "hull.png";
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"Hull", {0, 1}}};
  const fs::path model = dir / "ship.3ds";
  SaveBytes3DS(model.string(), ModelFile3DS({hull}, {square}).Bytes());
  const TCommandRun run = Run(MODEL_VIEWER, "--frames 1 " + Quoted(model));
  EXPECT_EQ(run.ExitStatus, 0) << run.Output;
  EXPECT_NE(run.Output.find("model_viewer: warning: texture skipped: Cannot find texture \"hull.png\" of " +
                            model.string()),
            std::string::npos)
      << run.Output;
}

TEST_F(Examples, TheTerrainExplorerDrawsTheHeightMapAndCountsItsTriangles) {
  const fs::path shot = dir / "terrain.png";
  const TCommandRun run =
      Run(TERRAIN_EXPLORER, "--frames 30 --dt 0.02 --shot " + Quoted(shot) + " --texture " +
                                Quoted(assets / "ground.jpg") + " " + Quoted(assets / "heightmap.bmp"));
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  std::smatch triangles;
  ASSERT_TRUE(std::regex_search(run.Output, triangles, std::regex("triangles in the last frame: (\\d+)")))
      << run.Output;
  EXPECT_GT(std::stoi(triangles[1]), 1000);

  const TPicture picture = LoadShot(shot);
  // The ground fills the lower half of the view; the panel below it carries the count.
  EXPECT_GT(DrawnPixels(picture, 0, 300, 800, 556), 800 * 256 * 9 / 10);
  const TPixelCount letters = CountPixels(picture, 0, 556, 800, 600, [](const std::uint8_t *p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  });
  EXPECT_GT(letters.Matching, 300);
}

TEST_F(Examples, TheDroppedBoxesAndSpheresComeToRestOnTheTerrain) {
  const fs::path shot = dir / "boxes.png";
  const TCommandRun run = Run(DROP_BOXES, "--frames 200 --dt 0.05 --shot " + Quoted(shot));
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  EXPECT_NE(run.Output.find("16 of 16 bodies at rest on the ground"), std::string::npos) << run.Output;

  const TPicture picture = LoadShot(shot);
  const TPixelCount orange = CountPixels(
      picture, 0, 0, 800, 600, [](const std::uint8_t *p) { return p[0] > p[1] + 40 && p[1] > p[2] + 20; });
  EXPECT_GT(orange.Matching, 500) << "the spheres are in view";
}

// The ladder for a first hour: each rung run for a few frames draws the picture committed
// beside its code (the comparison allows the few edges two drivers round apart).
TEST_F(Examples, EachRungOfTheLadderDrawsItsCommittedPicture) {
  const std::string model = Quoted(assets / "nave.3ds");
  const std::pair<std::string, std::string> rungs[] = {
      {"01_window", "--frames 3"},
      {"02_model", "--frames 3 " + model},
      {"03_terrain", "--frames 3"},
      {"04_falling_body", "--frames 150"},
      {"05_keys_and_mouse", "--frames 3 " + model},
  };
  for (const auto &[name, arguments] : rungs) {
    SCOPED_TRACE(name);
    const fs::path shot = dir / (name + ".png");
    const TCommandRun run =
        Run(Quoted(fs::path(LADDER_BIN_DIR) / name / name), "--shot " + Quoted(shot) + " " + arguments);
    ASSERT_EQ(run.ExitStatus, 0) << run.Output;
    EXPECT_EQ(run.Output.find("warning"), std::string::npos) << run.Output;
    const fs::path committed = fs::path(DRIFTFIELD_SOURCE_DIR) / "examples" / name / (name + ".png");
    const TCommandRun compared = RunCommand("python3 " + Quoted(COMPARE_PICTURES) + " " + Quoted(shot) + " " +
                                            Quoted(committed) + " 2>&1");
    EXPECT_EQ(compared.ExitStatus, 0) << compared.Output;
  }
}

TEST_F(Examples, TheFallingBodyComesToRestOnTheGround) {
  const TCommandRun run =
      Run(Quoted(fs::path(LADDER_BIN_DIR) / "04_falling_body" / "04_falling_body"), "--frames 240");
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  std::smatch where;
  ASSERT_TRUE(std::regex_search(run.Output, where, std::regex(R"(crate at \((\S+), (\S+), (\S+)\))")))
      << run.Output;
  // The hills stand 0 to 12 units high; it started at 20.
  const float z = std::stof(where[3]);
  EXPECT_GT(z, 0) << run.Output;
  EXPECT_LT(z, 13) << run.Output;
}

} // namespace
