// Screen text: a mesh of one quad per character slot, drawn from a font's glyph atlas, with its own
// material instance; and the measuring and word wrapping of a character sequence.
//
// The slot count is fixed when the text is made, so a new text never resizes the mesh and a loaded
// scene keeps drawing it: slots past the text collapse to the origin. Layout space is the font's
// pixels, x to the right and y downwards (z is 0); the mesh transform maps it to the screen.
// Whoever changes a text calls Refresh, which rebuilds the quads only when the drawn text changed.
// The shader that draws TEXT_MATERIAL_TYPE and everything GPU-side belong to the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fonttypes.hpp"
#include "core/matrix.hpp"
#include "core/unicode.hpp"
#include "core/vector.hpp"
#include "material.hpp"
#include "mesh.hpp"

namespace vondrel {

enum class HorizontalAlignment : uint8_t { Left = 0, Center = 1, Right = 2 };
enum class VerticalAlignment : uint8_t { Top = 0, Center = 1, Bottom = 2 };

inline const MaterialType TEXT_MATERIAL_TYPE = {
    "default-text-material-type",
    {{"vondr_text_position", DataType::Vec3F32}, {"vondr_text_uv", DataType::Vec2F32}},
    {{"transform", DataType::Mat4F32}, {"materialIndex", DataType::UInt16}},
    {{"fontAtlas", DataType::TextureType}, {"color", DataType::Vec4F32}},
};

namespace text {
// Numbers text mesh names ("text-0", "text-1", ...); apart from the mesh module's counter.
inline int64_t instanceCounter = 0;
}  // namespace text

// The largest slot count whose vertices 16-bit indices still reach (4 × 16384 − 1 = 65535).
inline constexpr int MAX_TEXT_SLOTS = 16384;

// A plain record; it owns its mesh through the shared reference.
struct Text {
  int maxLen = 0;                // character slots of the mesh (4 vertices, 2 triangles each)
  Font font;                     // a copy
  float maxWidth = 0;            // wrapping width in the transform's units; 0 wraps nothing
  std::u32string text;           // as set, at most maxLen characters
  HorizontalAlignment horizontalAlignment = HorizontalAlignment::Left;
  VerticalAlignment verticalAlignment = VerticalAlignment::Top;
  bool dirty = false;            // forces the next Refresh to rebuild
  std::u32string processedText;  // the text after wrapping: what is drawn
  std::u32string lastRenderedText;  // the processed text the quads show now
  Mesh mesh;                     // "vondr_text_position" and "vondr_text_uv" per vertex
};

// A text of maxLen slots, already refreshed. maxLen outside 0 .. MAX_TEXT_SLOTS raises "RangeDefect";
// maxLen 0 gives an empty text (a mesh of no quads) that a scene can hold.
// The wrapping width is divided by the transform's x scaling, once, when the text is set.
Text InitText(const Font& font, std::u32string_view text, int maxLen, const Vec4f& color,
              VerticalAlignment verticalAlignment, HorizontalAlignment horizontalAlignment, float maxWidth,
              const Mat4& transform);
Text InitText(const Font& font, std::string_view utf8, int maxLen, const Vec4f& color,
              VerticalAlignment verticalAlignment, HorizontalAlignment horizontalAlignment, float maxWidth,
              const Mat4& transform);

// The setter `text`: keeps the first maxLen characters and wraps them when maxWidth > 0 (by the
// transform's x scaling as it is now). The quads wait for Refresh.
void SetText(Text& text, std::u32string_view runes);
void SetText(Text& text, std::string_view utf8);

// The setter `Color`: marks the material's "color" only when the colour really changes.
void SetColor(Text& text, const Vec4f& color);

// Rebuilds the quads when the text is dirty or its processed text differs from the one shown.
void Refresh(Text& text);

// The width of the widest line (font pixels): advances and the kerning of each pair, a trailing
// whitespace character without its advance. 0 for an empty sequence.
float width(std::u32string_view runes, const Font& font);

// The sequence with line feeds placed so that lines stay within maxWidth (font pixels) where words
// allow; a word wider than that on its own is cut over several lines.
std::u32string wordWrapped(std::u32string_view runes, const Font& font, float maxWidth);

// A character the font's glyph table lacks raises "KeyError" ("key not found: A"); a pair its kerning
// table lacks reads 0.

}  // namespace vondrel
