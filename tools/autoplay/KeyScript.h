#pragma once

#include "Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

// Keys held over ranges of frames, read from lines "FIRST-LAST KEY..." (frames counted from
// 0, both ends included; keys among w s x a d Up Down Left Right Shift; "#" starts a
// comment). A single frame may be written "N" alone.
class TKeyScript {
public:
  // Raises Exception naming the file, the line and the cause.
  static TKeyScript Load(const std::string &fileName);
  static TKeyScript Parse(const std::string &text, const std::string &sourceName);

  // The virtual keys held during frame.
  std::vector<std::uint8_t> KeysAt(long frame) const;
  // The frames the script covers: its last frame plus one, 0 when it is empty.
  long Length() const;

private:
  struct TRange {
    long First, Last;
    std::vector<std::uint8_t> Keys;
  };
  std::vector<TRange> ranges_;
};

// The virtual key of a script key name, or 0 when the name is not one.
std::uint8_t ScriptKey(const std::string &name);
