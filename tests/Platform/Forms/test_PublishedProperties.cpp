/*
 * Checks that a text form description sets the properties published for a component class. The
 * fixture registers TGadget and publishes its setters, a plain field, a part and a set before each
 * test. Read then applies a description to a gadget, and the tests compare the gadget's fields, or
 * the text of the EFormError that a bad value raises. Publishing has to come before reading,
 * because a description reaches a property by its published name.
 */
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace driftfield;

namespace {

enum class TShade : std::uint8_t { shLight, shDark };
// Unscoped, so that flOne | flFour is a plain integer that compares with Flags. Each value is a
// single bit, which lets a set be stored as their union.
enum TFlag : std::uint8_t { flOne = 1, flTwo = 2, flFour = 4 };

// A part of the gadget that is reached through it.
struct TPart {
  void SetLabel(const std::string &label) { Label = label; }
  std::string Label;
};

// A component with one setter of every kind the typed helpers read.
class TGadget : public TComponent {
public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TGadget"; }

  void SetOn(bool v) { On = v; }
  void SetCount(int v) { Count = v; }
  void SetSize(float v) { Size = v; }
  void SetRatio(double v) { Ratio = v; }
  void SetTitle(const std::string &v) { Title = v; }
  void SetColor(TColor v) { Color = v; }
  void SetTint(const TColorVector &v) { Tint = v; }
  void SetOffset(const TAffineVector &v) { Offset = v; }
  void SetData(const std::vector<std::uint8_t> &v) { Data = v; }
  void SetShade(TShade v) { Shade = v; }
  void SetBuddy(TGadget *v) { Buddy = v; }

  bool On = false;
  int Count = 0;
  float Size = 0;
  double Ratio = 0;
  std::string Title;
  TColor Color = 0;
  TColorVector Tint{};
  TAffineVector Offset{};
  std::vector<std::uint8_t> Data;
  TShade Shade = TShade::shLight;
  TGadget *Buddy = nullptr;
  std::uint8_t Flags = 0;
  int Level = 0;
  TPart Part;
};

class PublishedProperties : public ::testing::Test {
protected:
  // Runs before each test, so tests that share a process register and publish the same names
  // again.
  void SetUp() override {
    const std::string c = "TGadget";
    RegisterComponentClass<TGadget>(c);
    // Builds a nested object such as "first : TGadget". The enclosing component is passed on as
    // the parent, and the test later finds the child by name through root.FindComponent.
    PublishedClasses().Class(c).CreateChild = [](TComponent &parent, const std::string &className,
                                                 const std::string &) {
      return ComponentClasses().Create(className, &parent);
    };
    // The kind of value to read follows from the setter's parameter: true or false for On, a whole
    // number for Count, a string for Title.
    PublishSetter(c, "On", &TGadget::SetOn);
    PublishSetter(c, "Count", &TGadget::SetCount);
    PublishSetter(c, "Size", &TGadget::SetSize);
    PublishSetter(c, "Ratio", &TGadget::SetRatio);
    PublishSetter(c, "Title", &TGadget::SetTitle);
    PublishSetter(c, "Color", &TGadget::SetColor);
    PublishSetter(c, "Tint", &TGadget::SetTint);
    PublishSetter(c, "Offset", &TGadget::SetOffset);
    PublishSetter(c, "Data", &TGadget::SetData);
    PublishEnum(c, "Shade", &TGadget::SetShade, {{"shLight", TShade::shLight}, {"shDark", TShade::shDark}});
    // The text gives the name of another object, which may stand further down: first refers to
    // second before second is declared.
    PublishReference(c, "Buddy", &TGadget::SetBuddy);
    PublishMember(c, "Level", &TGadget::Level);
    // TGadget is spelled out because the setter belongs to TPart. The lambda leads from the gadget
    // to the part whose setter is to be called.
    PublishSetter<TGadget>(c, "Part.Label", &TPart::SetLabel, [](TGadget &g) -> TPart & { return g.Part; });
    // Receives the form value itself and turns names into bits: [flOne, flFour] becomes 1 | 4 = 5.
    PublishProperty<TGadget>(c, "FlagSet", [](TGadget &g, const TFormValue &v) {
      g.Flags = v.AsSet<std::uint8_t, TFlag>({{"flOne", flOne}, {"flTwo", flTwo}, {"flFour", flFour}});
    });
  }

  // The description is passed in as text; "gadget.form" is the name that error messages give for
  // it.
  static void Read(TGadget &root, const std::string &text) {
    ReadFormDescription(root, text, "gadget.form", nullptr);
  }
};

TEST_F(PublishedProperties, EachSetterReadsTheValueItsParameterTypeTells) {
  TGadget root(nullptr);
  Read(root, R"(Root : TGadget {
  On = true
  Count = -7
  Size = 0.5
  Ratio = 1e-3
  Title = "gadget"
  Color = clBtnFace
  Tint = (1, 0.5, 0)
  Offset = (1, 2, 3)
  Data = bytes { 01 FF }
  Shade = shDark
  Part.Label = "left"
  FlagSet = [flOne, flFour]
  first : TGadget { Buddy = second }
  second : TGadget { }
})");
  EXPECT_TRUE(root.On);
  EXPECT_EQ(root.Count, -7);
  EXPECT_FLOAT_EQ(root.Size, 0.5f);
  EXPECT_DOUBLE_EQ(root.Ratio, 1e-3);
  EXPECT_EQ(root.Title, "gadget");
  EXPECT_EQ(root.Color, clBtnFace);
  // The text gives three numbers; the fourth component comes out as 1.
  EXPECT_EQ(root.Tint, (TColorVector{1, 0.5f, 0, 1}));
  EXPECT_EQ(root.Offset, (TAffineVector{1, 2, 3}));
  EXPECT_EQ(root.Data, (std::vector<std::uint8_t>{0x01, 0xFF}));
  EXPECT_EQ(root.Shade, TShade::shDark);
  EXPECT_EQ(root.Part.Label, "left");
  EXPECT_EQ(root.Flags, flOne | flFour);
  auto *first = dynamic_cast<TGadget *>(root.FindComponent("first"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Buddy, root.FindComponent("second"));
  // Without this check an unset Buddy and a missing second would be two equal nulls, and the
  // comparison above would pass.
  EXPECT_NE(first->Buddy, nullptr);
}

TEST_F(PublishedProperties, AnEmptySetHasNoMemberAndAFieldTakesItsType) {
  TGadget root(nullptr);
  // Starts from a non-zero value, so the empty set has to write 0 and cannot pass by leaving the
  // field alone.
  root.Flags = flTwo;
  Read(root, "Root : TGadget { FlagSet = [] }");
  EXPECT_EQ(root.Flags, 0);
  Read(root, "Root : TGadget { Level = 6 }");
  EXPECT_EQ(root.Level, 6);
}

TEST_F(PublishedProperties, AValueOfTheWrongKindNamesTheProperty) {
  const std::pair<const char *, const char *> cases[] = {
      {"On = 1", "On: expected true or false, found a number"},
      {"Count = 1.5", "Count: expected a whole number"},
      {"Title = gadget", "Title: expected a string, found the name gadget"},
      {"Offset = (1, 2)", "Offset: expected a tuple of 3 or 4 numbers"},
      {"Tint = (2, 0, 0)", "Tint: colour components lie from 0 to 1"},
      {"Shade = shGrey", "Shade: unknown value shGrey"},
      {"FlagSet = flOne", "FlagSet: expected a set [a, b, ...], found the name flOne"},
      {"FlagSet = [flOne, flEight]", "FlagSet: unknown value flEight"},
      {"Level = true", "Level: expected a whole number, found the name true"},
      {"Part.Label = 3", "Part.Label: expected a string"},
  };
  for (const auto &[setting, message] : cases) {
    TGadget root(nullptr);
    try {
      Read(root, std::string("Root : TGadget { ") + setting + " }");
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << setting << " was read";
    } catch (const EFormError &e) {
      // The description is a single line, hence position 1. Searching for a part of the text lets
      // the message go on after the expected words.
      EXPECT_NE(std::string(e.what()).find(std::string("gadget.form:1: ") + message), std::string::npos)
          << e.what();
    }
  }
}

} // namespace
