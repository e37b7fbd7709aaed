#pragma once

#include <GL/gl.h>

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

/// Lines of text in the built-in font, kept as one array of textured quads (a quad a
/// character, from a texture of every glyph) and drawn with one call. The quads are made when
/// lines are added and kept until Clear, so text that does not change is not laid out again; a
/// cleared text keeps its storage, so that laying out text of the same length allocates
/// nothing. The glyph texture is made in the GL context current at the first Draw and freed
/// only in that context.
class TBitmapText {
public:
  TBitmapText() = default;
  ~TBitmapText() { ReleaseGLResources(); }
  TBitmapText(const TBitmapText &) = delete;
  TBitmapText &operator=(const TBitmapText &) = delete;

  /// Forgets every line.
  void Clear() { vertices_.clear(); }
  /// Adds one line: its top-left corner at (x, y) in a projection that counts pixels with y
  /// growing upwards, each font pixel pixelSize wide.
  void AddLine(std::string_view text, float x, float y, float pixelSize);
  /// The quads made so far: one for every character that lights a pixel.
  std::size_t QuadCount() const { return vertices_.size() / FloatsPerQuad; }
  /// Draws every line in the current colour, the same pixels as drawing each lit font pixel
  /// on its own. Lighting and depth testing must be off; what the drawing changes (texturing,
  /// the bound texture, alpha testing, the client arrays) is put back.
  void Draw();
  /// Frees the glyph texture when its context is current (it is about to go); a texture whose
  /// context has gone is simply forgotten.
  void ReleaseGLResources();

private:
  /// Four corners of two texture coordinates and three position coordinates.
  static constexpr std::size_t FloatsPerQuad = 4 * 5;
  void MakeTexture();

  std::vector<GLfloat> vertices_;
  GLuint texture_ = 0;
  const void *context_ = nullptr;
};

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
