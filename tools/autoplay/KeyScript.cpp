/*
 * Turns script text into a list of frame ranges, each with its keys, axis values and buttons, and
 * answers what is held at a given frame. Parse reads line by line and hands words starting with
 * "pad:" to ParsePadInput, others to ScriptKey; the first bad word ends the reading with an
 * exception. KeysAt and PadAt then walk the ranges in file order, with no state between calls, so
 * frames may be asked for in any order.
 */
#include "KeyScript.h"

#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/Core/Streams.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <utility>

using namespace driftfield;

// Names are case-sensitive: "w" is a key, "W" and "up" are not. The length test keeps "ws" from
// passing as a single letter.
std::uint8_t ScriptKey(const std::string &name) {
  if (name.size() == 1 && std::string("wsxad").find(name[0]) != std::string::npos)
    return CharToVirtualKey(name[0]);
  if (name == "Up")
    return VK_UP;
  if (name == "Down")
    return VK_DOWN;
  if (name == "Left")
    return VK_LEFT;
  if (name == "Right")
    return VK_RIGHT;
  if (name == "Shift")
    return VK_SHIFT;
  return 0;
}

namespace {

const std::pair<const char *, TGamepadAxis> padAxes[] = {
    {"leftx", TGamepadAxis::gaLeftX},
    {"lefty", TGamepadAxis::gaLeftY},
    {"rightx", TGamepadAxis::gaRightX},
    {"righty", TGamepadAxis::gaRightY},
    {"lefttrigger", TGamepadAxis::gaLeftTrigger},
    {"righttrigger", TGamepadAxis::gaRightTrigger},
};

const std::pair<const char *, TGamepadButton> padButtons[] = {
    {"south", TGamepadButton::gbSouth},
    {"east", TGamepadButton::gbEast},
    {"west", TGamepadButton::gbWest},
    {"north", TGamepadButton::gbNorth},
    {"leftshoulder", TGamepadButton::gbLeftShoulder},
    {"rightshoulder", TGamepadButton::gbRightShoulder},
    {"back", TGamepadButton::gbBack},
    {"start", TGamepadButton::gbStart},
    {"guide", TGamepadButton::gbGuide},
    {"leftthumb", TGamepadButton::gbLeftThumb},
    {"rightthumb", TGamepadButton::gbRightThumb},
    {"dpadup", TGamepadButton::gbDPadUp},
    {"dpadright", TGamepadButton::gbDPadRight},
    {"dpaddown", TGamepadButton::gbDPadDown},
    {"dpadleft", TGamepadButton::gbDPadLeft},
};

constexpr const char *PadPrefix = "pad:";

// An axis value written as a plain decimal number from -1 to 1.
bool ParseAxisValue(const std::string &text, float &value) {
  // Keeps out forms strtod would accept, such as "1e-1", "0x1", "nan" and leading spaces.
  if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos)
    return false;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The filter above lets "1-1" through, but strtod stops after the first 1, so the end test
  // refuses it.
  if (end != text.c_str() + text.size() || !(v >= -1 && v <= 1))
    return false;
  value = static_cast<float>(v);
  return true;
}

bool ParseFrame(const std::string &text, long &frame) {
  // Digits only, so a sign or a second dash fails here; strtol then has only overflow left to
  // report, through errno.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  frame = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}
} // namespace

// The "=" alone decides the kind: "south=1" is looked up among the axes and "lefty" among the
// buttons, and both fail. The fail function must throw, because the code after a call to it relies
// on not being reached.
template <typename Fail> void TKeyScript::ParsePadInput(const std::string &input, TRange &range, Fail fail) {
  const std::size_t equals = input.find('=');
  // Without "=" the position is npos and substr takes the whole input.
  const std::string name = input.substr(0, equals);
  if (equals != std::string::npos) {
    for (const auto &[axisName, axis] : padAxes)
      if (name == axisName) {
        float value = 0;
        if (!ParseAxisValue(input.substr(equals + 1), value))
          fail("the pad axis " + name + " takes a value from -1 to 1, found \"" + input.substr(equals + 1) +
               "\"");
        range.Axes.push_back({axis, value});
        return;
      }
    fail("unknown pad axis \"" + name + "\" (axes: leftx lefty rightx righty lefttrigger righttrigger)");
  }
  for (const auto &[buttonName, button] : padButtons)
    if (name == buttonName) {
      range.Buttons.push_back(button);
      return;
    }
  fail("unknown pad button \"" + name +
       "\" (buttons: south east west north leftshoulder rightshoulder back start guide leftthumb rightthumb "
       "dpadup dpadright dpaddown dpadleft)");
}

TKeyScript TKeyScript::Load(const std::string &fileName) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
  return Parse(std::string(bytes.begin(), bytes.end()), fileName);
}

TKeyScript TKeyScript::Parse(const std::string &text, const std::string &sourceName) {
  TKeyScript script;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Captures number by reference, so the message names the line being read. Blank and comment
    // lines are counted too.
    auto fail = [&](const std::string &cause) {
      throw Exception(sourceName + ":" + std::to_string(number) + ": " + cause);
    };
    // Without "#" find gives npos and the whole line stays.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string range;
    if (!(words >> range))
      continue;
    TRange r;
    const std::size_t dash = range.find('-');
    // "7" is read into both ends, giving 7 to 7. With a dash, both sides must be digits: "5-",
    // "-5" and "1-2-3" are all refused.
    const bool ok = dash == std::string::npos ? ParseFrame(range, r.First) && ParseFrame(range, r.Last)
                                              : ParseFrame(range.substr(0, dash), r.First) &&
                                                    ParseFrame(range.substr(dash + 1), r.Last);
    if (!ok)
      fail("expected FIRST-LAST, found \"" + range + "\"");
    if (r.Last < r.First)
      fail("the range " + range + " ends before it starts");
    for (std::string key; words >> key;) {
      // Searching backwards from position 0 can match only at the start of the word.
      if (key.rfind(PadPrefix, 0) == 0) {
        ParsePadInput(key.substr(std::string(PadPrefix).size()), r, fail);
        continue;
      }
      const std::uint8_t vk = ScriptKey(key);
      if (vk == 0)
        fail("unknown key \"" + key +
             "\" (keys: w s x a d Up Down Left Right Shift, or pad:AXIS=VALUE, pad:BUTTON)");
      r.Keys.push_back(vk);
    }
    if (r.Keys.empty() && r.Axes.empty() && r.Buttons.empty())
      fail("no key for the range " + range);
    // File order must be kept, since PadAt lets later ranges override earlier ones.
    script.ranges_.push_back(std::move(r));
  }
  return script;
}

// Overlapping ranges add up, and a key named by several of them is returned once.
std::vector<std::uint8_t> TKeyScript::KeysAt(long frame) const {
  std::vector<std::uint8_t> keys;
  for (const TRange &r : ranges_)
    if (frame >= r.First && frame <= r.Last)
      for (std::uint8_t k : r.Keys)
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
          keys.push_back(k);
  return keys;
}

// Axes are overwritten in file order, while buttons only add up: with "0-9 pad:lefty=-1 pad:south"
// and then "5-9 pad:lefty=0.5", frame 5 has lefty at 0.5 and south still down.
TGamepadState TKeyScript::PadAt(long frame) const {
  TGamepadState pad;
  for (const TRange &r : ranges_)
    if (frame >= r.First && frame <= r.Last) {
      for (const TAxisHold &a : r.Axes)
        pad.SetAxis(a.Axis, a.Value);
      for (TGamepadButton b : r.Buttons)
        pad.SetButton(b, true);
    }
  return pad;
}

long TKeyScript::Length() const {
  long length = 0;
  // Last is itself a held frame, so "0-9" gives 10. The longest reach counts, not the last line's.
  for (const TRange &r : ranges_)
    length = std::max(length, r.Last + 1);
  return length;
}
