// The game's frame, once warm, takes no memory from the heap: the real form under Xvfb, its
// frames driven one by one as the program's loop drives them, every call of operator new
// counted.
#include "AllocationCounter.h"
#include "Cadencer.h"
#include "Keyboard.h"
#include "ShownGameForm.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace FrameAllocationsTest {

// The calls of operator new in one frame: those of the physics library's step, and all others.
struct TFrameCount {
  std::uint64_t Physics = 0;
  std::uint64_t Elsewhere = 0;
};

class FrameAllocations : public ::testing::Test {
protected:
  void SetUp() override {
    form = ShownGameForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->GLCadencer1, nullptr);
    form->GLCadencer1->SetMode(TCadencerMode::cmManual);
    form->GLCadencer1->SetClock([this] { return static_cast<double>(frame + 1) * 0.016; });
    form->OnFrameStep = [this](const char *step) {
      // The physics step lies between the marks "disks" and "physics".
      if (std::strcmp(step, "disks") == 0)
        physicsStart = AllocationCount();
      else if (std::strcmp(step, "physics") == 0)
        physicsCalls += AllocationCount() - physicsStart;
    };
  }
  void TearDown() override {
    for (std::uint8_t key : {std::uint8_t('W'), std::uint8_t(VK_RIGHT)})
      KeyboardState().SetKeyDown(key, false);
  }

  // One frame as the program's loop makes it: the frame step, the paint, the swap.
  TFrameCount Frame() {
    physicsCalls = 0;
    const std::uint64_t before = AllocationCount();
    form->GLCadencer1->Progress();
    form->PaintContents();
    form->SwapBuffers();
    const std::uint64_t all = AllocationCount() - before;
    ++frame;
    return {physicsCalls, all - physicsCalls};
  }

  std::unique_ptr<TForm1> form;
  long frame = 0;
  std::uint64_t physicsStart = 0, physicsCalls = 0;
};

// The tiles, patches, status lines and the GL driver's own pipelines are made over the first
// frames.
constexpr int WarmUpFrames = 100;

TEST_F(FrameAllocations, AHoveringFrameAllocatesNothingOnceWarm) {
  ASSERT_FALSE(HasFatalFailure());
  TFrameCount last;
  for (int i = 0; i < WarmUpFrames; ++i)
    last = Frame();
  // The physics library's hash space news its work tables in every collision pass; that is
  // its own, of a fixed size while nothing moves, and must not grow.
  const std::uint64_t physicsPerStep = last.Physics;
  for (int i = 0; i < 200; ++i) {
    const TFrameCount count = Frame();
    ASSERT_EQ(count.Elsewhere, 0u) << "frame " << frame;
    ASSERT_LE(count.Physics, physicsPerStep) << "frame " << frame;
  }
}

TEST_F(FrameAllocations, FlyingOverNewGroundAllocatesOnlyForTheGroundThatEntersTheView) {
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < WarmUpFrames; ++i)
    Frame();
  // Out along the nose, then round in a wide turn: tiles leave the view and others enter it.
  KeyboardState().SetKeyDown('W', true);
  std::vector<std::uint64_t> elsewhere;
  for (int i = 0; i < 400; ++i) {
    KeyboardState().SetKeyDown(VK_RIGHT, i >= 150 && i < 250);
    elsewhere.push_back(Frame().Elsewhere);
  }
  std::sort(elsewhere.begin(), elsewhere.end());
  EXPECT_LE(elsewhere[elsewhere.size() / 2], 2u);
}

} // namespace FrameAllocationsTest
