#pragma once

/// \file
/// Warnings: something the engine was given, left out and went on without (a texture a model
/// names that cannot be loaded while the mesh skips missing textures). Unlike an error, a
/// warning stops nothing; the program decides how to show it.

#include <functional>
#include <string>

namespace driftfield {

/// Shows one warning; the message names the file and what was left out.
using TWarningHandler = std::function<void(const std::string &message)>;

/// Hands message to the program's warning handler; without one it is written to stderr as
/// "warning: <message>". Main thread only, like the readers that warn.
void ReportWarning(const std::string &message);

/// Sets where warnings go (an empty handler restores stderr) and answers the previous handler,
/// so that a part of a program can put it back when it is done.
TWarningHandler SetWarningHandler(TWarningHandler handler);

} // namespace driftfield
