#include <driftfield/Platform/App/Keyboard.h>

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

class Keyboard : public ::testing::Test {
protected:
  void SetUp() override { KeyboardState().ReleaseAll(); }
  void TearDown() override { KeyboardState().ReleaseAll(); }
};

TEST_F(Keyboard, CharactersAreKeysWhateverTheShiftState) {
  KeyboardState().SetKeyDown(VK_SHIFT, true);
  KeyboardState().SetKeyDown('W', true);
  EXPECT_TRUE(IsKeyDown('w'));
  EXPECT_TRUE(IsKeyDown('W'));
  EXPECT_FALSE(IsKeyDown('s'));
  // No key types these on this layout: never down.
  EXPECT_EQ(CharToVirtualKey('\x01'), 255);
  EXPECT_FALSE(IsKeyDown('\x01'));
  KeyboardState().SetKeyDown('W', false);
  EXPECT_FALSE(IsKeyDown('w'));
}

TEST_F(Keyboard, ATapBetweenQueriesCountsOnceForVirtualKeysOnly) {
  // Up pressed and released between two frames.
  KeyboardState().SetKeyDown(VK_UP, true);
  KeyboardState().SetKeyDown(VK_UP, false);
  EXPECT_TRUE(IsVirtualKeyDown(VK_UP));
  EXPECT_FALSE(IsVirtualKeyDown(VK_UP)) << "the tap was counted by the previous query";

  // A letter tapped between two frames is missed: only its present state counts.
  KeyboardState().SetKeyDown('D', true);
  KeyboardState().SetKeyDown('D', false);
  EXPECT_FALSE(IsKeyDown('d'));

  // A held key stays down query after query.
  KeyboardState().SetKeyDown(VK_SHIFT, true);
  EXPECT_TRUE(IsVirtualKeyDown(VK_SHIFT));
  EXPECT_TRUE(IsVirtualKeyDown(VK_SHIFT));
}

TEST_F(Keyboard, ReleaseAllForgetsHeldKeysAndTaps) {
  KeyboardState().SetKeyDown(VK_LEFT, true);
  KeyboardState().SetKeyDown('A', true);
  KeyboardState().ReleaseAll();
  EXPECT_FALSE(IsVirtualKeyDown(VK_LEFT));
  EXPECT_FALSE(IsKeyDown('a'));
}

} // namespace
