/*
 * Keeps two flags per virtual key, down now and pressed since the last query, in one shared state.
 * IsKeyDown and IsVirtualKeyDown both clear the pressed flag, so a tap is reported to one caller
 * only.
 */
#include <driftfield/Platform/App/Keyboard.h>

namespace driftfield {

void TKeyboardState::SetKeyDown(std::uint8_t virtualKey, bool down) {
  down_[virtualKey] = down;
  if (down)
    pressed_[virtualKey] = true;
}

bool TKeyboardState::QueryDown(std::uint8_t virtualKey) {
  pressed_[virtualKey] = false;
  return down_[virtualKey];
}

bool TKeyboardState::QueryDownOrPressed(std::uint8_t virtualKey) {
  const bool result = down_[virtualKey] || pressed_[virtualKey];
  pressed_[virtualKey] = false;
  return result;
}

void TKeyboardState::ReleaseAll() {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i)
    down_[i] = pressed_[i] = false;
}

TKeyboardState &KeyboardState() {
  static TKeyboardState state;
  return state;
}

std::uint8_t CharToVirtualKey(char c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<std::uint8_t>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
    return static_cast<std::uint8_t>(c);
  return 255;
}

bool IsKeyDown(char c) {
  const std::uint8_t key = CharToVirtualKey(c);
  return key != 255 && KeyboardState().QueryDown(key);
}

bool IsVirtualKeyDown(std::uint8_t virtualKey) { return KeyboardState().QueryDownOrPressed(virtualKey); }

} // namespace driftfield
