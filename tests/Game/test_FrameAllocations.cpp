// The game's frame, once warm, takes no memory from the heap: the real form under Xvfb, its
// frames driven one by one as the program's loop drives them, every call of operator new
// counted.
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Keyboard.h>

#include "AllocationCounter.h"
#include "ShownGameForm.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace driftfield;

namespace FrameAllocationsTest {

class FrameAllocations : public ::testing::Test {
protected:
  void SetUp() override {
    form = ShownGameForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->GLCadencer1, nullptr);
    form->GLCadencer1->SetMode(TCadencerMode::cmManual);
    form->GLCadencer1->SetClock([this] { return static_cast<double>(frame + 1) * 0.016; });
  }
  void TearDown() override {
    for (std::uint8_t key : {std::uint8_t('W'), std::uint8_t(VK_RIGHT)})
      KeyboardState().SetKeyDown(key, false);
  }

  // One frame as the program's loop makes it, the physics step among it: the frame step, the
  // paint, the swap. Returns the calls of operator new it made.
  std::uint64_t Frame() {
    const std::uint64_t before = AllocationCount();
    form->GLCadencer1->Progress();
    form->PaintContents();
    form->SwapBuffers();
    ++frame;
    return AllocationCount() - before;
  }

  std::unique_ptr<TForm1> form;
  long frame = 0;
};

// The tiles, patches, status lines and the GL driver's own pipelines are made over the first
// frames.
constexpr int WarmUpFrames = 100;

TEST_F(FrameAllocations, AHoveringFrameAllocatesNothingOnceWarm) {
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < WarmUpFrames; ++i)
    Frame();
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(Frame(), 0u) << "frame " << frame;
}

TEST_F(FrameAllocations, FlyingOverNewGroundAllocatesOnlyForTheGroundThatEntersTheView) {
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < WarmUpFrames; ++i)
    Frame();
  // Out along the nose, then round in a wide turn: tiles leave the view and others enter it.
  KeyboardState().SetKeyDown('W', true);
  std::vector<std::uint64_t> counts;
  for (int i = 0; i < 400; ++i) {
    KeyboardState().SetKeyDown(VK_RIGHT, i >= 150 && i < 250);
    counts.push_back(Frame());
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_LE(counts[counts.size() / 2], 2u);
}

} // namespace FrameAllocationsTest
