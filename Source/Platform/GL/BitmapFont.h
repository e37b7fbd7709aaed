#pragma once

#include <string>
#include <vector>

// A small built-in font for the platform's own messages: 5 x 7 pixel glyphs for printable
// ASCII on a 6 x 9 pixel grid (other bytes show as '?').
inline constexpr int GlyphColumns = 6;
inline constexpr int GlyphRows = 9;

// Splits text into lines of at most columns characters, at spaces where it can, at line
// breaks always.
std::vector<std::string> WrapText(const std::string &text, int columns);

// Draws one line of text with GL quads: its top-left corner at (x, y) in a projection that
// counts pixels with y growing upwards, each font pixel pixelSize wide. The current colour is
// used; lighting, texturing and depth testing must be off.
void DrawBitmapText(const std::string &text, float x, float y, float pixelSize);
