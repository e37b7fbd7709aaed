// The game as a player sees it: screenshots and scripted flights through the autoplay tool,
// with a fixed frame time so that every run flies the same way (under Xvfb when there is no
// display).
#include <driftfield/Platform/Images/Picture.h>

#include "AutoplayRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <set>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// The viewer's rectangle in the 696 x 480 window.
constexpr int ViewerLeft = 16, ViewerTop = 8, ViewerWidth = 545, ViewerHeight = 385;

class GameFlights : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("game-flights-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs frames frames of the game under script (none when empty) and answers the state's JSON.
  std::string Fly(const std::string &script, long frames, const std::string &extra = "") {
    const fs::path state = dir / "state.json";
    fs::remove(state);
    std::string arguments = "--dir '" + source + "/assets' --dt 0.016 --frames " + std::to_string(frames) +
                            " --state '" + state.string() + "' " + extra;
    if (!script.empty())
      arguments += " --script '" + script + "'";
    const TCommandRun run = RunAutoplay(arguments);
    EXPECT_EQ(run.ExitStatus, 0) << run.Output;
    return ReadText(state);
  }

  fs::path dir;
  const std::string source = DRIFTFIELD_SOURCE_DIR;
};

TEST_F(GameFlights, AtStartTheViewerShowsTheTexturedGroundAndTheShipBeforeTheCamera) {
  const fs::path shot = dir / "start.png";
  Fly("", 3, "--shot 2:'" + shot.string() + "'");
  TPicture picture;
  picture.LoadFromFile(shot.string());
  ASSERT_EQ(picture.Width(), 696);
  ASSERT_EQ(picture.Height(), 480);

  // The ship sits in the lower middle of the viewer; its red trim shows nowhere else, and the
  // ground around it is a texture of many shades, not a flat fill.
  std::set<int> groundColours;
  int trimInLowerMiddle = 0, trimElsewhere = 0;
  for (int y = ViewerTop; y < ViewerTop + ViewerHeight; ++y)
    for (int x = ViewerLeft; x < ViewerLeft + ViewerWidth; ++x) {
      const std::uint8_t *p = picture.Pixels() + (static_cast<std::size_t>(y) * 696 + x) * 4;
      const bool lowerMiddle = y >= ViewerTop + ViewerHeight * 2 / 3 &&
                               std::abs(x - (ViewerLeft + ViewerWidth / 2)) < ViewerWidth * 3 / 8;
      // The trim's red, lit or in shade; the ground's browns are never this red.
      const bool trim = p[0] > 2 * p[1] + 40 && p[0] > 2 * p[2] + 40;
      if (lowerMiddle)
        trimInLowerMiddle += trim;
      else
        trimElsewhere += trim;
      if (y < ViewerTop + ViewerHeight / 2)
        groundColours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  EXPECT_GT(trimInLowerMiddle, 2000);
  EXPECT_EQ(trimElsewhere, 0);
  EXPECT_GT(groundColours.size(), 1000u);
}

TEST_F(GameFlights, TheCommittedPickupFlightReachesADiskAndThePanelCountsIt) {
  const std::string start = Fly("", 1);
  const std::string end = Fly(source + "/tools/autoplay/flights/pickup.txt", 360);
  ASSERT_NE(end.find("\"errors\": []"), std::string::npos) << end;
  const std::vector<double> reached = JsonNumbersAt(end, "disks_reached");
  ASSERT_EQ(reached.size(), 1u) << end;
  EXPECT_GE(reached[0], 1) << end;

  // Disks come after the ship in the state, each with its position first.
  int moved = 0;
  for (int i = 0; i < 10; ++i) {
    const std::vector<double> before = JsonNumbersAt(start, "position", 1 + i);
    const std::vector<double> after = JsonNumbersAt(end, "position", 1 + i);
    ASSERT_EQ(before.size(), 3u) << start;
    ASSERT_EQ(after.size(), 3u) << end;
    moved += before != after;
  }
  EXPECT_GE(moved, 1);
  const std::string panelLine = "\"Disks reached  " + std::to_string(static_cast<int>(reached[0])) + "\"";
  EXPECT_NE(end.find(panelLine), std::string::npos) << end;
}

TEST_F(GameFlights, AShipDrivenIntoTheGroundRestsOnItsSurface) {
  // Nose straight down, a full-speed dive, a stop just above the ground, then thrust into it.
  const fs::path script = dir / "dive.txt";
  std::ofstream(script) << "0-101 x Up\n102 x\n103-242 w\n243 x\n244-699 w\n";
  for (long frames : {300, 500, 700}) {
    const std::string state = Fly(script.string(), frames);
    const std::vector<double> ship = JsonNumbersAt(state, "position");
    const std::vector<double> ground = JsonNumbersAt(state, "ground");
    const std::vector<double> velocity = JsonNumbersAt(state, "linear_velocity");
    ASSERT_EQ(ship.size(), 3u) << state;
    ASSERT_EQ(ground.size(), 1u) << state;
    ASSERT_EQ(velocity.size(), 3u) << state;
    // The box is 1 x 1 x 1: pressed on the ground its centre stays about half a unit above it.
    EXPECT_GT(ship[2], ground[0] - 0.5) << "frame " << frames << ": " << state;
    EXPECT_LT(ship[2], ground[0] + 1.5) << "frame " << frames << ": " << state;
    EXPECT_LT(std::hypot(velocity[0], velocity[1], velocity[2]), 2) << "frame " << frames << ": " << state;
  }
}

TEST_F(GameFlights, TheLoopedSoakFlightKeepsTheGameWholeAndItsTilesBounded) {
  // Two rounds of the loop the long soak run flies: turns, thrust every way, stops.
  const std::string state = Fly(source + "/tools/autoplay/flights/soak.txt", 2 * 968, "--loop");
  ASSERT_NE(state.find("\"errors\": []"), std::string::npos) << state;
  // A value that is not finite would be written as null and not be read back as a number.
  for (const char *key : {"position", "direction", "up", "linear_velocity", "angular_velocity"})
    EXPECT_EQ(JsonNumbersAt(state, key).size(), 3u) << key << ": " << state;

  // Every disk still floats above the ground within the field the ship flies over.
  for (int i = 0; i < 10; ++i) {
    const std::vector<double> disk = JsonNumbersAt(state, "position", 1 + i);
    const std::vector<double> ground = JsonNumbersAt(state, "ground", 1 + i);
    ASSERT_EQ(disk.size(), 3u) << state;
    ASSERT_EQ(ground.size(), 1u) << state;
    EXPECT_LE(std::abs(disk[0]), 499) << state;
    EXPECT_LE(std::abs(disk[1]), 499) << state;
    EXPECT_NEAR(disk[2] - ground[0], 30, 1e-3) << state;
  }

  // The pool of height tiles holds no more at the end than after the first frame.
  const std::vector<double> first = JsonNumbersAt(state, "height_tiles");
  ASSERT_EQ(first.size(), 1u) << state;
  EXPECT_GT(first[0], 0) << state;
  for (int sample = 1; sample < 4; ++sample) {
    const std::vector<double> later = JsonNumbersAt(state, "height_tiles", sample);
    ASSERT_EQ(later.size(), 1u) << state;
    EXPECT_LE(later[0], first[0]) << state;
  }
}

} // namespace
