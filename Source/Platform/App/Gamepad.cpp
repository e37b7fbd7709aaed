#include <driftfield/Platform/App/Gamepad.h>

#include <GLFW/glfw3.h>

namespace driftfield {

// Our axis and button numbers are the window system's, so a state copies across as it is.
static_assert(static_cast<int>(TGamepadAxis::gaRightTrigger) == GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER);
static_assert(GamepadAxisCount == GLFW_GAMEPAD_AXIS_LAST + 1);
static_assert(static_cast<int>(TGamepadButton::gbDPadLeft) == GLFW_GAMEPAD_BUTTON_DPAD_LEFT);
static_assert(GamepadButtonCount == GLFW_GAMEPAD_BUTTON_LAST + 1);

void TGamepadState::Release() {
  for (int i = 0; i < GamepadAxisCount; ++i)
    axes_[i] = 0;
  axes_[static_cast<int>(TGamepadAxis::gaLeftTrigger)] = -1;
  axes_[static_cast<int>(TGamepadAxis::gaRightTrigger)] = -1;
  for (bool &button : buttons_)
    button = false;
}

void TGamepadState::Poll() {
  for (int joystick = GLFW_JOYSTICK_1; joystick <= GLFW_JOYSTICK_LAST; ++joystick) {
    GLFWgamepadstate state;
    if (!glfwJoystickIsGamepad(joystick) || !glfwGetGamepadState(joystick, &state))
      continue;
    for (int i = 0; i < GamepadAxisCount; ++i)
      axes_[i] = state.axes[i];
    for (int i = 0; i < GamepadButtonCount; ++i)
      buttons_[i] = state.buttons[i] == GLFW_PRESS;
    connected_ = true;
    return;
  }
  // A pad pulled out while a stick was pushed must not keep pushing.
  if (connected_)
    Release();
  connected_ = false;
}

TGamepadState &GamepadState() {
  static TGamepadState state;
  return state;
}

} // namespace driftfield
