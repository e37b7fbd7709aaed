// The autoplay tool, run as the scripts run it (under Xvfb when there is no display).
#include <driftfield/Platform/Images/Picture.h>

#include "AutoplayRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Starts the autoplay program as a separate process for a set number of frames and judges it by
// what it leaves: a screenshot, a state file in JSON, printed text and an exit status. The fixture
// supplies a directory for each test process and the path of the game's assets; scripts of keys or
// pad input are written into that directory and the state is read back from there. Flights are
// compared by running the program anew for each one with the same time step, so that only the
// script differs. ShipPosition and ShipDirection take the ship's numbers out of the state text.
class Autoplay : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("autoplay-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  const std::string assets = std::string(DRIFTFIELD_SOURCE_DIR) + "/assets";
};

TEST_F(Autoplay, WritesAScreenshotInWhichTheViewerAreaIsDrawn) {
  const fs::path shot = dir / "frame2.png", state = dir / "state.json";
  const TCommandRun run = RunAutoplay("--dir '" + assets + "' --frames 4 --dt 0.02 --shot 2:'" +
                                      shot.string() + "' --state '" + state.string() + "'");
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;

  TPicture picture;
  picture.LoadFromFile(shot.string());
  ASSERT_EQ(picture.Width(), 696);
  ASSERT_EQ(picture.Height(), 480);
  // The viewer stands at (16, 8), 545 x 385, the status panel at (568, 8), 120 x 385.
  // Outside both only the form's colour shows; inside the viewer, something other than the
  // clear colour must have been drawn; the panel is its own colour with letters on it, and
  // the radar at its foot (572, 273), 112 x 112, draws in colours of its own.
  auto pixel = [&](int x, int y) {
    // Rows are 696 pixels of 4 bytes without padding. The first three bytes are packed with the
    // first one highest, to match the hex colours below, and the fourth is ignored.
    const std::uint8_t *p =
        picture.Pixels() + (static_cast<std::size_t>(y) * 696 + static_cast<std::size_t>(x)) * 4;
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  // The clear colour is sampled 4 pixels inside the viewer's top left corner, which holds only as
  // long as nothing is drawn there.
  const int clear = pixel(20, 12), panelColour = 0x2C3440, letterColour = 0xF0F0F0;
  int drawn = 0, outsideDifferent = 0, panel = 0, letters = 0, panelOther = 0, radar = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 696; ++x) {
      const bool inViewer = x >= 16 && x < 16 + 545 && y >= 8 && y < 8 + 385;
      const bool inPanel = x >= 568 && x < 568 + 120 && y >= 8 && y < 8 + 385;
      const bool inRadar = x >= 572 && x < 572 + 112 && y >= 273 && y < 273 + 112;
      const int p = pixel(x, y);
      // The radar lies wholly inside the panel, so it has to be asked about first; otherwise its
      // colours would land in panelOther, which must stay 0.
      if (inViewer)
        drawn += p != clear;
      else if (inRadar)
        radar += p != panelColour;
      else if (inPanel)
        (p == panelColour ? panel : p == letterColour ? letters : panelOther)++;
      else
        outsideDifferent += p != pixel(0, 0);
    }
  EXPECT_GT(drawn, 1000) << "the ship is drawn";
  EXPECT_EQ(outsideDifferent, 0);
  // The panel without the radar has 120 x 385 - 112 x 112 = 33656 pixels, so the 23100 asked for
  // here are a little over two thirds of it.
  EXPECT_GT(panel, 120 * 385 / 2);
  EXPECT_GT(letters, 500) << "the panel's lines";
  // Letters must be in exactly the letter colour: smoothed edges would give shades in between and
  // be counted here.
  EXPECT_EQ(panelOther, 0);
  EXPECT_GT(radar, 300) << "the radar's rings, the ship and the disks";

  const std::string json = ReadText(state);
  EXPECT_NE(json.find("\"frame\": 4"), std::string::npos) << json;
  EXPECT_NE(json.find("\"position\": [0, 0, -3]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"linear_velocity\": [0, 0, 0]"), std::string::npos) << json;
  EXPECT_NE(
      json.find(
          "{\"position\": [0, -430, 13.5], \"up\": [-0.990268052, -0.139173195, 0], \"ground\": -16.5}"),
      std::string::npos)
      << "the first disk floats 30 above the ground";
  EXPECT_NE(json.find("\"errors\": []"), std::string::npos) << json;
}

TEST_F(Autoplay, OutputFilesAreRelativeToWhereItStarts) {
  // The shell changes to the test's directory first, so the starting directory and --dir differ,
  // and the test can tell which of them a bare file name is taken from.
  const std::string command = "cd '" + dir.string() + "' && " + AutoplayPath().string() + " --dir '" +
                              assets + "' --frames 2 --dt 0.02 --shot 1:shot.png --state state.json 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(dir / "shot.png"));
  EXPECT_TRUE(fs::exists(dir / "state.json"));
  EXPECT_FALSE(fs::exists(fs::path(assets) / "shot.png"));
}

TEST_F(Autoplay, TimingsAreJsonWithEveryPhase) {
  const TCommandRun run = RunAutoplay("--dir '" + assets + "' --frames 5 --timings");
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  // Terrain stands sixth in the output too, and the call below picks its median by that place, as
  // index 5. A phase added before it would need that index changed.
  for (const char *phase : {"controls", "disks", "physics", "drawing", "meshes", "terrain", "swap", "frame"})
    EXPECT_NE(run.Output.find("\"" + std::string(phase) + "\": {\"median_ms\": "), std::string::npos)
        << phase;
  EXPECT_NE(run.Output.find("{\"frames\": 5"), std::string::npos) << run.Output;
  // The terrain's own share, between the marks around it (the sixth phase).
  const std::vector<double> terrain = JsonNumbersAt(run.Output, "median_ms", 5);
  // Stops the test here if no number was found, since the next line reads element 0.
  ASSERT_EQ(terrain.size(), 1u) << run.Output;
  EXPECT_GT(terrain[0], 0) << run.Output;
  for (const char *figure : {"frames_per_second", "first_frame_ms", "peak_resident_kb"}) {
    const std::vector<double> value = JsonNumbersAt(run.Output, figure);
    ASSERT_EQ(value.size(), 1u) << figure << ": " << run.Output;
    EXPECT_GT(value[0], 0) << figure;
  }
}

TEST_F(Autoplay, BadInputIsNamedAndStopsTheRun) {
  const fs::path script = dir / "keys.txt";
  std::ofstream(script) << "# turn, then push\n0-10 Left Shift\n11-5 w\n";
  TCommandRun run = RunAutoplay("--script '" + script.string() + "'");
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Output.find("keys.txt:3: the range 11-5 ends before it starts"), std::string::npos)
      << run.Output;

  std::ofstream(script) << "0-3 w jump\n";
  run = RunAutoplay("--script '" + script.string() + "'");
  EXPECT_NE(run.Output.find("keys.txt:1: unknown key \"jump\""), std::string::npos) << run.Output;

  // Mistakes on the command line end with status 2, whereas a bad script, or a run that could not
  // do what was asked, ends with 1.
  run = RunAutoplay("--loop");
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_NE(run.Output.find("--loop needs a --script"), std::string::npos) << run.Output;

  run = RunAutoplay("--frames many");
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_NE(run.Output.find("--frames expects a whole number"), std::string::npos) << run.Output;

  // The option is well formed, but a run of 2 frames never reaches frame 5; the missing picture
  // has to be reported and not passed over.
  run = RunAutoplay("--dir '" + assets + "' --frames 2 --shot 5:'" + (dir / "late.png").string() + "'");
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Output.find("no frame 5 was drawn"), std::string::npos) << run.Output;
}

} // namespace

namespace {

// The ship's position in a state file.
std::array<double, 3> ShipPosition(const std::string &json) {
  // NaN stays in place for any number that is not found. It fails every comparison in the tests,
  // whereas a zero could pass for a ship at rest.
  std::array<double, 3> p{NAN, NAN, NAN};
  // The key starts at "ship" because the disks in the same file have a "position" too.
  const std::string key = "\"ship\": {\"position\": [";
  const auto at = json.find(key);
  if (at != std::string::npos)
    std::sscanf(json.c_str() + at + key.size(), "%lf, %lf, %lf", &p[0], &p[1], &p[2]);
  return p;
}

TEST_F(Autoplay, HoldingWFliesTheShipAlongItsNoseAndNoKeyLeavesItWhereItIs) {
  const fs::path script = dir / "flight.txt", still = dir / "still.json", flown = dir / "flown.json";
  // Ranges include both ends: 0-49 is 50 frames, which at 0.02 s make one second, half of the 100
  // frames flown.
  std::ofstream(script) << "# thrust for the first second\n0-49 w\n";
  const std::string common = "--dir '" + assets + "' --frames 100 --dt 0.02 ";
  ASSERT_EQ(RunAutoplay(common + "--state '" + still.string() + "'").ExitStatus, 0);
  ASSERT_EQ(
      RunAutoplay(common + "--script '" + script.string() + "' --state '" + flown.string() + "'").ExitStatus,
      0);

  const auto resting = ShipPosition(ReadText(still));
  // The run without keys shows that nothing else moves the ship, so the way flown below comes from
  // the thrust alone.
  EXPECT_NEAR(resting[0], 0, 1e-6);
  EXPECT_NEAR(resting[1], 0, 1e-6);
  EXPECT_NEAR(resting[2], -3, 1e-6);
  // Each thrust frame adds 50 x 0.02 = 1 to the speed. Summed frame by frame, the first second
  // gives 24.5 or 25.5 units instead of 25, depending on whether the speed changes after or before
  // the move; the tolerance of 1.5 covers both.
  const auto moved = ShipPosition(ReadText(flown));
  // A push of 50 on a mass of 1 for one second, then a second of drift: 25 + 50 units.
  EXPECT_NEAR(moved[1], 75, 1.5);
  EXPECT_NEAR(moved[0], 0, 1e-3);
  EXPECT_NEAR(moved[2], -3, 1e-3);
}

} // namespace

namespace {

// The ship's direction in a state file.
std::array<double, 3> ShipDirection(const std::string &json) {
  const std::vector<double> d = JsonNumbersAt(json, "direction");
  // The size is checked before the elements are read; anything but three numbers gives NaN, which
  // fails the comparisons that use it.
  return d.size() == 3 ? std::array<double, 3>{d[0], d[1], d[2]} : std::array<double, 3>{NAN, NAN, NAN};
}

// Adds Fly to the fixture: it writes the script, runs the program and returns the text of the
// state file. Each call is a fresh process from the same start, so two results can be compared
// directly. The name serves for both the script and the state file, and using it twice in a test
// replaces the earlier ones.
class PadFlight : public Autoplay {
protected:
  // The state after flying script for a number of frames of 0.02 s.
  std::string Fly(const std::string &name, const std::string &script, int frames = 100) {
    const fs::path file = dir / (name + ".txt"), state = dir / (name + ".json");
    std::ofstream(file) << script;
    const TCommandRun run =
        RunAutoplay("--dir '" + assets + "' --frames " + std::to_string(frames) + " --dt 0.02 --script '" +
                    file.string() + "' --state '" + state.string() + "'");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string. After a failed run the text is still handed on.
    EXPECT_EQ(run.ExitStatus, 0) << run.Output;
    return ReadText(state);
  }
};

TEST_F(PadFlight, APadFlightMovesAndTurnsTheShipAsTheKeysWould) {
  const auto keys = ShipPosition(Fly("keys", "0-49 w\n"));
  // Pushing the stick forward is the negative direction of lefty, so -1 is the full thrust that w
  // gives.
  const auto pad = ShipPosition(Fly("pad", "0-49 pad:lefty=-1\n"));
  // Half the push makes 12.5 units in the thrust second and 25 in the drift, 37.5 against the 75
  // of the key.
  const auto half = ShipPosition(Fly("half", "0-49 pad:lefty=-0.5\n"));
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(pad[k], keys[k], 1e-6) << k;
  // Half the force, half the way (from where it started, -3 on Z).
  EXPECT_NEAR(half[1], keys[1] / 2, 1.0);

  // A short turn, before the spin has carried the nose round.
  const auto keyTurn = ShipDirection(Fly("keyturn", "0-4 Right\n", 5));
  // Frames 0-4 are all 5 frames of this run, so the turn is held for the whole 0.1 s and the state
  // is taken right after it.
  const auto padTurn = ShipDirection(Fly("padturn", "0-4 pad:rightx=1\n", 5));
  const auto halfTurn = ShipDirection(Fly("halfturn", "0-4 pad:rightx=0.5\n", 5));
  // Without this check, two ships that did not turn at all would agree in the loop below.
  EXPECT_GT(keyTurn[0], 0.05) << "Right turns the nose to the right";
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(padTurn[k], keyTurn[k], 1e-6) << k;
  // A band around one half, not an exact half, because a component of a direction does not grow in
  // strict proportion to the angle turned.
  EXPECT_GT(halfTurn[0], 0.3 * keyTurn[0]);
  EXPECT_LT(halfTurn[0], 0.7 * keyTurn[0]);

  // Half a second of thrust, then the stop input held for the other 75 frames. What is compared is
  // that the pad button and the x key leave the ship at the same place.
  const auto stopped = ShipPosition(Fly("stop", "0-24 pad:lefty=-1\n25-99 pad:south\n"));
  const auto stoppedByKey = ShipPosition(Fly("stopkey", "0-24 w\n25-99 x\n"));
  EXPECT_NEAR(stopped[1], stoppedByKey[1], 1e-6);
}

TEST_F(Autoplay, BadPadInputIsNamed) {
  const fs::path script = dir / "pad.txt";
  const std::pair<const char *, const char *> cases[] = {
      {"0-3 pad:lefty=2\n", "pad.txt:1: the pad axis lefty takes a value from -1 to 1, found \"2\""},
      {"0-3 pad:lefty=\n", "pad.txt:1: the pad axis lefty takes a value from -1 to 1, found \"\""},
      {"0-3 pad:lefty=nan\n", "found \"nan\""},
      {"0-3 w\n4 pad:upx=1\n", "pad.txt:2: unknown pad axis \"upx\""},
      {"0-3 pad:jump\n", "pad.txt:1: unknown pad button \"jump\""},
  };
  for (const auto &[text, message] : cases) {
    std::ofstream(script) << text;
    const TCommandRun run = RunAutoplay("--script '" + script.string() + "'");
    EXPECT_EQ(run.ExitStatus, 1) << text;
    EXPECT_NE(run.Output.find(message), std::string::npos) << text << run.Output;
  }
}

TEST_F(Autoplay, TheStateCarriesTheNearestDisksDistanceAsThePanelShowsIt) {
  const fs::path state = dir / "state.json";
  ASSERT_EQ(
      RunAutoplay("--dir '" + assets + "' --frames 20 --dt 0.02 --state '" + state.string() + "'").ExitStatus,
      0);
  const std::string json = ReadText(state);
  const std::vector<double> nearest = JsonNumbersAt(json, "nearest_disk_distance");
  ASSERT_EQ(nearest.size(), 1u) << json;
  // The ship rests at (0, 0, -3); disk 2 at (35, -29) is the nearest of the ten.
  EXPECT_GT(nearest[0], std::hypot(35.0, 29.0));
  char line[64];
  // Rounded to a whole number as on the panel, so 45.6 would be looked for as 46. The quotes are
  // part of the text searched for, so the panel's line must match from end to end.
  std::snprintf(line, sizeof line, "\"Nearest disk  %.0f\"", nearest[0]);
  EXPECT_NE(json.find(line), std::string::npos) << json;
}

// Laid out as the installed package lays it out: the program in games/, the models in
// share/games/driftfield/ of the same prefix.
TEST_F(Autoplay, FindsTheInstalledModelsAndExitsWithAFailureWhenTheGameShowsAnError) {
  const fs::path prefix = dir / "prefix", data = prefix / "share" / "games" / "driftfield";
  const fs::path program = prefix / "games" / "driftfield-autoplay", elsewhere = dir / "elsewhere";
  for (const fs::path &folder : {prefix / "games", data, elsewhere})
    fs::create_directories(folder);
  fs::copy_file(AutoplayPath(), program);
  for (const char *model : {"disk.3ds", "nave.3ds"})
    fs::copy_file(fs::path(assets) / model, data / model);
  // Started from an empty folder and without --dir, so neither the current directory nor an option
  // can lead the program to the models.
  const std::string command = "cd '" + elsewhere.string() + "' && '" + program.string() +
                              "' --frames 2 --dt 0.02 --quiet --state state.json 2>&1";

  TCommandRun run = RunCommand(command);
  EXPECT_EQ(run.ExitStatus, 0) << run.Output;
  EXPECT_NE(ReadText(elsewhere / "state.json").find("\"errors\": []"), std::string::npos) << run.Output;

  // Nowhere to be found: the game shows its error, the run goes to its end and reports, and
  // the exit status says that it failed.
  fs::remove(data / "disk.3ds");
  // The same command in the same layout with one model gone, so the change in the result can only
  // come from that file.
  run = RunCommand(command);
  EXPECT_EQ(run.ExitStatus, 1) << run.Output;
  EXPECT_NE(run.Output.find("error shown by the game: Cannot open file disk.3ds"), std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("the game showed 1 error"), std::string::npos) << run.Output;
  // The first run left a state file at this same path with an empty error list; the error looked
  // for below shows that this run has written it anew.
  const std::string json = ReadText(elsewhere / "state.json");
  EXPECT_NE(json.find("\"frame\": 2"), std::string::npos) << json;
  EXPECT_NE(json.find("\"errors\": [\"Cannot open file disk.3ds"), std::string::npos) << json;
}

} // namespace
