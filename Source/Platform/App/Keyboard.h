#pragma once

#include <cstdint>

namespace driftfield {

/// Virtual-key codes of the keys the engine knows: letters and digits are their upper-case
/// character codes.
enum TVirtualKey : std::uint8_t {
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
};

/// The state of every key, fed by the window's key events in the game and set directly by
/// tests and tools. Each key remembers whether it went down since it was last queried, so that
/// a tap between two queries is not lost.
class TKeyboardState {
public:
  void SetKeyDown(std::uint8_t virtualKey, bool down);
  bool IsDown(std::uint8_t virtualKey) const { return down_[virtualKey]; }
  /// Whether the key is down now; clears its pressed-since-last-query mark.
  bool QueryDown(std::uint8_t virtualKey);
  /// Whether the key is down now or went down since it was last queried; clears the mark.
  bool QueryDownOrPressed(std::uint8_t virtualKey);
  /// Every key up, no marks (the window lost the keyboard, so releases would never arrive).
  void ReleaseAll();

private:
  bool down_[256] = {};
  bool pressed_[256] = {};
};

TKeyboardState &KeyboardState();

/// The virtual key that types character c, ignoring Shift and Caps Lock ('w' and 'W' are the
/// same key), or 255 when no key types it.
std::uint8_t CharToVirtualKey(char c);
/// Whether the key that types c is held down now.
bool IsKeyDown(char c);
/// Whether the key is held down now or was pressed since it was last queried.
bool IsVirtualKeyDown(std::uint8_t virtualKey);

} // namespace driftfield
