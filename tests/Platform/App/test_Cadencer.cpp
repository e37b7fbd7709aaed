/*
 * Runs frames by calling a cadencer's Progress directly or through the application's idle loop,
 * and checks the times each frame gets, what an exception or a nested call does, and when a scene
 * is advanced. The fixture collects the application's exception messages in a list, so that a test
 * can check what would have been shown. Tests that count or time their own frames switch to manual
 * mode before the first Progress, and those that need exact times replace the clock with a local
 * variable.
 */
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

struct TTick {
  double deltaTime, newTime;
};

class Cadencer : public ::testing::Test {
protected:
  void SetUp() override {
    Application().OnException = [this](const std::string &message) { shown.push_back(message); };
  }
  // The handler captures this fixture: left in place, a later error would write into a list that
  // no longer exists.
  void TearDown() override { Application().OnException = nullptr; }
  std::vector<std::string> shown;
};

TEST_F(Cadencer, TimesAreTheClockSinceCreationAndItsDifferences) {
  TGLCadencer cadencer(nullptr);
  cadencer.SetMode(TCadencerMode::cmManual);
  double clock = 2.5; // loading took 2.5 seconds before the first frame
  cadencer.SetClock([&clock] { return clock; });
  std::vector<TTick> ticks;
  cadencer.OnProgress = [&](TComponent *sender, double d, double n) {
    EXPECT_EQ(sender, &cadencer);
    ticks.push_back({d, n});
  };
  // The time before the first frame counts as 0, so the first delta is the whole reading, 2.5. The
  // second is 2.75 - 2.5 = 0.25. The third frame still reaches OnProgress, with a delta of 0.
  cadencer.Progress();
  clock = 2.75;
  cadencer.Progress();
  cadencer.Progress(); // no time passed
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_DOUBLE_EQ(ticks[0].deltaTime, 2.5);
  EXPECT_DOUBLE_EQ(ticks[0].newTime, 2.5);
  EXPECT_DOUBLE_EQ(ticks[1].deltaTime, 0.25);
  EXPECT_DOUBLE_EQ(ticks[1].newTime, 2.75);
  EXPECT_EQ(ticks[2].deltaTime, 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Cadencer, RealClockIsMonotonicWithFineResolution) {
  TGLCadencer cadencer(nullptr);
  cadencer.SetMode(TCadencerMode::cmManual);
  std::vector<TTick> ticks;
  cadencer.OnProgress = [&](TComponent *, double d, double n) { ticks.push_back({d, n}); };
  // Frames follow each other without a wait, so a fine clock must show at least one step above 0
  // and below a millisecond.
  for (int i = 0; i < 50; ++i)
    cadencer.Progress();
  double previous = 0;
  bool sawSubMillisecondStep = false;
  for (const TTick &t : ticks) {
    EXPECT_GE(t.deltaTime, 0);
    EXPECT_DOUBLE_EQ(t.newTime - previous, t.deltaTime);
    sawSubMillisecondStep = sawSubMillisecondStep || (t.deltaTime > 0 && t.deltaTime < 1e-3);
    previous = t.newTime;
  }
  EXPECT_TRUE(sawSubMillisecondStep);
}

TEST_F(Cadencer, AnErrorInAFrameIsShownOnceAndStopsTheFrames) {
  TGLCadencer cadencer(nullptr);
  cadencer.SetMode(TCadencerMode::cmManual);
  int frames = 0;
  cadencer.OnProgress = [&](TComponent *, double, double) {
    ++frames;
    throw std::runtime_error("the frame broke");
  };
  // The exception does not leave Progress: it goes to OnException and the cadencer is disabled, so
  // the next two calls run no frame.
  cadencer.Progress();
  cadencer.Progress();
  cadencer.Progress();
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(cadencer.Enabled());
  EXPECT_EQ(shown, std::vector<std::string>{"the frame broke"});
}

TEST_F(Cadencer, NoFrameStartsInsideAnother) {
  TGLCadencer cadencer(nullptr);
  cadencer.SetMode(TCadencerMode::cmManual);
  int frames = 0;
  cadencer.OnProgress = [&](TComponent *, double, double) {
    ++frames;
    // The inner call must return without calling this handler, or it would recurse without end. It
    // is no error either: the cadencer stays enabled.
    cadencer.Progress(); // for instance through a message handled inside the frame
  };
  cadencer.Progress();
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(cadencer.Enabled());
}

TEST_F(Cadencer, TheApplicationLoopDrivesAnASAPCadencer) {
  TGLCadencer cadencer(nullptr);
  int frames = 0;
  cadencer.OnProgress = [&](TComponent *, double, double) { ++frames; };
  // No mode was set: a new cadencer takes its frames from the idle loop.
  EXPECT_TRUE(Application().DoIdle());
  EXPECT_EQ(frames, 1);
  cadencer.SetEnabled(false);
  EXPECT_FALSE(Application().DoIdle()) << "a disabled cadencer has no work: the loop may sleep";
  cadencer.SetMode(TCadencerMode::cmManual);
  cadencer.SetEnabled(true);
  // Enabled again but manual, so the idle loop starts no frame and the count stays at 1.
  Application().DoIdle();
  EXPECT_EQ(frames, 1);
}

// Counts the scene's time-driven updates.
class TTicker : public TBehaviour {
public:
  using TBehaviour::TBehaviour;
  std::string ClassName() const override { return "TTicker"; }
  void DoProgress(const TProgressTimes &times) override { deltas.push_back(times.deltaTime); }
  std::vector<double> deltas;
};

TEST_F(Cadencer, TheSceneAdvancesOnlyWhenTimePasses) {
  TScene scene(nullptr);
  auto *object = scene.Objects().AddNewChild<TGLDummyCube>();
  auto *ticker =
      static_cast<TTicker *>(object->Behaviours().Add(std::make_unique<TTicker>(&object->Behaviours())));
  TGLCadencer cadencer(nullptr);
  cadencer.SetMode(TCadencerMode::cmManual);
  cadencer.SetScene(&scene);
  double clock = 1;
  cadencer.SetClock([&clock] { return clock; });
  // Deltas are 1, 0 and 0.5. The behaviour sees the first and the last only, unlike OnProgress,
  // which also gets frames of no duration.
  cadencer.Progress();
  cadencer.Progress();
  clock = 1.5;
  cadencer.Progress();
  EXPECT_EQ(ticker->deltas, (std::vector<double>{1, 0.5}));
}

} // namespace
