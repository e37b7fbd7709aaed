/*
 * Paints a flat panel of wrapped text with fixed-function GL, and registers the control with its
 * two colour properties. Each setter ignores an equal value and otherwise calls Invalidate. Paint
 * converts the control's rectangle to framebuffer pixels, clears that area, writes the text
 * downwards while it fits, and then restores the attributes it pushed and both matrices.
 */
#include "GLTextPanel.h"

#include "GLBitmapFont.h"
#include "PublishedProperties.h"

#include <GL/gl.h>

#include <algorithm>

void TGLTextPanel::SetColor(TColor color) {
  if (color == color_)
    return;
  color_ = color;
  Invalidate();
}

void TGLTextPanel::SetFontColor(TColor color) {
  if (color == fontColor_)
    return;
  fontColor_ = color;
  Invalidate();
}

void TGLTextPanel::SetLines(const std::vector<std::string> &lines) {
  if (lines == lines_)
    return;
  lines_ = lines;
  Invalidate();
}

void TGLTextPanel::Paint() {
  TForm *form = Form();
  if (!form || !form->Showing())
    return;
  // The control's rectangle in the framebuffer, whose origin is at the bottom left; a
  // framebuffer larger than the window (a high-density screen) gets larger font pixels.
  int fbWidth, fbHeight;
  form->FramebufferSize(fbWidth, fbHeight);
  const double sx = static_cast<double>(fbWidth) / form->Width(),
               sy = static_cast<double>(fbHeight) / form->Height();
  const int x = static_cast<int>(Left() * sx), w = static_cast<int>(Width() * sx);
  // Top counts downwards but GL's y counts upwards: with fbHeight 600, Top 10, Height 100 and sy
  // 1, y is 600 - 10 - 100 = 490.
  const int h = static_cast<int>(Height() * sy), y = fbHeight - static_cast<int>(Top() * sy) - h;
  if (w <= 0 || h <= 0)
    return;
  // Only the whole part of sy counts: 2.5 gives 2, while 0.5 is raised to 1.
  const float pixel = std::max(1.0f, static_cast<float>(static_cast<int>(sy)));
  const int padding = static_cast<int>(4 * pixel);
  const int lineHeight = static_cast<int>((GlyphRows + 2) * pixel);
  const int columns = static_cast<int>(static_cast<float>(w - 2 * padding) / (GlyphColumns * pixel));

  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, fbWidth, fbHeight);
  glEnable(GL_SCISSOR_TEST);
  // glClear ignores the viewport but obeys the scissor box; without it the whole framebuffer would
  // be wiped.
  glScissor(x, y, w, h);
  const TGLColor background = ColorToGL(color_);
  glClearColor(background.R, background.G, background.B, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, fbWidth, 0, fbHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const TGLColor ink = ColorToGL(fontColor_);
  glColor3f(ink.R, ink.G, ink.B);
  int top = y + h - padding;
  for (const std::string &line : lines_)
    for (const std::string &part : WrapText(line, columns)) {
      // This leaves the inner loop only, but top stays put, so each later line also stops at its
      // first part.
      if (top - lineHeight < y)
        break;
      DrawBitmapText(part, static_cast<float>(x + padding), static_cast<float>(top), pixel);
      top -= lineHeight;
    }
  // The matrix mode is not among the pushed attributes, so each stack is selected before its pop,
  // and modelview mode is left selected on return.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void RegisterTextPanelClasses() {
  const std::string c = "TGLTextPanel";
  PublishedClasses().Class(c, "TControl");
  RegisterComponentClass<TGLTextPanel>(c);
  PublishProperty<TGLTextPanel>(c, "Color",
                                [](TGLTextPanel &o, const TFormValue &v) { o.SetColor(v.AsTColor()); });
  PublishProperty<TGLTextPanel>(c, "Font.Color",
                                [](TGLTextPanel &o, const TFormValue &v) { o.SetFontColor(v.AsTColor()); });
}
