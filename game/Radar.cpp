#include "Radar.h"

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/PixelOverlay.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

using namespace driftfield;

namespace {

constexpr int RimSegments = 48;
constexpr float Pi = 3.14159265f;

void Ink(float r, float g, float b) { glColor3f(r, g, b); }

void DrawRim(float cx, float cy, float radius) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < RimSegments; ++i) {
    const float a = 2 * Pi * static_cast<float>(i) / RimSegments;
    glVertex2f(cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  glEnd();
}

} // namespace

void TRadar::SetColor(TColor color) {
  if (color == color_)
    return;
  color_ = color;
  Invalidate();
}

void TRadar::BeginSweep(const TAffineVector &direction, const TAffineVector &up) {
  ahead_ = direction;
  up_ = up;
  right_ = VectorCrossProduct(direction, up);
  blips_.clear();
  Invalidate();
}

void TRadar::AddBlip(const TAffineVector &offset, bool nearest) {
  TRadarBlip blip;
  blip.X = VectorDotProduct(offset, right_) / RadarRange;
  blip.Y = VectorDotProduct(offset, ahead_) / RadarRange;
  blip.Above = VectorDotProduct(offset, up_) > 0;
  blip.Nearest = nearest;
  // Out of range: on the rim, in its direction.
  const float reach = std::hypot(blip.X, blip.Y);
  if (reach > 1) {
    blip.X /= reach;
    blip.Y /= reach;
  }
  blips_.push_back(blip);
}

void TRadar::Paint() {
  TFramebufferRect rect;
  if (!FramebufferRect(rect))
    return;
  const TPixelOverlay overlay(rect.FramebufferWidth, rect.FramebufferHeight, rect.X, rect.Y, rect.Width,
                              rect.Height, ColorToGL(color_));
  glPushAttrib(GL_POINT_BIT | GL_LINE_BIT);
  const float pixel = std::max(1.0f, static_cast<float>(static_cast<int>(rect.ScaleY)));
  const float cx = static_cast<float>(rect.X) + static_cast<float>(rect.Width) / 2;
  const float cy = static_cast<float>(rect.Y) + static_cast<float>(rect.Height) / 2;
  // The dots are drawn inside the rim, not over it.
  const float radius = static_cast<float>(std::min(rect.Width, rect.Height)) / 2 - 2 * pixel;
  const float inner = radius - 3 * pixel;

  glLineWidth(pixel);
  Ink(0.33f, 0.45f, 0.42f);
  DrawRim(cx, cy, radius);
  DrawRim(cx, cy, radius / 2);
  glBegin(GL_LINES);
  glVertex2f(cx - radius, cy);
  glVertex2f(cx + radius, cy);
  glVertex2f(cx, cy - radius);
  glVertex2f(cx, cy + radius);
  glEnd();

  // The ship, nose up.
  Ink(0.94f, 0.94f, 0.94f);
  glBegin(GL_TRIANGLES);
  glVertex2f(cx, cy + 4 * pixel);
  glVertex2f(cx - 3 * pixel, cy - 3 * pixel);
  glVertex2f(cx + 3 * pixel, cy - 3 * pixel);
  glEnd();

  glPointSize(3 * pixel);
  glBegin(GL_POINTS);
  for (const TRadarBlip &blip : blips_) {
    if (blip.Nearest)
      continue;
    if (blip.Above)
      Ink(1.0f, 0.85f, 0.25f);
    else
      Ink(0.55f, 0.45f, 0.15f);
    glVertex2f(cx + blip.X * inner, cy + blip.Y * inner);
  }
  glEnd();
  // The nearest disk last, so that no other covers it: its own colour and a ring.
  for (const TRadarBlip &blip : blips_) {
    if (!blip.Nearest)
      continue;
    const float x = cx + blip.X * inner, y = cy + blip.Y * inner;
    if (blip.Above)
      Ink(0.3f, 1.0f, 0.45f);
    else
      Ink(0.15f, 0.6f, 0.25f);
    glBegin(GL_POINTS);
    glVertex2f(x, y);
    glEnd();
    DrawRim(x, y, 4 * pixel);
  }
  glPopAttrib();
}

void PublishRadar() {
  const std::string c = "TRadar";
  PublishedClasses().Class(c, "TControl");
  RegisterComponentClass<TRadar>(c);
  PublishSetter(c, "Color", &TRadar::SetColor);
}
