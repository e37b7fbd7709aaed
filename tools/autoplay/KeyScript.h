#pragma once

#include <driftfield/Platform/App/Gamepad.h>
#include <driftfield/Platform/Core/Exceptions.h>

#include <cstdint>
#include <string>
#include <vector>

// Keys and gamepad input held over ranges of frames, read from lines "FIRST-LAST INPUT..."
// (frames counted from 0, both ends included; "#" starts a comment). A single frame may be
// written "N" alone. An input is a key among w s x a d Up Down Left Right Shift, a pad axis
// held at a value from -1 to 1 ("pad:lefty=-1", axes leftx lefty rightx righty lefttrigger
// righttrigger), or a pad button held down ("pad:south"; buttons south east west north
// leftshoulder rightshoulder back start guide leftthumb rightthumb dpadup dpadright dpaddown
// dpadleft).
class TKeyScript {
public:
  // Raises Exception naming the file, the line and the cause.
  static TKeyScript Load(const std::string &fileName);
  static TKeyScript Parse(const std::string &text, const std::string &sourceName);

  // The virtual keys held during frame.
  std::vector<std::uint8_t> KeysAt(long frame) const;
  // The gamepad during frame: what the script does not name is at rest. Where ranges overlap,
  // a later line's axis value wins.
  driftfield::TGamepadState PadAt(long frame) const;
  // The frames the script covers: its last frame plus one, 0 when it is empty.
  long Length() const;

private:
  struct TAxisHold {
    driftfield::TGamepadAxis Axis;
    float Value;
  };
  struct TRange {
    long First, Last;
    std::vector<std::uint8_t> Keys;
    std::vector<TAxisHold> Axes;
    std::vector<driftfield::TGamepadButton> Buttons;
  };
  template <typename Fail> static void ParsePadInput(const std::string &input, TRange &range, Fail fail);
  std::vector<TRange> ranges_;
};

// The virtual key of a script key name, or 0 when the name is not one.
std::uint8_t ScriptKey(const std::string &name);
