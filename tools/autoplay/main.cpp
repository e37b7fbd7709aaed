// autoplay: runs the game's real form and frame step without a player, for checks, pictures
// and timings.
#include "AllocationCounter.h"
#include "AutoplayOptions.h"
#include "FrameTimings.h"
#include "KeyScript.h"
#include "PhaseMarks.h"
#include "ProcessMemory.h"
#include "ProgressLine.h"
#include "StateReport.h"
#include "ToolMain.h"

#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Gamepad.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "Json.h"
#include "Unit1.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

using TClock = std::chrono::steady_clock;

// Taken as the process begins, for the time to the first frame.
const TClock::time_point processStart = TClock::now();

double Milliseconds(TClock::time_point from, TClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void ShowOutlines(TBaseSceneObject &object) {
  if (auto *cube = dynamic_cast<TGLDummyCube *>(&object))
    cube->SetVisibleAtRunTime(true);
  for (int i = 0; i < object.Count(); ++i)
    ShowOutlines(*object.Children(i));
}

void HoldKeys(const std::vector<std::uint8_t> &keys) {
  static const std::uint8_t scriptKeys[] = {'W',   'S',     'X',     'A',      'D',
                                            VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SHIFT};
  TKeyboardState &state = KeyboardState();
  for (std::uint8_t key : scriptKeys) {
    bool held = false;
    for (std::uint8_t k : keys)
      held = held || k == key;
    if (held != state.IsDown(key))
      state.SetKeyDown(key, held);
  }
}

void WriteTextFile(const std::string &fileName, const std::string &text) {
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Files named on the command line are where the user meant them, not inside --dir.
TAutoplayOptions WithAbsolutePaths(TAutoplayOptions options) {
  for (TScreenshotRequest &shot : options.Shots)
    shot.FileName = std::filesystem::absolute(shot.FileName).string();
  if (!options.StateFile.empty())
    options.StateFile = std::filesystem::absolute(options.StateFile).string();
  return options;
}

// Where the game's models are: the folder --dir names; else the current folder when it holds
// them; else the installed game's data folder, found from this program's own place as the
// launcher finds it; else the current folder, where the game will say what it misses.
std::string ModelFolder(const std::string &given) {
  namespace fs = std::filesystem;
  if (!given.empty())
    return given;
  std::error_code error;
  if (fs::exists("disk.3ds", error) || fs::exists("nave.3ds", error))
    return "";
  const fs::path data = fs::read_symlink("/proc/self/exe", error).parent_path() / DRIFTFIELD_GAMES_TO_DATA;
  if (!error && fs::exists(data / "disk.3ds", error))
    return data.lexically_normal().string();
  return "";
}

// The height tiles the terrain's source pools, or -1 without a source.
int PooledTiles(const TForm1 &form) {
  if (!form.terrainRenderer || !form.terrainRenderer->HeightDataSource())
    return -1;
  return form.terrainRenderer->HeightDataSource()->TileCount();
}

// Resident memory and pooled height tiles when the first frame is done, at a tenth and at half
// of the run, and at its end: growth over a long run shows between the samples.
class TGrowthSamples {
public:
  void TakeAfter(long frame, long frames, const TForm1 &form) {
    if (frame == 0 || frame + 1 == frames / 10 || frame + 1 == frames / 2 || frame + 1 == frames)
      json_ += std::string(json_.empty() ? "" : ", ") + "{\"after_frame\": " + std::to_string(frame + 1) +
               ", \"resident_kb\": " + std::to_string(ResidentKilobytes()) +
               ", \"height_tiles\": " + std::to_string(PooledTiles(form)) + "}";
  }
  std::string ToJson() const { return "[" + json_ + "]"; }

private:
  std::string json_;
};

// Frames at the start of a run whose allocations are not reported: tiles, patches, pipelines
// of the GL driver and buffers are made over the first frames. A shorter run leaves out its
// first half.
constexpr long WarmUpFrames = 100;

long WarmUpOf(long frames) { return std::min(WarmUpFrames, frames / 2); }

// {"median": m, "max": n} of the calls of operator new in each frame after the warm-up.
std::string AllocationsJson(const std::vector<double> &perFrame) {
  const auto warmUp = static_cast<std::ptrdiff_t>(WarmUpOf(static_cast<long>(perFrame.size())));
  const std::vector<double> counted(perFrame.begin() + warmUp, perFrame.end());
  return "{\"median\": " + JsonNumber(Percentile(counted, 0.5)) +
         ", \"max\": " + JsonNumber(Percentile(counted, 1)) + "}";
}

// Frames that only clear and swap the form's window, the yardstick of the game's frame on the
// same window, context and driver.
constexpr int BareFrames = 200;

std::vector<double> TimeBareFrames(TForm1 &form) {
  std::vector<double> durations;
  durations.reserve(BareFrames);
  form.MakeCurrent();
  // The whole window, as the form clears it: the last control painted may have left a
  // scissor box behind.
  int width, height;
  form.FramebufferSize(width, height);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  for (int i = 0; i < BareFrames; ++i) {
    const TClock::time_point start = TClock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    form.SwapBuffers();
    durations.push_back(Milliseconds(start, TClock::now()));
  }
  return durations;
}

int Run(const TAutoplayOptions &commandLine) {
  const TAutoplayOptions options = WithAbsolutePaths(commandLine);
  const TKeyScript script = options.ScriptFile.empty() ? TKeyScript() : TKeyScript::Load(options.ScriptFile);
  const long scriptLength = script.Length();
  const std::string modelFolder = ModelFolder(options.Directory);
  if (!modelFolder.empty() && chdir(modelFolder.c_str()) != 0)
    throw Exception("Cannot enter " + modelFolder + ". " + std::strerror(errno));

  std::vector<std::string> errors, warnings;
  Application().OnException = [&errors](const std::string &message) {
    errors.push_back(message);
    std::fprintf(stderr, "autoplay: error shown by the game: %s\n", message.c_str());
  };
  SetWarningHandler([&warnings](const std::string &message) {
    warnings.push_back(message);
    std::fprintf(stderr, "autoplay: warning: %s\n", message.c_str());
  });
  Application().Initialize();
  RegisterGameClasses();
  std::unique_ptr<TForm1> form = CreateForm1();
  Application().SetMainForm(form.get());
  form->Show();
  if (options.Outlines && form->Scene1)
    ShowOutlines(form->Scene1->Objects());

  TGLCadencer *cadencer = form->GLCadencer1;
  long frame = 0;
  if (cadencer) {
    // Frames are driven here, one by one, not by the application's loop.
    cadencer->SetMode(TCadencerMode::cmManual);
    if (options.FixedDeltaTime > 0)
      cadencer->SetClock(
          [&frame, &options] { return static_cast<double>(frame + 1) * options.FixedDeltaTime; });
  }

  TFrameTimings timings(options.Timings, options.Frames);
  TClock::time_point stepStart;
  form->OnFrameStep = [&](const char *step) {
    const TClock::time_point now = TClock::now();
    if (std::strcmp(step, "invalidate") != 0)
      timings.Add(step, Milliseconds(stepStart, now));
    stepStart = now;
  };
  // Drawing starts where the frame step ends; the terrain's marks split it.
  if (options.Timings)
    MarkTerrainDrawing(*form, form->OnFrameStep);

  TGrowthSamples growth;
  double firstFrameMs = 0;
  std::vector<double> allocationsPerFrame;
  if (options.Timings)
    allocationsPerFrame.reserve(static_cast<std::size_t>(options.Frames));
  std::optional<TProgressLine> progress;
  if (!options.Quiet)
    progress.emplace("autoplay", "frames", options.Frames);
  const TClock::time_point framesStart = TClock::now();
  for (; frame < options.Frames && !form->CloseRequested(); ++frame) {
    const long scriptFrame = options.Loop && scriptLength > 0 ? frame % scriptLength : frame;
    HoldKeys(script.KeysAt(scriptFrame));
    GamepadState() = script.PadAt(scriptFrame);
    const std::uint64_t allocationsBefore = AllocationCount();
    const TClock::time_point frameStart = TClock::now();
    stepStart = frameStart;
    if (cadencer)
      cadencer->Progress();
    const TClock::time_point drawStart = TClock::now();
    stepStart = drawStart;
    form->PaintContents();
    const TClock::time_point drawEnd = TClock::now();
    for (const TScreenshotRequest &shot : options.Shots)
      if (shot.Frame == frame) {
        SaveScreenshot(*form, shot.FileName);
        std::fprintf(stderr, "autoplay: frame %ld written to %s\n", frame, shot.FileName.c_str());
      }
    const TClock::time_point swapStart = TClock::now();
    form->SwapBuffers();
    const TClock::time_point swapEnd = TClock::now();
    const std::uint64_t allocationsAfter = AllocationCount();
    timings.Add("drawing", Milliseconds(drawStart, drawEnd));
    timings.Add("swap", Milliseconds(swapStart, swapEnd));
    timings.Add("frame", Milliseconds(frameStart, swapEnd));
    if (options.Timings)
      allocationsPerFrame.push_back(static_cast<double>(allocationsAfter - allocationsBefore));
    if (frame == 0)
      firstFrameMs = Milliseconds(processStart, swapEnd);
    growth.TakeAfter(frame, options.Frames, *form);
    glfwPollEvents();
    if (progress)
      progress->Update(frame + 1);
  }
  progress.reset();
  const double framesSeconds = Milliseconds(framesStart, TClock::now()) / 1000;

  if (!options.StateFile.empty()) {
    std::string process = "\"growth\": " + growth.ToJson() +
                          ", \"peak_resident_kb\": " + std::to_string(PeakResidentKilobytes());
    // Only when there are any: a run without them reads as it always did.
    if (!warnings.empty()) {
      process += ", \"warnings\": [";
      for (std::size_t i = 0; i < warnings.size(); ++i)
        process += std::string(i ? ", " : "") + JsonString(warnings[i]);
      process += "]";
    }
    WriteTextFile(options.StateFile, GameStateJson(*form, frame, errors, process) + "\n");
  }
  if (options.Timings) {
    const std::vector<double> bare = TimeBareFrames(*form);
    const double bareMedian = Percentile(bare, 0.5);
    const double frameMedian = timings.Median("frame");
    const std::string run =
        "\"frames_per_second\": " + JsonNumber(framesSeconds > 0 ? frame / framesSeconds : 0) +
        ", \"first_frame_ms\": " + JsonNumber(firstFrameMs) +
        ", \"peak_resident_kb\": " + std::to_string(PeakResidentKilobytes()) +
        ", \"allocations_per_frame\": " + AllocationsJson(allocationsPerFrame) +
        ", \"bare_frame\": {\"median_ms\": " + JsonNumber(bareMedian) +
        ", \"p99_ms\": " + JsonNumber(Percentile(bare, 0.99)) + "}" +
        ", \"frame_to_bare_frame\": " + JsonNumber(bareMedian > 0 ? frameMedian / bareMedian : 0);
    const std::vector<std::string> phases = {"controls", "disks",   "physics", "drawing",
                                             "meshes",   "terrain", "swap",    "frame"};
    std::printf("%s\n", timings.ToJson(phases, run).c_str());
  }
  for (const TScreenshotRequest &shot : options.Shots)
    if (shot.Frame >= frame)
      throw Exception("no frame " + std::to_string(shot.Frame) + " was drawn for " + shot.FileName);
  // The run is done and reported all the same; a script or a test still learns that the game
  // did not run as it should.
  if (!errors.empty()) {
    std::fprintf(stderr, "autoplay: the game showed %zu error%s\n", errors.size(),
                 errors.size() == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  return ToolMain(
      "autoplay", AutoplayUsage,
      [&] { return ParseAutoplayOptions(std::vector<std::string>(argv + 1, argv + argc)); },
      [](const TAutoplayOptions &options) {
        if (options.Help) {
          std::printf("%s", AutoplayUsage);
          return 0;
        }
        return Run(options);
      });
}
