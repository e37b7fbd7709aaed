#pragma once

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/Math/Color.h>

#include <string>
#include <vector>

namespace driftfield {

/// A rectangle of a form that shows lines of text in the built-in bitmap font on a plain
/// background. Lines wider than the panel wrap at spaces; lines below its bottom are cut off.
class TTextPanel : public TControl {
public:
  explicit TTextPanel(TComponent *owner) : TControl(owner) {}
  std::string ClassName() const override { return "TTextPanel"; }

  /// The panel's ground: 0x00BBGGRR (see TColor; RGBToColor writes one from red, green, blue).
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor color);
  /// The text as it is shown, one entry a line; setting the same lines again paints nothing.
  const std::vector<std::string> &Lines() const { return lines_; }
  void SetLines(const std::vector<std::string> &lines);

  void Paint() override;

private:
  TColor color_ = clBtnFace;
  TColor fontColor_ = clWindowText;
  std::vector<std::string> lines_;
};

/// Enters TTextPanel in the component registry and publishes its properties (Color,
/// Font.Color) to the form description.
void PublishTextPanel();

} // namespace driftfield
