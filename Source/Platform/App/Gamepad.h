#pragma once

/// \file
/// The player's gamepad, as the window system's gamepad mapping names its sticks and buttons,
/// whatever the device: read from the first pad plugged in, and set directly by tests and tools.

#include <cstdint>

namespace driftfield {

enum class TGamepadAxis : std::uint8_t {
  gaLeftX,
  gaLeftY,
  gaRightX,
  gaRightY,
  gaLeftTrigger,
  gaRightTrigger
};
inline constexpr int GamepadAxisCount = 6;

enum class TGamepadButton : std::uint8_t {
  gbSouth,
  gbEast,
  gbWest,
  gbNorth,
  gbLeftShoulder,
  gbRightShoulder,
  gbBack,
  gbStart,
  gbGuide,
  gbLeftThumb,
  gbRightThumb,
  gbDPadUp,
  gbDPadRight,
  gbDPadDown,
  gbDPadLeft,
};
inline constexpr int GamepadButtonCount = 15;

/// The sticks and buttons of one pad. A stick's axes run from -1 to 1, X to the right and Y
/// towards the player (pushed away is -1); a trigger runs from -1 (released) to 1.
class TGamepadState {
public:
  float Axis(TGamepadAxis axis) const { return axes_[static_cast<int>(axis)]; }
  bool Button(TGamepadButton button) const { return buttons_[static_cast<int>(button)]; }
  void SetAxis(TGamepadAxis axis, float value) { axes_[static_cast<int>(axis)] = value; }
  void SetButton(TGamepadButton button, bool down) { buttons_[static_cast<int>(button)] = down; }
  /// Sticks centred, triggers and buttons released.
  void Release();

  /// Whether the last Poll found a pad.
  bool Connected() const { return connected_; }
  /// Reads the first pad plugged in. A pad plugged in while playing is picked up here; one
  /// pulled out leaves everything released. With no pad now or before, the state stays as it
  /// was set. The window system must be started.
  void Poll();

private:
  float axes_[GamepadAxisCount] = {0, 0, 0, 0, -1, -1};
  bool buttons_[GamepadButtonCount] = {};
  bool connected_ = false;
};

TGamepadState &GamepadState();

} // namespace driftfield
