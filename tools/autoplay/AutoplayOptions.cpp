/*
 * Reads the command line in one pass from left to right and fills a TAutoplayOptions; the usage
 * text stands beside it. An option either sets a flag or takes the word after it, which moves the
 * loop on by one. Numbers go through ParseCount and ParseSeconds, and a word that does not fit
 * raises Exception at once. A repeated option overwrites its earlier value, except --shot, which
 * adds to a list.
 */
#include "AutoplayOptions.h"

#include <driftfield/Platform/Core/Exceptions.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace driftfield;

const char *const AutoplayUsage =
    "usage: autoplay [--dir DIR] [--frames N] [--dt SECONDS] [--script FILE [--loop]]\n"
    "                [--shot FRAME:FILE.png]... [--state FILE.json] [--timings] [--outlines]\n"
    "                [--quiet]\n"
    "Runs the game's form and frame step without a player, in DIR, where disk.3ds and\n"
    "nave.3ds are (default: the current directory when it holds them, else the installed\n"
    "game's data folder). Files named here are relative to the directory autoplay is\n"
    "started in. The exit status is 1 when the game showed an error (the run still ends\n"
    "and writes what was asked), 2 for a wrong command line.\n"
    "  --frames N        frames to run (default 300)\n"
    "  --dt SECONDS      fixed deltaTime per frame (default: the real clock)\n"
    "  --script FILE     lines FIRST-LAST INPUT... (keys w s x a d Up Down Left Right Shift;\n"
    "                    pad axes as pad:lefty=-1, pad buttons as pad:south)\n"
    "  --loop            start the script again after its last frame\n"
    "  --shot F:FILE     a PNG of the window after frame F is drawn (repeatable)\n"
    "  --state FILE      the ship, the disks, the nearest disk's distance, the errors, and\n"
    "                    the resident memory and height tiles over the run, as JSON at the end\n"
    "  --timings         per-phase medians and 99th percentiles, frames per second, time to\n"
    "                    the first frame, peak resident memory, calls of operator new per\n"
    "                    frame after the first 100 (median, max), and 200 frames that only\n"
    "                    clear and swap, measured after the game's and set beside its frame,\n"
    "                    as JSON on stdout\n"
    "  --outlines        draw the dummy cubes' outlines\n"
    "  --quiet           no progress line (frames done, frames per second, resident memory,\n"
    "                    time left) on stderr\n";

namespace {

long ParseCount(const std::string &option, const std::string &text) {
  char *end = nullptr;
  // strtol leaves errno alone on success, so an ERANGE left by an earlier call would reject a good
  // number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // For "12x" end stops at the x, so trailing text is refused. Empty text needs its own test,
  // because end then points at the terminating zero as it does after a good number.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < 0)
    throw Exception(option + " expects a whole number from 0, not \"" + text + "\"");
  return value;
}

double ParseSeconds(const std::string &option, const std::string &text) {
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The isfinite test refuses "inf" and "nan", and also "1e999", which strtod returns as infinity;
  // errno is therefore not needed. Zero is refused because FixedDeltaTime uses 0 for the real
  // clock.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0)
    throw Exception(option + " expects a positive number of seconds, not \"" + text + "\"");
  return value;
}

} // namespace

TAutoplayOptions ParseAutoplayOptions(const std::vector<std::string> &arguments) {
  TAutoplayOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string &option = arguments[i];
    // Moves i onto the value, so the loop's own step then passes over it; call it once per option.
    // The next word is taken whatever it looks like: "--dir --loop" names a directory "--loop".
    auto value = [&]() -> const std::string & {
      if (i + 1 >= arguments.size())
        throw Exception(option + " expects a value");
      return arguments[++i];
    };
    if (option == "--frames") {
      options.Frames = ParseCount(option, value());
    } else if (option == "--dt") {
      options.FixedDeltaTime = ParseSeconds(option, value());
    } else if (option == "--dir") {
      options.Directory = value();
    } else if (option == "--script") {
      options.ScriptFile = value();
    } else if (option == "--loop") {
      options.Loop = true;
    } else if (option == "--shot") {
      const std::string &shot = value();
      // The first colon splits, so the file name may hold more of them: "10:a:b.png" is frame 10
      // and file "a:b.png". An empty frame, as in ":a.png", passes the check below and is refused
      // by ParseCount.
      const std::size_t colon = shot.find(':');
      if (colon == std::string::npos || colon + 1 == shot.size())
        throw Exception("--shot expects FRAME:FILE.png, not \"" + shot + "\"");
      options.Shots.push_back({ParseCount(option, shot.substr(0, colon)), shot.substr(colon + 1)});
    } else if (option == "--state") {
      options.StateFile = value();
    } else if (option == "--timings") {
      options.Timings = true;
    } else if (option == "--outlines") {
      options.Outlines = true;
    } else if (option == "--quiet") {
      options.Quiet = true;
    } else if (option == "--help" || option == "-h") {
      options.Help = true;
    } else {
      throw Exception("unknown option \"" + option + "\"");
    }
  }
  // Tested after the loop so that --loop may stand before --script.
  if (options.Loop && options.ScriptFile.empty())
    throw Exception("--loop needs a --script to repeat");
  return options;
}
