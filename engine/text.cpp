// Screen text: construction, the text and colour setters, the quad rebuild, measuring and wrapping.
#include "text.hpp"

#include <algorithm>
#include <vector>

#include "core/errors.hpp"
#include "namedtable.hpp"

namespace vondrel {

namespace {

constexpr Rune SPACE = U' ';
constexpr Rune LINE_FEED = U'\n';

// Named once: the per-slot writes would otherwise build these strings for every vertex.
const std::string POSITION = "vondr_text_position";
const std::string UV = "vondr_text_uv";
const std::string COLOR = "color";

// Unicode's White_Space property.
bool isWhiteSpace(Rune c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

const GlyphInfo& glyphOf(const Font& font, Rune c) {
  auto it = font.glyphs.find(c);
  if (it == font.glyphs.end()) {
    std::string key;
    AppendUtf8(key, c);
    RaiseKeyError(key);
  }
  return it->second;
}

// The width of each line, the last one included (so never empty).
std::vector<float> lineWidths(std::u32string_view runes, const Font& font) {
  std::vector<float> lines;
  float w = 0;
  const size_t n = runes.size();
  for (size_t i = 0; i < n; ++i) {
    const Rune c = runes[i];
    if (c == LINE_FEED) {
      lines.push_back(w);
      w = 0;
      continue;
    }
    const bool last = i + 1 == n;
    // A trailing blank would push right- and centre-aligned text off its anchor.
    if (!(last && isWhiteSpace(c))) w += glyphOf(font, c).advance;
    if (!last) w += kerningOf(font, c, runes[i + 1]);
  }
  lines.push_back(w);
  return lines;
}

float horizontalShift(HorizontalAlignment alignment, float lineWidth) {
  switch (alignment) {
    case HorizontalAlignment::Center:
      return lineWidth * 0.5f;
    case HorizontalAlignment::Right:
      return lineWidth;
    case HorizontalAlignment::Left:
      break;
  }
  return 0;
}

float verticalBase(VerticalAlignment alignment, float height) {
  switch (alignment) {
    case VerticalAlignment::Center:
      return height * 0.5f;
    case VerticalAlignment::Bottom:
      return height;
    case VerticalAlignment::Top:
      break;
  }
  return 0;
}

void collapseSlot(MeshObject& mesh, int64_t slot) {
  for (int64_t v = 4 * slot; v < 4 * slot + 4; ++v) UpdateAttributeData(mesh, POSITION, v, Vec3f{0, 0, 0});
}

}  // namespace

// >>construction

Text InitText(const Font& font, std::u32string_view text, int maxLen, const Vec4f& color,
              VerticalAlignment verticalAlignment, HorizontalAlignment horizontalAlignment, float maxWidth,
              const Mat4& transform) {
  // Negative counts cannot size a mesh, and beyond this the 16-bit slot indices wrap around.
  if (maxLen < 0 || maxLen > MAX_TEXT_SLOTS) RaiseRangeError(maxLen, 0, MAX_TEXT_SLOTS);

  const auto slots = static_cast<size_t>(maxLen);
  const std::vector<Vec3f> positions(4 * slots, Vec3f{0, 0, 0});
  const std::vector<Vec2f> uvs(4 * slots, Vec2f{0, 0});
  std::vector<SmallTriangle> triangles;
  triangles.reserve(2 * slots);
  for (size_t i = 0; i < slots; ++i) {
    const auto v = static_cast<uint16_t>(4 * i);
    triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
    triangles.push_back({static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v});
  }

  Text result;
  result.maxLen = maxLen;
  result.font = font;
  result.horizontalAlignment = horizontalAlignment;
  result.verticalAlignment = verticalAlignment;
  result.maxWidth = maxWidth;
  result.dirty = true;

  result.mesh = NewMesh(positions, triangles, {}, uvs, Unit4, {Unit4}, InitMaterialData(EMPTY_MATERIAL, ""), true,
                        "text-" + std::to_string(text::instanceCounter));
  // Without slots there are no texture coordinates to make the attribute from: a text of no quads
  // still carries it, so that a scene can hold it.
  if (slots == 0) InitVertexAttribute(*result.mesh, "uv", DataType::Vec2F32);
  RenameAttribute(*result.mesh, "position", POSITION);
  RenameAttribute(*result.mesh, "uv", UV);

  // Built to fit the type, so the material setter's checks are not needed.
  result.mesh->material = InitMaterialData(TEXT_MATERIAL_TYPE, font.name + " text",
                                           {{"fontAtlas", InitDataList<Texture>({font.fontAtlas})},
                                            {COLOR, InitDataList<Vec4f>({color})}});
  result.mesh->transform = transform;

  SetText(result, text);  // after the transform: wrapping reads its scaling
  text::instanceCounter += 1;
  Refresh(result);
  return result;
}

Text InitText(const Font& font, std::string_view utf8, int maxLen, const Vec4f& color,
              VerticalAlignment verticalAlignment, HorizontalAlignment horizontalAlignment, float maxWidth,
              const Mat4& transform) {
  return InitText(font, std::u32string_view(ToRunes(utf8)), maxLen, color, verticalAlignment, horizontalAlignment,
                  maxWidth, transform);
}

// >>setters

void SetText(Text& text, std::u32string_view runes) {
  text.text.assign(runes.substr(0, std::min(runes.size(), static_cast<size_t>(std::max(text.maxLen, 0)))));
  text.processedText = text.text;
  if (text.maxWidth > 0)
    text.processedText = wordWrapped(text.processedText, text.font, text.maxWidth / Scaling(text.mesh->transform).x());
}

void SetText(Text& text, std::string_view utf8) { SetText(text, std::u32string_view(ToRunes(utf8))); }

void SetColor(Text& text, const Vec4f& color) {
  MaterialDataObject& material = *text.mesh->material;
  DataList& list = material.attributes.at(COLOR);
  if (getValue<Vec4f>(list, 0) == color) return;
  setValue(list, 0, color);
  MarkChanged(material.dirtyAttributes, COLOR);
}

// >>rebuild

void Refresh(Text& text) {
  if (!text.dirty && text.processedText == text.lastRenderedText) return;
  const Font& font = text.font;
  const std::u32string& drawn = text.processedText;
  MeshObject& mesh = *text.mesh;

  const std::vector<float> lines = lineWidths(drawn, font);
  float height = font.capHeight + static_cast<float>(lines.size() - 1) * font.lineAdvance;
  if (lines.size() > 1 && lines.back() == 0) height -= 1;
  const float yShift = verticalBase(text.verticalAlignment, height) - font.capHeight;
  float xShift = horizontalShift(text.horizontalAlignment, lines[0]);

  float x = 0;
  float y = 0;
  size_t line = 0;
  for (int64_t i = 0; i < text.maxLen; ++i) {
    const auto at = static_cast<size_t>(i);
    if (at >= drawn.size()) {
      collapseSlot(mesh, i);
      continue;
    }
    const Rune c = drawn[at];
    if (c == LINE_FEED) {
      collapseSlot(mesh, i);
      line += 1;
      xShift = horizontalShift(text.horizontalAlignment, lines[line]);
      y += font.lineAdvance;
      x = 0;
      continue;
    }
    const GlyphInfo& g = glyphOf(font, c);
    const float left = x + g.leftOffset - xShift;
    const float right = left + g.dimension.x();
    const float top = y + g.topOffset - yShift;
    const float bottom = top + g.dimension.y();
    const int64_t v = 4 * i;
    UpdateAttributeData(mesh, POSITION, v, Vec3f{left, bottom, 0});
    UpdateAttributeData(mesh, POSITION, v + 1, Vec3f{left, top, 0});
    UpdateAttributeData(mesh, POSITION, v + 2, Vec3f{right, top, 0});
    UpdateAttributeData(mesh, POSITION, v + 3, Vec3f{right, bottom, 0});
    for (int64_t k = 0; k < 4; ++k) UpdateAttributeData(mesh, UV, v + k, g.uvs[static_cast<size_t>(k)]);
    x += g.advance;
    if (at + 1 < drawn.size()) x += kerningOf(font, c, drawn[at + 1]);
  }

  text.lastRenderedText = drawn;
  text.dirty = false;
}

// >>measuring and wrapping

float width(std::u32string_view runes, const Font& font) {
  if (runes.empty()) return 0;
  const std::vector<float> lines = lineWidths(runes, font);
  return *std::max_element(lines.begin(), lines.end());
}

std::u32string wordWrapped(std::u32string_view runes, const Font& font, float maxWidth) {
  // Every space ends a word, so n spaces give n + 1 words and empty words stand for extra spaces.
  std::vector<std::u32string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= runes.size(); ++i) {
    if (i == runes.size() || runes[i] == SPACE) {
      words.push_back(runes.substr(start, i - start));
      start = i + 1;
    }
  }

  std::u32string result;
  std::u32string line;
  std::u32string measured;
  size_t next = 0;
  std::u32string_view pending;  // the rest of a cut word, or a word to retry on a fresh line
  bool hasPending = false;
  while (hasPending || next < words.size()) {
    std::u32string_view word;
    if (hasPending) {
      word = pending;
      hasPending = false;
    } else {
      word = words[next++];
    }
    Assert(word.find(SPACE) == std::u32string_view::npos, {"text", 176, 5}, "not (SPACE in currentWord)");
    Assert(word.empty() || word.back() != SPACE, {"text", 181, 7}, "currentWord[^1] != SPACE");

    if (word.empty()) {
      line += SPACE;
      continue;
    }
    if (line.empty()) {
      // The measure counts a leading space that the line does not receive.
      measured.assign(1, SPACE);
      measured += word;
      if (width(measured, font) <= maxWidth) {
        line = word;
        continue;
      }
      // Too wide: cut. The first character is always taken, so every round makes progress.
      size_t taken = 1;
      while (taken < word.size()) {
        measured.assign(word.substr(0, taken + 1));
        if (!(width(measured, font) <= maxWidth)) break;
        taken += 1;
      }
      result += word.substr(0, taken);
      result += LINE_FEED;
      pending = word.substr(taken);
      hasPending = true;
      continue;
    }
    measured = line;
    measured += SPACE;
    measured += word;
    if (width(measured, font) <= maxWidth) {
      line = measured;
      continue;
    }
    result += line;
    result += LINE_FEED;
    line.clear();
    pending = word;
    hasPending = true;
  }
  if (!line.empty() && line != U" ") result += line;
  return result;
}

}  // namespace vondrel
