/*
 * Replaces three system colours with fixed values, then splits the low three bytes into floats
 * with alpha 1.
 */
#include <driftfield/Platform/Math/Color.h>

namespace driftfield {

TColorVector ColorToGL(TColor color) {
  switch (color) {
  case clWindowText:
    color = clBlack;
    break;
  case clBtnFace:
    color = 0xF0F0F0;
    break;
  case clWindow:
    color = clWhite;
    break;
  default:
    // A top byte still set here matched no case above, so gray stands in.
    if (color & 0xFF000000u)
      color = clGray;
  }
  return {static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
          static_cast<float>((color >> 16) & 0xFF) / 255.0f, 1};
}

} // namespace driftfield
