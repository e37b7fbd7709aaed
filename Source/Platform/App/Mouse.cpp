/*
 * Gathers mouse events between frames: movement and wheel turns add up, and the drag and wheel
 * queries hand out the sum and zero it.
 */
#include <driftfield/Platform/App/Mouse.h>

namespace driftfield {

void TMouseState::SetPosition(double x, double y) {
  // The first position known is where the cursor was, not a move.
  if (positionKnown_)
    for (int b = 0; b < Buttons; ++b)
      if (down_[b]) {
        // Moves keep their sign: held from x 10 to 15 and back to 12, DX ends at 2.
        drag_[b].DX += x - x_;
        drag_[b].DY += y - y_;
      }
  x_ = x, y_ = y;
  positionKnown_ = true;
}

void TMouseState::SetButtonDown(TMouseButton button, bool down) {
  down_[Index(button)] = down;
  // The mark outlives the release, so a click that begins and ends between two queries still reads
  // as pressed once.
  if (down)
    pressed_[Index(button)] = true;
}

bool TMouseState::QueryPressed(TMouseButton button) {
  const bool result = down_[Index(button)] || pressed_[Index(button)];
  pressed_[Index(button)] = false;
  return result;
}

double TMouseState::QueryWheel() {
  const double turns = wheel_;
  wheel_ = 0;
  return turns;
}

TMouseMove TMouseState::QueryDrag(TMouseButton button) {
  const TMouseMove move = drag_[Index(button)];
  drag_[Index(button)] = {};
  return move;
}

void TMouseState::ReleaseAll() {
  for (int b = 0; b < Buttons; ++b) {
    down_[b] = pressed_[b] = false;
    drag_[b] = {};
  }
  wheel_ = 0;
}

TMouseState &MouseState() {
  static TMouseState state;
  return state;
}

} // namespace driftfield
