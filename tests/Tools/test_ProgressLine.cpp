// The progress line of long runs: what it says, and that it says it no more often than due.

#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Written(std::FILE *file) {
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  return text;
}

TEST(ProgressLine, TellsWorkDoneRateMemoryAndTimeLeft) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TProgressLine line("soak", "frames", 20000, file);
  EXPECT_EQ(line.Text(5000, 10, 204800), "soak: 5000/20000 frames (25%), 500 frames/s, resident 200.0 MiB, 30 s left");
  EXPECT_EQ(line.Text(2000, 10, 1024), "soak: 2000/20000 frames (10%), 200 frames/s, resident 1.0 MiB, 1 min 30 s left");
  EXPECT_EQ(line.Text(1, 10, 0), "soak: 1/20000 frames (0%), 0 frames/s, resident 0.0 MiB, 55 h 33 min left");
  // Done, or nothing done yet: no time left to tell.
  EXPECT_EQ(line.Text(20000, 40, 0), "soak: 20000/20000 frames (100%), 500 frames/s, resident 0.0 MiB");
  EXPECT_EQ(line.Text(0, 0, 0), "soak: 0/20000 frames (0%), 0 frames/s, resident 0.0 MiB");
  std::fclose(file);
}

// Away from a terminal, a line of its own every five seconds, none before the first five.
TEST(ProgressLine, WritesALineEveryFiveSecondsAwayFromATerminal) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    TProgressLine line("run", "frames", 100, file);
    const auto start = TProgressLine::TClock::now();
    for (int tenth = 0; tenth <= 120; ++tenth)
      line.Update(tenth, start + std::chrono::milliseconds(100 * tenth));
  }
  const std::string text = Written(file);
  std::fclose(file);
  std::size_t lines = 0;
  for (char c : text)
    lines += c == '\n';
  EXPECT_EQ(lines, 2u) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.rfind("run: 50/100 frames", 0), 0u) << text;
  EXPECT_NE(text.find("\nrun: 100/100 frames"), std::string::npos) << text;
}

} // namespace
