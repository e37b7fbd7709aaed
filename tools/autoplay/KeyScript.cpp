#include "KeyScript.h"

#include "Keyboard.h"
#include "Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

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
bool ParseFrame(const std::string &text, long &frame) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  frame = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}
} // namespace

TKeyScript TKeyScript::Load(const std::string &fileName) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
  return Parse(std::string(bytes.begin(), bytes.end()), fileName);
}

TKeyScript TKeyScript::Parse(const std::string &text, const std::string &sourceName) {
  TKeyScript script;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string &cause) {
      throw Exception(sourceName + ":" + std::to_string(number) + ": " + cause);
    };
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string range;
    if (!(words >> range))
      continue;
    TRange r;
    const std::size_t dash = range.find('-');
    const bool ok = dash == std::string::npos ? ParseFrame(range, r.First) && ParseFrame(range, r.Last)
                                              : ParseFrame(range.substr(0, dash), r.First) &&
                                                    ParseFrame(range.substr(dash + 1), r.Last);
    if (!ok)
      fail("expected FIRST-LAST, found \"" + range + "\"");
    if (r.Last < r.First)
      fail("the range " + range + " ends before it starts");
    for (std::string key; words >> key;) {
      const std::uint8_t vk = ScriptKey(key);
      if (vk == 0)
        fail("unknown key \"" + key + "\" (keys: w s x a d Up Down Left Right Shift)");
      r.Keys.push_back(vk);
    }
    if (r.Keys.empty())
      fail("no key for the range " + range);
    script.ranges_.push_back(std::move(r));
  }
  return script;
}

std::vector<std::uint8_t> TKeyScript::KeysAt(long frame) const {
  std::vector<std::uint8_t> keys;
  for (const TRange &r : ranges_)
    if (frame >= r.First && frame <= r.Last)
      for (std::uint8_t k : r.Keys)
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
          keys.push_back(k);
  return keys;
}

long TKeyScript::Length() const {
  long length = 0;
  for (const TRange &r : ranges_)
    length = std::max(length, r.Last + 1);
  return length;
}
