#pragma once

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/GL/BitmapFont.h>
#include <driftfield/Platform/Math/Color.h>

#include <string>
#include <vector>

namespace driftfield {

/// A rectangle of a form that shows lines of text in the built-in bitmap font on a plain
/// background. Lines wider than the panel wrap at spaces; lines below its bottom are cut off.
/// The text is laid out again only when the lines or the panel's place change; a paint draws
/// the laid-out text with one call.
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
  void WindowClosing() override { text_.ReleaseGLResources(); }

private:
  /// Lays the lines out in the rectangle when they or the rectangle changed.
  void LayOut(const TFramebufferRect &rect, float pixel);

  TColor color_ = clBtnFace;
  TColor fontColor_ = clWindowText;
  std::vector<std::string> lines_;
  TBitmapText text_;
  /// Where the text was laid out, when text_ holds the lines as they are.
  bool laidOut_ = false;
  TFramebufferRect laidOutIn_;
  float laidOutPixel_ = 0;
};

/// Enters TTextPanel in the component registry and publishes its properties (Color,
/// Font.Color) to the form description.
void PublishTextPanel();

} // namespace driftfield
