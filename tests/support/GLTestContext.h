#pragma once

// A real GL context for tests, and the pixels it drew.

#include <driftfield/Platform/App/Form.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A small shown form whose context is current while the object lives. Needs a display
// (run GL tests under xvfb-run when there is none).
class TGLTestContext {
public:
  explicit TGLTestContext(int width = 64, int height = 64);
  driftfield::TForm &Form() { return *form_; }

private:
  std::unique_ptr<driftfield::TForm> form_;
};

// The pixels of the current framebuffer (the back buffer), RGBA, row 0 at the top.
struct TFramePixels {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgba;
  const std::uint8_t *Pixel(int x, int y) const {
    return Rgba.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
  }
};
TFramePixels ReadFramePixels();

// Writes the pixels as an 8-bit RGBA PNG file; raises Exception naming the file on failure.
void WritePNG(const std::string &fileName, const TFramePixels &pixels);
