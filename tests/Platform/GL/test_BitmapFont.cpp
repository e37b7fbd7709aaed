/*
 * Checks the wrapping of text to a column count and the drawing of bitmap text in a real GL
 * context. The drawing test works out from a small glyph table which pixels must be lit, draws the
 * same lines twice through TBitmapText, and compares the whole frame with that map. It also checks
 * that the drawing leaves the texture binding and the enable flags as they were.
 */
#include <driftfield/Platform/GL/BitmapFont.h>
#include <driftfield/Platform/GL/PixelOverlay.h>

#include "GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

TEST(BitmapFont, WrapTextBreaksAtSpacesAndLineBreaks) {
  struct Case {
    std::string text;
    int columns;
    std::vector<std::string> lines;
  };
  // With 12 columns "Cannot open" (11) fits, but "file disk.3ds" would take 13, so "file" stands
  // alone. A word longer than the line is cut: 12 letters at 5 columns give 5, 5 and 2. Empty text
  // still gives one empty line, and 0 columns breaks "a b" as a width of 1 would.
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

// Some glyphs as the font defines them: rows top to bottom, bit 4 the left column. A byte
// outside printable ASCII shows as '?'.
const std::map<char, std::vector<std::uint8_t>> SomeGlyphs = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'~', {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {' ', {0, 0, 0, 0, 0, 0, 0}}};

struct TLine {
  std::string Text;
  int X, Y, Pixel;
};

TEST(BitmapFont, TextLightsExactlyTheFontsPixelsAndPutsBackTheStateItChanged) {
  constexpr int width = 80, height = 48;
  TGLTestContext context(width, height);
  // Two lines, one at twice the pixel size; y is the top of the line, counted upwards.
  const std::vector<TLine> lines = {{"Ag ~\x01", 3, 45, 1}, {"gA?", 7, 30, 2}};
  TBitmapText text;
  for (const TLine &line : lines)
    text.AddLine(line.Text, static_cast<float>(line.X), static_cast<float>(line.Y), static_cast<float>(line.Pixel));
  // The first line has five characters, one of them a space, and the second has three: 4 + 3 = 7.
  EXPECT_EQ(text.QuadCount(), 7u) << "a quad for every character but the space";

  std::vector<bool> lit(width * height, false);
  for (const TLine &line : lines)
    for (std::size_t i = 0; i < line.Text.size(); ++i) {
      // The byte \x01 has no entry in the table and is expected to show as '?'.
      const char c = SomeGlyphs.contains(line.Text[i]) ? line.Text[i] : '?';
      for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
          if (SomeGlyphs.at(c)[static_cast<std::size_t>(row)] & (0x10 >> column))
            for (int dy = 0; dy < line.Pixel; ++dy)
              for (int dx = 0; dx < line.Pixel; ++dx) {
                // A character advances by 6 font pixels: 5 columns and a gap of one. In the first
                // line, column 1 of 'g' (i = 1) lies at x = 3 + (6 + 1) * 1 = 10.
                const int x = line.X + (static_cast<int>(i) * 6 + column) * line.Pixel + dx;
                const int yUp = line.Y - (row + 1) * line.Pixel + dy;
                // The map counts rows from the top while yUp counts from the bottom. The top row
                // of the first line has yUp = 45 - 1 = 44, which is row 48 - 1 - 44 = 3.
                lit[static_cast<std::size_t>((height - 1 - yUp) * width + x)] = true;
              }
    }

  // A texture other than 0 is bound first, so that putting the binding back can be told from
  // resetting it to 0.
  GLuint before = 0;
  glGenTextures(1, &before);
  glBindTexture(GL_TEXTURE_2D, before);
  {
    const TPixelOverlay overlay(width, height, 0, 0, width, height, {0, 0, 0, 1});
    glColor3f(1, 1, 0);
    text.Draw();
    // Drawn twice: the second draw finds the texture made.
    text.Draw();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), before);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const TFramePixels pixels = ReadFramePixels();
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t *p = pixels.Pixel(x, y);
      // Ink must be exactly the yellow set above and the rest exactly black, so a blended or
      // smoothed pixel counts as wrong either way.
      const bool ink = p[0] == 255 && p[1] == 255 && p[2] == 0;
      const bool background = p[0] == 0 && p[1] == 0 && p[2] == 0;
      const bool expected = lit[static_cast<std::size_t>(y * width + x)];
      wrong += expected ? !ink : !background;
    }
  EXPECT_EQ(wrong, 0);
  // Released while the context still exists; text is also declared after context and so is
  // destroyed before it.
  text.ReleaseGLResources();
  glDeleteTextures(1, &before);
}

} // namespace
