// The text panel control, drawn through a real GL context (under Xvfb when there is no display).
#include <driftfield/Platform/App/AppClasses.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/Forms/FormDescription.h>

#include "BlackFormTest.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

using namespace driftfield;

namespace {

// Puts a red panel with white letters on a black form, paints it and sorts the pixels by colour,
// so that text, panel and surroundings can be told apart. The fixture's Paint reads the frame back
// and turns it over, which lets the tests count rows from the top as the panel's bounds do.
// Further tests check that only a real change asks for a new paint, and that a form description
// can create the panel.
constexpr int FormWidth = 200, FormHeight = 120;
// The panel's rectangle in the form, counted from its top left.
constexpr int PanelLeft = 20, PanelTop = 10, PanelWidth = 100, PanelHeight = 50;

class TextPanel : public BlackFormTest {
protected:
  TextPanel() : BlackFormTest(FormWidth, FormHeight) {}
  void SetUp() override {
    BlackFormTest::SetUp();
    if (HasFatalFailure())
      return;
    panel = new TTextPanel(form.get());
    panel->SetBounds(PanelLeft, PanelTop, PanelWidth, PanelHeight);
    panel->SetColor(clRed);
    panel->SetFontColor(clWhite);
    form->Show();
  }

  // The form's pixels after a paint, top row first, as 0xRRGGBB.
  std::vector<int> Paint() {
    form->PaintContents();
    std::vector<unsigned char> rgb(FormWidth * FormHeight * 3);
    // By default GL pads each row to a multiple of four bytes. The 600 bytes of this width need no
    // padding, but a width of 201 would get 604 bytes a row instead of 603, and the index below
    // would drift.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, FormWidth, FormHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<int> pixels(FormWidth * FormHeight);
    for (int y = 0; y < FormHeight; ++y)
      for (int x = 0; x < FormWidth; ++x) {
        // GL delivers the bottom row first, so row 0 of the result is taken from row 119 of the
        // buffer.
        const unsigned char *p = &rgb[static_cast<std::size_t>(((FormHeight - 1 - y) * FormWidth + x) * 3)];
        pixels[static_cast<std::size_t>(y * FormWidth + x)] = (p[0] << 16) | (p[1] << 8) | p[2];
      }
    return pixels;
  }

  TTextPanel *panel = nullptr;
};

// The right and bottom edges are exclusive: columns 20 to 119 and rows 10 to 59.
bool InPanel(int x, int y) {
  return x >= PanelLeft && x < PanelLeft + PanelWidth && y >= PanelTop && y < PanelTop + PanelHeight;
}

TEST_F(TextPanel, DrawsItsLinesInItsRectangleAndNothingOutside) {
  // Line n, counted from 0, starts at row 14 + 11 * n, and its letters reach six rows further.
  // Three lines thus end at row 42 and four at row 53. A fifth would start at row 58 and run past
  // the panel's last row, 59.
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    // Rows (from the form's top) that must hold letters.
    int firstInkedRow, lastInkedRow;
  };
  // Four pixels of padding, then a line every eleven rows; the panel holds four lines.
  const Case cases[] = {
      {"a line wider than the panel wraps onto a third line",
       {"HELLO", "aaaa bbbb cccc dddd"},
       14,
       14 + 22 + 6},
      {"lines below the bottom are cut off", std::vector<std::string>(20, "XXXXXXXXXXXXXXXXXXXXXXXXXX"), 14,
       14 + 33 + 6},
  };
  for (const Case &c : cases) {
    panel->SetLines(c.lines);
    const std::vector<int> pixels = Paint();
    // White pixels per row of the form, so that the rows holding text can be checked one by one.
    std::vector<int> inkPerRow(FormHeight);
    int outside = 0, foreign = 0;
    for (int y = 0; y < FormHeight; ++y)
      for (int x = 0; x < FormWidth; ++x) {
        const int p = pixels[static_cast<std::size_t>(y * FormWidth + x)];
        if (!InPanel(x, y))
          outside += p != 0x000000;
        else if (p == 0xFFFFFF)
          ++inkPerRow[static_cast<std::size_t>(y)];
        else
          foreign += p != 0xFF0000;
      }
    EXPECT_EQ(outside, 0) << c.name;
    // Any blended shade at the edge of a letter would count as foreign too.
    EXPECT_EQ(foreign, 0) << c.name << ": only the panel's colour and its font's";
    EXPECT_GT(inkPerRow[static_cast<std::size_t>(c.firstInkedRow)], 0) << c.name;
    EXPECT_GT(inkPerRow[static_cast<std::size_t>(c.lastInkedRow)], 0) << c.name;
    // Ink below the last expected row would mean one line too many, or letters running past the
    // cut.
    for (int y = c.lastInkedRow + 1; y < FormHeight; ++y)
      EXPECT_EQ(inkPerRow[static_cast<std::size_t>(y)], 0) << c.name << ", row " << y;
  }
}

TEST_F(TextPanel, TextFollowsThePanelWhenItMovesWithTheSameLines) {
  panel->SetLines({"HELLO"});
  // Paints anew on each call and returns the topmost row with a white pixel, or -1 when there is
  // none, which matches no expected row.
  auto firstInkedRow = [this] {
    const std::vector<int> pixels = Paint();
    for (int y = 0; y < FormHeight; ++y)
      for (int x = 0; x < FormWidth; ++x)
        if (pixels[static_cast<std::size_t>(y * FormWidth + x)] == 0xFFFFFF)
          return y;
    return -1;
  };
  EXPECT_EQ(firstInkedRow(), PanelTop + 4);
  // Only the position changes here. Text kept from the last paint at its old place would still be
  // found at row 14 instead of row 34.
  panel->SetTop(PanelTop + 20);
  EXPECT_EQ(firstInkedRow(), PanelTop + 20 + 4);
}

TEST_F(TextPanel, OnlyAChangeAsksForAPaint) {
  panel->SetLines({"FPS 60"});
  Paint();
  // The paint has to clear the flag first, or the checks below would say nothing about the
  // setters.
  ASSERT_FALSE(form->Invalidated());
  // Setting the same lines and the same colour again must leave the flag down.
  panel->SetLines({"FPS 60"});
  panel->SetColor(clRed);
  EXPECT_FALSE(form->Invalidated());
  panel->SetLines({"FPS 61"});
  EXPECT_TRUE(form->Invalidated());
  EXPECT_EQ(panel->Lines(), std::vector<std::string>{"FPS 61"});
}

TEST(TextPanelDescription, IsMadeAndSetFromAFormDescription) {
  RegisterAppClasses();
  TForm form(nullptr);
  ReadFormDescription(form,
                      "Form1 : TForm {\n"
                      "  status : TTextPanel { Left = 568 Top = 8 Width = 120 Height = 385\n"
                      "                          Color = 0x40342C Font.Color = clWhite }\n"
                      "}\n",
                      "panel.form", [](const std::string &name) -> std::vector<std::uint8_t> {
                        // Called for files that a description refers to. This one refers to none,
                        // so a call would end the test with an exception.
                        throw Exception("no file " + name);
                      });
  auto *status = dynamic_cast<TTextPanel *>(form.FindComponent("status"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Left(), 568);
  EXPECT_EQ(status->Height(), 385);
  // The number is taken as a TColor unchanged, so its lowest byte, 2C, is the red.
  EXPECT_EQ(status->Color(), 0x40342Cu);
  EXPECT_EQ(status->FontColor(), clWhite);
}

} // namespace
