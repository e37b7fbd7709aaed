#pragma once

#include <cstdint>

namespace driftfield {

enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

/// How far the cursor moved, in window pixels (x to the right, y down).
struct TMouseMove {
  double DX = 0, DY = 0;
};

/// The state of the mouse as the keyboard's helper keeps the keys': fed by the window's events
/// in a program and set directly by tests and tools. The cursor is in the window's pixels from
/// its top left corner. A press, the wheel's turns and a drag are kept until they are queried,
/// so that nothing between two frames is lost.
class TMouseState {
public:
  void SetPosition(double x, double y);
  void SetButtonDown(TMouseButton button, bool down);
  /// Turns of the wheel: positive away from the user.
  void AddWheel(double turns) { wheel_ += turns; }

  double X() const { return x_; }
  double Y() const { return y_; }
  bool IsButtonDown(TMouseButton button) const { return down_[Index(button)]; }
  /// Whether the button is down now or went down since it was last queried; clears the mark.
  bool QueryPressed(TMouseButton button);
  /// The wheel's turns since the last query.
  double QueryWheel();
  /// How far the cursor moved while the button was held, since the last query of that button.
  TMouseMove QueryDrag(TMouseButton button);
  /// Every button up, no marks, nothing kept (the window lost the focus).
  void ReleaseAll();

private:
  static int Index(TMouseButton button) { return static_cast<int>(button); }
  static constexpr int Buttons = 3;
  double x_ = 0, y_ = 0, wheel_ = 0;
  bool positionKnown_ = false;
  bool down_[Buttons] = {};
  bool pressed_[Buttons] = {};
  TMouseMove drag_[Buttons] = {};
};

TMouseState &MouseState();

} // namespace driftfield
