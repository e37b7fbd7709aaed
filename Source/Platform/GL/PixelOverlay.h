#pragma once

#include <driftfield/Platform/Math/Color.h>

namespace driftfield {

/// Drawing of the platform's own panels and messages over a rectangle of the framebuffer, in
/// framebuffer pixels: for its lifetime the rectangle is cleared to background and clips what
/// is drawn, lighting, texturing, depth testing, culling and blending are off, and the
/// projection counts pixels with y growing upwards. Everything it changes is put back when it
/// goes.
class TPixelOverlay {
public:
  TPixelOverlay(int framebufferWidth, int framebufferHeight, int x, int y, int width, int height,
                const TColorVector &background);
  ~TPixelOverlay();
  TPixelOverlay(const TPixelOverlay &) = delete;
  TPixelOverlay &operator=(const TPixelOverlay &) = delete;
};

} // namespace driftfield
