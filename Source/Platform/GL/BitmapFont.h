#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace driftfield {

/// A small built-in font for the platform's own messages: 5 x 7 pixel glyphs for printable
/// ASCII on a 6 x 9 pixel grid (other bytes show as '?').
inline constexpr int GlyphColumns = 6;
inline constexpr int GlyphRows = 9;

/// Splits text into lines of at most columns characters, at spaces where it can, at line
/// breaks always.
std::vector<std::string> WrapText(const std::string &text, int columns);
/// The same lines, each handed to line(std::string_view) in order without copying the text: a
/// panel painted every frame wraps its lines without allocating.
template <class LineFunction>
void ForEachWrappedLine(std::string_view text, int columns, LineFunction &&line);

/// Draws one line of text with GL quads: its top-left corner at (x, y) in a projection that
/// counts pixels with y growing upwards, each font pixel pixelSize wide. The current colour is
/// used; lighting, texturing and depth testing must be off.
void DrawBitmapText(std::string_view text, float x, float y, float pixelSize);

template <class LineFunction>
void ForEachWrappedLine(std::string_view text, int columns, LineFunction &&line) {
  const auto width = static_cast<std::size_t>(columns < 1 ? 1 : columns);
  for (;;) {
    const std::size_t lineBreak = text.find('\n');
    std::string_view paragraph = text.substr(0, lineBreak);
    while (paragraph.size() > width) {
      std::size_t cut = paragraph.rfind(' ', width);
      const bool atSpace = cut != std::string_view::npos && cut > 0;
      if (!atSpace)
        cut = width;
      line(paragraph.substr(0, cut));
      paragraph.remove_prefix(atSpace ? cut + 1 : cut);
    }
    line(paragraph);
    if (lineBreak == std::string_view::npos)
      return;
    text.remove_prefix(lineBreak + 1);
  }
}

} // namespace driftfield
