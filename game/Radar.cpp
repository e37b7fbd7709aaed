/*
 * Turns world offsets into dots on a round display. BeginSweep stores the ship's axes and empties
 * the list, AddBlip projects each offset onto those axes, and Paint builds vertex arrays from the
 * stored blips and draws them. BeginSweep has to come first in a frame, because blips keep the
 * coordinates worked out when they were added.
 */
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
  // The order of the operands matters: ahead (0, 1, 0) and up (0, 0, 1) give right (1, 0, 0),
  // while swapping them would mirror the display.
  right_ = VectorCrossProduct(direction, up);
  blips_.clear();
  Invalidate();
}

// Height does not move the dot: a disk straight above the ship lands in the centre. One exactly in
// the ship's plane counts as below.
void TRadar::AddBlip(const TAffineVector &offset, bool nearest) {
  TRadarBlip blip;
  blip.X = VectorDotProduct(offset, right_) / RadarRange;
  blip.Y = VectorDotProduct(offset, ahead_) / RadarRange;
  blip.Above = VectorDotProduct(offset, up_) > 0;
  blip.Nearest = nearest;
  // Out of range: on the rim, in its direction.
  const float reach = std::hypot(blip.X, blip.Y);
  // An offset of 300 right and 400 ahead gives (1.2, 1.6) with reach 2, and ends at (0.6, 0.8). A
  // zero offset skips the division.
  if (reach > 1) {
    blip.X /= reach;
    blip.Y /= reach;
  }
  blips_.push_back(blip);
}

void TRadar::Add(float x, float y, float r, float g, float b) {
  // Two position floats and three colour floats per vertex: both arrays must grow together, since
  // one index addresses both when drawing.
  positions_.insert(positions_.end(), {x, y});
  colours_.insert(colours_.end(), {r, g, b});
}

void TRadar::AddRim(float cx, float cy, float radius, float r, float g, float b) {
  const int first = static_cast<int>(positions_.size() / 2);
  for (int i = 0; i < RimSegments; ++i) {
    const float a = 2 * Pi * static_cast<float>(i) / RimSegments;
    Add(cx + radius * std::cos(a), cy + radius * std::sin(a), r, g, b);
  }
  Stroke(GL_LINE_LOOP, first);
}

// The vertices added since first make one primitive.
void TRadar::Stroke(unsigned mode, int first) {
  strokes_.push_back({mode, first, static_cast<int>(positions_.size() / 2) - first});
}

void TRadar::Paint() {
  TFramebufferRect rect;
  if (!FramebufferRect(rect))
    return;
  const TPixelOverlay overlay(rect.FramebufferWidth, rect.FramebufferHeight, rect.X, rect.Y, rect.Width,
                              rect.Height, ColorToGL(color_));
  // The scale is cut to a whole number and is at least 1, so 1.5 gives 1 and 0.5 also gives 1.
  const float pixel = std::max(1.0f, static_cast<float>(static_cast<int>(rect.ScaleY)));
  const float cx = static_cast<float>(rect.X) + static_cast<float>(rect.Width) / 2;
  const float cy = static_cast<float>(rect.Y) + static_cast<float>(rect.Height) / 2;
  // The dots are drawn inside the rim, not over it.
  const float radius = static_cast<float>(std::min(rect.Width, rect.Height)) / 2 - 2 * pixel;
  // A 100 by 100 rectangle with pixel 1 gives radius 48 and inner 45. The ring of 4 around a
  // nearest blip on the rim then reaches 49, still inside the rectangle.
  const float inner = radius - 3 * pixel;

  positions_.clear();
  colours_.clear();
  strokes_.clear();
  const float grid[3] = {0.33f, 0.45f, 0.42f};
  AddRim(cx, cy, radius, grid[0], grid[1], grid[2]);
  AddRim(cx, cy, radius / 2, grid[0], grid[1], grid[2]);
  int first = static_cast<int>(positions_.size() / 2);
  Add(cx - radius, cy, grid[0], grid[1], grid[2]);
  Add(cx + radius, cy, grid[0], grid[1], grid[2]);
  Add(cx, cy - radius, grid[0], grid[1], grid[2]);
  Add(cx, cy + radius, grid[0], grid[1], grid[2]);
  Stroke(GL_LINES, first);

  // The ship, nose up.
  first = static_cast<int>(positions_.size() / 2);
  Add(cx, cy + 4 * pixel, 0.94f, 0.94f, 0.94f);
  Add(cx - 3 * pixel, cy - 3 * pixel, 0.94f, 0.94f, 0.94f);
  Add(cx + 3 * pixel, cy - 3 * pixel, 0.94f, 0.94f, 0.94f);
  Stroke(GL_TRIANGLES, first);

  first = static_cast<int>(positions_.size() / 2);
  for (const TRadarBlip &blip : blips_) {
    if (blip.Nearest)
      continue;
    if (blip.Above)
      Add(cx + blip.X * inner, cy + blip.Y * inner, 1.0f, 0.85f, 0.25f);
    else
      Add(cx + blip.X * inner, cy + blip.Y * inner, 0.55f, 0.45f, 0.15f);
  }
  Stroke(GL_POINTS, first);
  // The nearest disk last, so that no other covers it: its own colour and a ring.
  for (const TRadarBlip &blip : blips_) {
    if (!blip.Nearest)
      continue;
    const float x = cx + blip.X * inner, y = cy + blip.Y * inner;
    const float r = blip.Above ? 0.3f : 0.15f, g = blip.Above ? 1.0f : 0.6f, b = blip.Above ? 0.45f : 0.25f;
    first = static_cast<int>(positions_.size() / 2);
    Add(x, y, r, g, b);
    Stroke(GL_POINTS, first);
    AddRim(x, y, 4 * pixel, r, g, b);
  }

  glPushAttrib(GL_POINT_BIT | GL_LINE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glLineWidth(pixel);
  glPointSize(3 * pixel);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Left enabled, these arrays would be read for each vertex too, from pointers that have nothing
  // to do with this picture.
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The pointers are taken after the last Add, because growing a vector can move its storage.
  glVertexPointer(2, GL_FLOAT, 0, positions_.data());
  glColorPointer(3, GL_FLOAT, 0, colours_.data());
  // The stroke of ordinary dots is empty when there are no blips besides the nearest.
  for (const TStroke &stroke : strokes_)
    if (stroke.Count > 0)
      glDrawArrays(stroke.Mode, stroke.First, stroke.Count);
  glPopClientAttrib();
  glPopAttrib();
}

void PublishRadar() {
  const std::string c = "TRadar";
  PublishedClasses().Class(c, "TControl");
  RegisterComponentClass<TRadar>(c);
  PublishSetter(c, "Color", &TRadar::SetColor);
}
