/*
 * Draws wrapped lines of text on a plain ground within the panel's rectangle. Setters store a
 * value and ask for a repaint only when it differs; Paint then lays the text out if needed and
 * draws it. Colours are applied at paint time, so changing them keeps the layout, while new lines
 * discard it.
 */
#include <driftfield/Platform/App/TextPanel.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/BitmapFont.h>
#include <driftfield/Platform/GL/PixelOverlay.h>

#include <GL/gl.h>

#include <algorithm>

namespace driftfield {

void TTextPanel::SetColor(TColor color) {
  if (color == color_)
    return;
  color_ = color;
  Invalidate();
}

void TTextPanel::SetFontColor(TColor color) {
  if (color == fontColor_)
    return;
  fontColor_ = color;
  Invalidate();
}

void TTextPanel::SetLines(const std::vector<std::string> &lines) {
  if (lines == lines_)
    return;
  lines_ = lines;
  laidOut_ = false;
  Invalidate();
}

// The font pixel is part of the key, since a change of scale alters every size below.
void TTextPanel::LayOut(const TFramebufferRect &rect, float pixel) {
  if (laidOut_ && rect.X == laidOutIn_.X && rect.Y == laidOutIn_.Y && rect.Width == laidOutIn_.Width &&
      rect.Height == laidOutIn_.Height && pixel == laidOutPixel_)
    return;
  laidOut_ = true;
  laidOutIn_ = rect;
  laidOutPixel_ = pixel;
  const int x = rect.X, y = rect.Y, w = rect.Width, h = rect.Height;
  const int padding = static_cast<int>(4 * pixel);
  const int lineHeight = static_cast<int>((GlyphRows + 2) * pixel);
  // Padding counts on both sides: with pixel 2 it is 8, so a width of 200 leaves 184 for text.
  const int columns = static_cast<int>(static_cast<float>(w - 2 * padding) / (GlyphColumns * pixel));
  text_.Clear();
  // GL's y runs upwards, so the first line starts at the top edge and top decreases.
  int top = y + h - padding;
  for (const std::string &line : lines_)
    ForEachWrappedLine(line, columns, [&](std::string_view part) {
      // This leaves only the lambda. As top then stays put, the later parts are dropped too.
      if (top - lineHeight < y)
        return;
      text_.AddLine(part, static_cast<float>(x + padding), static_cast<float>(top), pixel);
      top -= lineHeight;
    });
}

void TTextPanel::Paint() {
  TFramebufferRect rect;
  if (!FramebufferRect(rect))
    return;
  // A framebuffer larger than the window (a high-density screen) gets larger font pixels.
  const float pixel = std::max(1.0f, static_cast<float>(static_cast<int>(rect.ScaleY)));
  LayOut(rect, pixel);
  const TPixelOverlay overlay(rect.FramebufferWidth, rect.FramebufferHeight, rect.X, rect.Y, rect.Width,
                              rect.Height, ColorToGL(color_));
  const TColorVector ink = ColorToGL(fontColor_);
  glColor3f(ink.R, ink.G, ink.B);
  text_.Draw();
}

void PublishTextPanel() {
  const std::string c = "TTextPanel";
  PublishedClasses().Class(c, "TControl");
  RegisterComponentClass<TTextPanel>(c);
  PublishSetter(c, "Color", &TTextPanel::SetColor);
  PublishSetter(c, "Font.Color", &TTextPanel::SetFontColor);
}

} // namespace driftfield
