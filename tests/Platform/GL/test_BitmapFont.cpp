#include <driftfield/Platform/GL/BitmapFont.h>

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

TEST(BitmapFont, WrapTextBreaksAtSpacesAndLineBreaks) {
  struct Case {
    std::string text;
    int columns;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Cannot open file disk.3ds", 12, {"Cannot open", "file", "disk.3ds"}},
      {"short", 12, {"short"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      {"one\ntwo three", 5, {"one", "two", "three"}},
      {"", 5, {""}},
      {"a b", 0, {"a", "b"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WrapText(c.text, c.columns), c.lines) << c.text;
}

} // namespace
