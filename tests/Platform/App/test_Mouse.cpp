/*
 * Feeds positions, buttons and wheel steps into the one shared mouse state and checks what the
 * queries return. Drags, presses and wheel steps are kept until a query takes and clears them, so
 * input between two frames is not lost. The fixture releases everything around each test because
 * the state outlives it.
 */
#include <driftfield/Platform/App/Mouse.h>

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

class Mouse : public ::testing::Test {
protected:
  void SetUp() override { MouseState().ReleaseAll(); }
  void TearDown() override { MouseState().ReleaseAll(); }
  TMouseState &mouse = MouseState();
};

TEST_F(Mouse, ADragCountsOnlyTheMovesWhileItsButtonIsHeldAndIsKeptUntilQueried) {
  mouse.SetPosition(100, 100);
  mouse.SetPosition(110, 100); // no button held: no drag
  mouse.SetButtonDown(TMouseButton::mbLeft, true);
  mouse.SetPosition(115, 90);
  mouse.SetPosition(120, 95);
  mouse.SetButtonDown(TMouseButton::mbLeft, false);
  mouse.SetPosition(200, 200);
  EXPECT_EQ(mouse.X(), 200);
  EXPECT_EQ(mouse.Y(), 200);
  const TMouseMove drag = mouse.QueryDrag(TMouseButton::mbLeft);
  // Counted from where the button went down, (110, 100), to the last move before its release,
  // (120, 95).
  EXPECT_EQ(drag.DX, 10);
  EXPECT_EQ(drag.DY, -5);
  EXPECT_EQ(mouse.QueryDrag(TMouseButton::mbLeft).DX, 0) << "a query takes the drag";
  EXPECT_EQ(mouse.QueryDrag(TMouseButton::mbRight).DX, 0) << "each button has its own";
}

TEST_F(Mouse, AClickAndTheWheelBetweenTwoFramesAreNotLost) {
  mouse.SetButtonDown(TMouseButton::mbRight, true);
  mouse.SetButtonDown(TMouseButton::mbRight, false);
  mouse.AddWheel(1);
  mouse.AddWheel(2);
  EXPECT_FALSE(mouse.IsButtonDown(TMouseButton::mbRight));
  EXPECT_TRUE(mouse.QueryPressed(TMouseButton::mbRight));
  EXPECT_FALSE(mouse.QueryPressed(TMouseButton::mbRight));
  EXPECT_EQ(mouse.QueryWheel(), 3);
  EXPECT_EQ(mouse.QueryWheel(), 0);

  // The window loses the focus with a button held: the release never comes.
  mouse.SetButtonDown(TMouseButton::mbMiddle, true);
  mouse.ReleaseAll();
  // The press not yet queried is forgotten too, along with the held button.
  EXPECT_FALSE(mouse.QueryPressed(TMouseButton::mbMiddle));
}

} // namespace
