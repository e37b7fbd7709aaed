#pragma once

#include <string>
#include <vector>

struct TScreenshotRequest {
  long Frame = 0;
  std::string FileName;
};

// The command line of autoplay.
struct TAutoplayOptions {
  long Frames = 300;
  // Fixed deltaTime in seconds; 0 for the real clock.
  double FixedDeltaTime = 0;
  std::string Directory;
  std::string ScriptFile;
  // Start the script again after its last frame.
  bool Loop = false;
  std::vector<TScreenshotRequest> Shots;
  std::string StateFile;
  bool Timings = false;
  // Draw the dummy cubes' outlines (they are invisible in the game).
  bool Outlines = false;
  // No progress line on stderr.
  bool Quiet = false;
  bool Help = false;
};

// Raises Exception with the cause on a bad command line.
TAutoplayOptions ParseAutoplayOptions(const std::vector<std::string> &arguments);
extern const char *const AutoplayUsage;
