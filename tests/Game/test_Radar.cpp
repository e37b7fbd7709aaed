// The radar of the status panel, in the real game form under Xvfb.
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/Scene/DummyCube.h>

#include "AllocationCounter.h"
#include "Radar.h"
#include "ShownGameForm.h"
#include "StatusText.h"
#include "Unit1.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// Each test works on its own form, and SetUp stops at a null form or radar before the helpers
// below could use one.
class Radar : public ::testing::Test {
protected:
  void SetUp() override {
    form = ShownGameForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->radar, nullptr);
    ASSERT_EQ(form->dummyDisks->Count(), DiskCount);
  }

  // Puts disk 0 at offset from the ship (which starts at (0, 0, -3), nose along +Y, up +Z).
  void PlaceFirstDisk(float x, float y, float z) {
    // The offset is added to the ship's world position but stored as the disk's position under
    // dummyDisks, so it is a true offset only while dummyDisks itself stands unmoved.
    const TVector ship = form->dummyNave->AbsolutePosition();
    form->dummyDisks->Children(0)->Position().SetPoint(ship.X + x, ship.Y + y, ship.Z + z);
    // This refreshes the radar's blips and the panel's text, so a test can read Blips() straight
    // afterwards without a paint.
    form->ShowStatus();
  }

  // The window's pixels as 0xRRGGBB, top row first.
  std::vector<std::uint32_t> Picture() {
    form->PaintContents();
    int width, height;
    form->FramebufferSize(width, height);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
    // Rows must be packed without padding to match the buffer. With OpenGL's default alignment of
    // 4, a window 697 wide has rows of 2091 bytes padded to 2092, and the read would run past the
    // end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // OpenGL hands back the bottom row first, so the row is mirrored: at height 480, y = 0
        // reads row 479.
        const unsigned char *p = &rgb[static_cast<std::size_t>(((height - 1 - y) * width + x) * 3)];
        pixels[static_cast<std::size_t>(y * width + x)] =
            static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
      }
    return pixels;
  }

  // Where the nearest disk's mark is drawn, from the radar's centre (x to the right, y
  // downwards in window pixels): the centre of the pixels brighter in green than in red.
  bool NearestMark(double &dx, double &dy) {
    const std::vector<std::uint32_t> pixels = Picture();
    const TRadar &radar = *form->radar;
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = radar.Top(); y < radar.Top() + radar.Height(); ++y)
      for (int x = radar.Left(); x < radar.Left() + radar.Width(); ++x) {
        // The index steps by the form's width while Picture() lays rows out by the framebuffer's
        // width, so the two must be equal for this to land on the right pixel.
        const std::uint32_t p = pixels[static_cast<std::size_t>(y * form->Width() + x)];
        const int r = static_cast<int>(p >> 16), g = static_cast<int>(p >> 8 & 0xFF);
        // White and grey fail however bright they are, since green must beat red by more than 80:
        // 0x40C040 passes with 192 against 64 + 80.
        if (g > 140 && g > r + 80) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    // Without a mark there is nothing to average; dx and dy keep their old values and the division
    // by zero is avoided.
    if (n == 0)
      return false;
    dx = sx / n - (radar.Left() + radar.Width() / 2.0);
    dy = sy / n - (radar.Top() + radar.Height() / 2.0);
    return true;
  }

  std::unique_ptr<TForm1> form;
};

TEST_F(Radar, ADiskAheadIsAboveTheCentreAndOneToTheRightIsRightOfIt) {
  ASSERT_FALSE(HasFatalFailure());
  double dx = 0, dy = 0;

  PlaceFirstDisk(0, 40, 5);
  const TRadarBlip ahead = form->radar->Blips().at(0);
  EXPECT_TRUE(ahead.Nearest);
  EXPECT_TRUE(ahead.Above);
  EXPECT_NEAR(ahead.X, 0, 1e-6);
  EXPECT_NEAR(ahead.Y, 40 / RadarRange, 1e-6);
  // Blip Y grows ahead while window y grows downwards, so a disk ahead has a positive Y but a
  // negative dy.
  ASSERT_TRUE(NearestMark(dx, dy));
  EXPECT_LT(dy, -5);
  EXPECT_NEAR(dx, 0, 2);

  // With the nose along +Y and up along +Z, the ship's right is +X; the -5 puts the disk below the
  // ship, so Above turns false.
  PlaceFirstDisk(40, 0, -5);
  const TRadarBlip right = form->radar->Blips().at(0);
  EXPECT_FALSE(right.Above);
  EXPECT_NEAR(right.X, 40 / RadarRange, 1e-6);
  ASSERT_TRUE(NearestMark(dx, dy));
  EXPECT_GT(dx, 5);
  EXPECT_NEAR(dy, 0, 2);

  // Far away: on the rim, in its direction.
  PlaceFirstDisk(0, -10 * RadarRange, 0);
  // Unclamped, ten ranges behind would give -10; the blip is held at length 1.
  EXPECT_NEAR(form->radar->Blips().at(0).Y, -1, 1e-6);
}

TEST_F(Radar, ThePanelShowsTheNearestDisksDistance) {
  ASSERT_FALSE(HasFatalFailure());
  PlaceFirstDisk(3, 4, 12); // 13 units away
  EXPECT_NEAR(form->NearestDiskDistance(), 13, 1e-4);
  const std::vector<std::string> &lines = form->statusPanel->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(NearestDiskLabel) + "  13"), lines.end());
  int nearest = 0;
  for (const TRadarBlip &blip : form->radar->Blips())
    nearest += blip.Nearest;
  EXPECT_EQ(nearest, 1);
}

TEST_F(Radar, ItDrawsInsideThePanelOnlyAtAnySize) {
  ASSERT_FALSE(HasFatalFailure());
  const TRadar &radar = *form->radar;
  const TTextPanel &panel = *form->statusPanel;
  for (int size : {0, 1}) {
    if (size == 1) {
      form->SetWidth(1200);
      form->SetHeight(900);
    }
    EXPECT_GE(radar.Left(), panel.Left());
    EXPECT_LE(radar.Left() + radar.Width(), panel.Left() + panel.Width());
    EXPECT_GE(radar.Top(), panel.Top() + 180) << "below the panel's text";
    EXPECT_LE(radar.Top() + radar.Height(), panel.Top() + panel.Height());
  }
  // The viewer's rectangle used below holds for this size only, so the size is restored before the
  // pictures are taken.
  form->SetWidth(696);
  form->SetHeight(480);

  // Disks far off in every direction sit on the rim; nothing of them may spill over.
  form->radar->BeginSweep({0, 1, 0}, {0, 0, 1});
  // The same radar with no blips is the baseline, so a pixel that differs later is due to the
  // blips.
  const std::vector<std::uint32_t> empty = Picture();
  for (int i = 0; i < 16; ++i) {
    // 0.3927 is a sixteenth of a full turn in radians, so the 16 blips go once round the rim.
    const float a = static_cast<float>(i) * 0.3927f;
    form->radar->AddBlip({1000 * std::cos(a), 1000 * std::sin(a), 0}, i == 0);
  }
  const std::vector<std::uint32_t> full = Picture();
  int changedOutside = 0, changedInside = 0;
  for (int y = 0; y < form->Height(); ++y)
    for (int x = 0; x < form->Width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y * form->Width() + x);
      const bool inRadar = x >= radar.Left() && x < radar.Left() + radar.Width() && y >= radar.Top() &&
                           y < radar.Top() + radar.Height();
      const bool inViewer = x >= 16 && x < 16 + 545 && y >= 8 && y < 8 + 385;
      if (inRadar)
        changedInside += empty[i] != full[i];
      else if (!inViewer)
        changedOutside += empty[i] != full[i];
    }
  // That asks for more than four changed pixels per blip on average.
  EXPECT_GT(changedInside, 16 * 4);
  EXPECT_EQ(changedOutside, 0);
}

TEST_F(Radar, AFrameOfTheRadarAllocatesNothing) {
  ASSERT_FALSE(HasFatalFailure());
  // One sweep is a whole radar frame without the rest of the form. The context is made current
  // first because Paint draws with OpenGL.
  auto sweep = [this] {
    form->radar->BeginSweep({0, 1, 0}, {0, 0, 1});
    for (int i = 0; i < DiskCount; ++i)
      form->radar->AddBlip({static_cast<float>(10 * i), 20, static_cast<float>(i % 3 - 1)}, i == 4);
    form->MakeCurrent();
    form->radar->Paint();
  };
  // The GL driver compiles its own pipelines over the first frames of a new kind of drawing.
  for (int frame = 0; frame < 10; ++frame)
    sweep();
  // Counting starts after the warm-up, and a single allocation per frame would show as 100.
  const std::uint64_t before = AllocationCount();
  for (int frame = 0; frame < 100; ++frame)
    sweep();
  EXPECT_EQ(AllocationCount() - before, 0u);
}

} // namespace
