// Screenshots of a form and of one of its controls, written to PNG files and read back; and the
// colour layout a user writes them in.
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/Images/Picture.h>

#include "BlackFormTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Draws a form holding one coloured panel, saves the form and the panel to PNG files in a
// temporary folder, and reads them back to compare single pixels with the colours that were set.
// The fixture makes the folder and the panel before each test and removes the folder afterwards. A
// test shows and paints the form before it saves a picture, because a form that has no window yet
// is refused.
constexpr int ShotFormWidth = 160, ShotFormHeight = 120;
constexpr int ShotPanelLeft = 30, ShotPanelTop = 10, ShotPanelWidth = 50, ShotPanelHeight = 40;

class Screenshot : public BlackFormTest {
protected:
  Screenshot() : BlackFormTest(ShotFormWidth, ShotFormHeight) {}
  void SetUp() override {
    BlackFormTest::SetUp();
    // A fatal failure in the base class only returns from its own function, so it has to be asked
    // for here before form is used.
    if (HasFatalFailure())
      return;
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("screenshot-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A sand colour, written as red, green and blue; the panel's as a web-style number.
    form->SetColor(RGBToColor(0xE0, 0xC8, 0xA0));
    panel = new TTextPanel(form.get());
    panel->SetBounds(ShotPanelLeft, ShotPanelTop, ShotPanelWidth, ShotPanelHeight);
    panel->SetColor(RGBHexToColor(0x204080));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Packs one pixel as 0xRRGGBB and drops the fourth byte. Pixels are four bytes each, row after
  // row: in a picture 160 wide, (31, 11) starts at byte (11 * 160 + 31) * 4 = 7164. The position
  // must lie inside the picture.
  static std::uint32_t RGBAt(const TPicture &picture, int x, int y) {
    const std::uint8_t *p = picture.Pixels() + (static_cast<std::size_t>(y) * picture.Width() + x) * 4;
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }

  fs::path dir;
  TTextPanel *panel = nullptr;
};

TEST_F(Screenshot, TheFormAndAControlAreWrittenTopRowFirstInTheColoursTheyWereGiven) {
  form->Show();
  form->PaintContents();
  const std::string whole = (dir / "form.png").string(), part = (dir / "panel.png").string();
  SaveScreenshot(*form, whole);
  SaveScreenshot(*panel, part);

  TPicture picture;
  picture.LoadFromFile(whole);
  // The window's size in pixels is asked for and not assumed to be the size the form was given.
  int width, height;
  form->FramebufferSize(width, height);
  ASSERT_EQ(picture.Width(), width);
  ASSERT_EQ(picture.Height(), height);
  EXPECT_EQ(RGBAt(picture, 0, 0), 0xE0C8A0u);
  EXPECT_EQ(RGBAt(picture, width - 1, height - 1), 0xE0C8A0u);
  // The panel near the top: the picture's first rows are the window's top.
  EXPECT_EQ(RGBAt(picture, ShotPanelLeft + 1, ShotPanelTop + 1), 0x204080u);
  // The mirror image of the row tested above: at a height of 120 it is row 108, far below the
  // panel's rows 10 to 49. A picture written upside down would show the panel here.
  EXPECT_EQ(RGBAt(picture, ShotPanelLeft + 1, height - ShotPanelTop - 2), 0xE0C8A0u);

  TPicture panelPicture;
  panelPicture.LoadFromFile(part);
  ASSERT_EQ(panelPicture.Width(), ShotPanelWidth);
  ASSERT_EQ(panelPicture.Height(), ShotPanelHeight);
  EXPECT_EQ(RGBAt(panelPicture, 0, 0), 0x204080u);
  EXPECT_EQ(RGBAt(panelPicture, ShotPanelWidth - 1, ShotPanelHeight - 1), 0x204080u);
}

TEST_F(Screenshot, ATColorWrittenAsANumberIsBlueGreenRed) {
  // 0xE0C8A0 read as 0x00BBGGRR: red A0, green C8, blue E0, a light blue.
  form->SetColor(TColor(0xE0C8A0));
  form->Show();
  form->PaintContents();
  const std::string file = (dir / "blue.png").string();
  SaveScreenshot(*form, file);
  TPicture picture;
  picture.LoadFromFile(file);
  EXPECT_EQ(RGBAt(picture, 0, 0), 0xA0C8E0u);
  // Both helpers put red in the lowest byte, which is checked while compiling.
  static_assert(RGBToColor(0xA0, 0xC8, 0xE0) == 0xE0C8A0 && RGBHexToColor(0xA0C8E0) == 0xE0C8A0);
}

TEST_F(Screenshot, FailuresSayWhatIsMissingAndNameTheFile) {
  try {
    // The folder exists and the form was never shown, so the missing window is what stops this
    // call.
    SaveScreenshot(*form, (dir / "early.png").string());
    ADD_FAILURE() << "a form without a window was pictured";
  } catch (const EInvalidOperation &e) {
    EXPECT_NE(e.Message().find("early.png: the form has no window yet"), std::string::npos) << e.Message();
  }
  form->Show();
  form->PaintContents();
  const std::string nowhere = (dir / "no-such-folder" / "shot.png").string();
  try {
    SaveScreenshot(*form, nowhere);
    ADD_FAILURE() << "written into a missing folder";
  } catch (const EFCreateError &e) {
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(e.Message().rfind("Cannot create file " + nowhere + ". ", 0), 0u) << e.Message();
  }
}

} // namespace
