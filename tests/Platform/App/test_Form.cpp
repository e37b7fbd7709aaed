// How a form's controls follow its size: anchors, from code and from a form description.
#include <driftfield/Platform/App/AppClasses.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/Forms/FormDescription.h>

#include <gtest/gtest.h>

#include <array>

using namespace driftfield;

namespace {

using TBounds = std::array<int, 4>; // left, top, width, height

TBounds BoundsOf(const TControl &c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

// The distances to keep are 200 - 20 - 100 = 80 on the right and 100 - 10 - 50 = 40 at the bottom.
// At a width of 300, the right anchor without the left moves the control to 300 - 80 - 100 = 120,
// while both together stretch it to 300 - 20 - 80 = 200.
TEST(FormLayout, ControlsKeepTheirDistancesToTheAnchoredEdges) {
  struct Case {
    const char *what;
    TAnchors anchors;
    TBounds at300x200;
  };
  // Each control starts at (20, 10), 100 x 50, on a form of 200 x 100; the form then grows by
  // 100 x 100.
  const Case cases[] = {
      {"left and top stay put", akLeft | akTop, {20, 10, 100, 50}},
      {"right moves with the edge", akTop | akRight, {120, 10, 100, 50}},
      {"left and right stretch", akLeft | akTop | akRight, {20, 10, 200, 50}},
      {"bottom moves with the edge", akLeft | akBottom, {20, 110, 100, 50}},
      {"all four stretch both ways", akLeft | akTop | akRight | akBottom, {20, 10, 200, 150}},
      {"right and bottom alone move", akRight | akBottom, {120, 110, 100, 50}},
  };
  for (const Case &c : cases) {
    TForm form(nullptr);
    // The form has its size before the panel is placed, so that the distances are those of a 200 x
    // 100 form.
    form.SetWidth(200);
    form.SetHeight(100);
    auto *panel = new TTextPanel(&form);
    panel->SetBounds(20, 10, 100, 50);
    panel->SetAnchors(c.anchors);

    form.SetWidth(300);
    form.SetHeight(200);
    EXPECT_EQ(BoundsOf(*panel), c.at300x200) << c.what;

    // Squeezed to nothing and back: the layout is the one it started with.
    form.SetWidth(5);
    form.SetHeight(5);
    // With all four anchors the plain sums would be 5 - 20 - 80 = -95 wide and 5 - 10 - 40 = -45
    // high. Sizes stop at 0 or above, yet the distances must not be taken anew from the squeezed
    // bounds, or the way back to 200 x 100 would not restore the panel.
    EXPECT_GE(panel->Width(), 0) << c.what;
    EXPECT_GE(panel->Height(), 0) << c.what;
    form.SetWidth(200);
    form.SetHeight(100);
    EXPECT_EQ(BoundsOf(*panel), (TBounds{20, 10, 100, 50})) << c.what;
  }
}

TEST(FormLayout, TheWindowSystemsSizesMoveTheControlsAndASizeOfNothingKeepsThem) {
  TForm form(nullptr);
  form.SetWidth(200);
  form.SetHeight(100);
  auto *panel = new TTextPanel(&form);
  panel->SetBounds(20, 10, 100, 50);
  panel->SetAnchors(akLeft | akTop | akRight | akBottom);

  form.WindowResized(400, 300);
  EXPECT_EQ(form.Width(), 400);
  // 400 - 20 - 80 = 300 wide and 300 - 10 - 40 = 250 high.
  EXPECT_EQ(BoundsOf(*panel), (TBounds{20, 10, 300, 250}));
  EXPECT_TRUE(form.Invalidated());

  // A minimised window reports nothing to draw into: the layout waits for it to come back.
  form.WindowResized(0, 0);
  EXPECT_EQ(form.Width(), 400);
  EXPECT_EQ(BoundsOf(*panel), (TBounds{20, 10, 300, 250}));
}

TEST(FormLayout, AnchorsAreReadFromTheDescription) {
  RegisterAppClasses();
  TForm form(nullptr);
  ReadFormDescription(form,
                      "Form1 : TForm {\n"
                      "  Width = 696 Height = 480\n"
                      "  status : TTextPanel { Left = 568 Top = 8 Width = 120 Height = 385\n"
                      "                        Anchors = [akTop, akRight, akBottom] }\n"
                      "}\n",
                      "anchors.form", [](const std::string &name) -> std::vector<std::uint8_t> {
                        // This description names no file, so a request for one fails the test.
                        throw Exception("no file " + name);
                      });
  auto *status = dynamic_cast<TTextPanel *>(form.FindComponent("status"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Anchors(), akTop | akRight | akBottom);
  form.SetWidth(1200);
  form.SetHeight(900);
  // The description leaves 696 - 568 - 120 = 8 on the right and 480 - 8 - 385 = 87 at the bottom.
  // So left becomes 1200 - 8 - 120 = 1072 and height 900 - 8 - 87 = 805.
  EXPECT_EQ(BoundsOf(*status), (TBounds{1072, 8, 120, 805}));

  // This loader does not throw, so the exception can only come from reading the unknown anchor.
  TForm other(nullptr);
  EXPECT_THROW(ReadFormDescription(other, "F : TForm { p : TTextPanel { Anchors = [akMiddle] } }\n",
                                   "bad.form",
                                   [](const std::string &) -> std::vector<std::uint8_t> { return {}; }),
               Exception);
}

} // namespace
