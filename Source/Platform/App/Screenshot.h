#pragma once

/// \file
/// Pictures of what a form shows, written to PNG files: for checks, documentation and pictures
/// of runs without a person at the screen.

#include <string>

namespace driftfield {

class TControl;
class TForm;

/// Writes the picture the form has drawn to a PNG file (RGB, 8 bits a channel, top row first,
/// framebuffer pixels). Call it after PaintContents and before SwapBuffers: it reads the back
/// buffer of the form's window, whose GL context it makes current. Raises EInvalidOperation
/// when the form has no window yet, and Exception naming the file and the cause when the file
/// cannot be written.
void SaveScreenshot(const TForm &form, const std::string &fileName);

/// The same for one control's rectangle alone, such as a viewer's picture without the panels
/// beside it.
void SaveScreenshot(const TControl &control, const std::string &fileName);

} // namespace driftfield
