#include "text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

const std::string POSITION = "vondr_text_position";
const std::string UV = "vondr_text_uv";
const Vec4f WHITE = {1, 1, 1, 1};

GlyphInfo glyph(Vec2f dimension, float topOffset, float leftOffset, float advance, float u0) {
  return GlyphInfo{.uvs = {Vec2f{u0, 0.5f}, Vec2f{u0, 0}, Vec2f{u0 + 0.125f, 0}, Vec2f{u0 + 0.125f, 0.5f}},
                   .dimension = dimension,
                   .topOffset = topOffset,
                   .leftOffset = leftOffset,
                   .advance = advance};
}

// A hand-made font whose numbers are exact in binary, so layouts compare with ==. Every ordered pair
// of the set has a kerning entry; four of them are not zero.
Font FixtureFont() {
  Font font;
  font.name = "Fixture";
  font.fontAtlas = Texture("Fixture_texture", NewImage<GrayPixel>(8, 8), FONTSAMPLER_SOFT);
  font.glyphs[U'A'] = glyph({8, 10}, -10, 1, 10, 0);
  font.glyphs[U'B'] = glyph({7, 10}, -10, 2, 9, 0.125f);
  font.glyphs[U'W'] = glyph({14, 10}, -10, 0, 14, 0.25f);
  font.glyphs[U'\u00e4'] = glyph({8, 12}, -12, 1, 10, 0.375f);
  font.glyphs[U' '] = glyph({1, 1}, 0, 0, 5, 0.5f);
  font.glyphs[U'\n'] = glyph({1, 1}, 0, 0, 0, 0.625f);
  for (const auto& [a, ga] : font.glyphs)
    for (const auto& [b, gb] : font.glyphs) font.kerning[{a, b}] = 0;
  font.kerning[{U'A', U'B'}] = -1;
  font.kerning[{U'B', U'A'}] = -2;
  font.kerning[{U'A', U' '}] = -0.5f;
  font.kerning[{U'A', U'\n'}] = 0.25f;
  font.lineHeight = 12;
  font.lineAdvance = 14;
  font.capHeight = 10;
  font.xHeight = 0;
  return font;
}

Text MakeText(std::u32string_view content, int maxLen, VerticalAlignment v = VerticalAlignment::Top,
              HorizontalAlignment h = HorizontalAlignment::Left, float maxWidth = 0, const Mat4& transform = Unit4) {
  return InitText(FixtureFont(), content, maxLen, WHITE, v, h, maxWidth, transform);
}

std::vector<Vec3f> Positions(const Text& text) { return GetAttribute<Vec3f>(*text.mesh, POSITION); }

// The four corners of slot i: left-bottom, left-top, right-top, right-bottom.
std::vector<Vec3f> Quad(float left, float top, float right, float bottom) {
  return {{left, bottom, 0}, {left, top, 0}, {right, top, 0}, {right, bottom, 0}};
}

std::vector<Vec3f> Slot(const Text& text, int i) {
  const std::vector<Vec3f> all = Positions(text);
  return {all.begin() + 4 * i, all.begin() + 4 * i + 4};
}

std::vector<Vec2f> SlotUvs(const Text& text, int i) {
  const std::vector<Vec2f>& all = GetAttribute<Vec2f>(*text.mesh, UV);
  return {all.begin() + 4 * i, all.begin() + 4 * i + 4};
}

std::vector<Vec2f> UvsOf(Rune c) {
  const auto uvs = FixtureFont().glyphs.at(c).uvs;
  return {uvs.begin(), uvs.end()};
}

const std::vector<Vec3f> COLLAPSED(4, Vec3f{0, 0, 0});

// >>measuring

TEST(TextWidth, AdvancesKerningAndLines) {
  const Font font = FixtureFont();
  struct Case {
    std::u32string runes;
    float expected;
  };
  const Case cases[] = {
      {U"", 0},
      {U"A", 10},
      {U"AB", 10 - 1 + 9},
      {U"A ", 10 - 0.5f},  // a trailing space adds only the kerning before it
      {U" ", 0},
      {U" A", 5 + 10},
      {U"AB\nA", 18},                // the wider line wins
      {U"A\nABA", 10 - 1 + 9 - 2 + 10},
      {U"A\n", 10.25f},              // the kerning before a line feed counts
      {U"A\nB\n", 10.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.runes));
    EXPECT_EQ(width(c.runes, font), c.expected);
  }
}

TEST(TextWidth, MissingGlyphIsAKeyErrorMissingPairReadsZero) {
  Font font = FixtureFont();
  ExpectError([&] { width(U"ZA", font); }, "KeyError", "key not found: Z");
  font.kerning.erase({U'B', U'W'});
  EXPECT_EQ(width(U"BW", font), 23);
  EXPECT_EQ(wordWrapped(U"A BW", font, 100), U"A BW");
  // A trailing no-break space outside the glyph set: its advance is skipped and the pair ending in
  // it, which the table cannot have, reads 0.
  EXPECT_EQ(width(U"A\u00a0", font), 10);
  ExpectError([&] { width(U"\u00a0A", font); }, "KeyError", "key not found: \u00a0");
}

TEST(TextWordWrapped, Cases) {
  const Font font = FixtureFont();
  struct Case {
    const char* what;
    std::u32string runes;
    float maxWidth;
    std::u32string expected;
  };
  const Case cases[] = {
      {"everything fits", U"A B A", 1000, U"A B A"},
      {"a leading space comes back doubled", U" A", 1000, U"  A"},
      {"runs of spaces inside a line stay", U"A  B", 1000, U"A  B"},
      {"a trailing space stays", U"A ", 1000, U"A "},
      {"line feeds belong to words", U"A\nB A", 1000, U"A\nB A"},
      {"empty", U"", 10, U""},
      {"a lone space is two empty words", U" ", 10, U"  "},
      // "A B" measures 10 - 0.5 + 5 + 9 = 23.5; each word alone with its measured space fits.
      {"words move to the next line", U"A B A", 20, U"A\nB\nA"},
      // " AAAA" is 45; "AA" is 20 and "AAA" 30; the rest " AA" is 25.
      {"a long word is cut", U"AAAA", 25, U"AA\nAA"},
      // W alone (14) is wider than 12 and still taken; the empty rest of the last cut adds a lone
      // space, which is dropped at the end.
      {"the first character is always taken", U"WWA", 12, U"W\nW\nA\n"},
      // "AA" is 20 but " AA" 25: cut whole, its empty rest puts a space on the new line, and B joins
      // it as on a non-empty line ("  B" is 19).
      {"fits alone but not with the measured space", U"AA B", 20, U"AA\n  B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToUtf8(wordWrapped(c.runes, font, c.maxWidth)), ToUtf8(c.expected));
  }
}

// >>the mesh

TEST(TextMesh, SlotsTrianglesAttributesAndMaterial) {
  const Font font = FixtureFont();
  const Mat4 transform = Translate(0.25f, 0.5f, 0) * Scale(0.01f, 0.01f, 1);
  const Vec4f color = {1, 0.5f, 0.25f, 1};
  const Text text = InitText(font, U"", 3, color, VerticalAlignment::Top, HorizontalAlignment::Left, 0, transform);
  const MeshObject& mesh = *text.mesh;

  EXPECT_EQ(mesh.vertexCount, 12);
  EXPECT_EQ(mesh.indexType, MeshIndexType::Small);
  const std::vector<SmallTriangle> triangles = {{0, 1, 2}, {2, 3, 0}, {4, 5, 6}, {6, 7, 4}, {8, 9, 10}, {10, 11, 8}};
  EXPECT_EQ(mesh.smallIndices(), triangles);
  EXPECT_EQ(VertexAttributes(mesh), (std::vector<std::string>{POSITION, UV}));
  EXPECT_EQ(Positions(text), std::vector<Vec3f>(12, Vec3f{0, 0, 0}));
  EXPECT_EQ(GetAttribute<Vec2f>(mesh, UV), std::vector<Vec2f>(12, Vec2f{0, 0}));
  EXPECT_EQ(mesh.instanceTransforms, std::vector<Mat4>{Unit4});
  EXPECT_EQ(mesh.transform, transform);

  ASSERT_TRUE(mesh.material);
  EXPECT_EQ(mesh.material->theType, TEXT_MATERIAL_TYPE);
  EXPECT_EQ(mesh.material->name, "Fixture text");
  EXPECT_EQ(getValue<Texture>(mesh.material->attributes.at("fontAtlas"), 0), font.fontAtlas);
  EXPECT_EQ(getValue<Vec4f>(mesh.material->attributes.at("color"), 0), color);
  EXPECT_TRUE(mesh.material->dirtyAttributes.empty());

  EXPECT_EQ(text.maxLen, 3);
  EXPECT_FALSE(text.dirty);
  EXPECT_TRUE(text.processedText.empty());

  // Each text brings its own material instance.
  EXPECT_NE(MakeText(U"", 1).mesh->material, MakeText(U"", 1).mesh->material);
}

TEST(TextMesh, SlotCountBoundsTheSixteenBitIndices) {
  ExpectError([] { MakeText(U"", -1); }, "RangeDefect", "value out of range: -1 notin 0 .. 16384");
  ExpectError([] { MakeText(U"", 16385); }, "RangeDefect", "value out of range: 16385 notin 0 .. 16384");
  // The largest count reaches vertex 65535 without wrapping.
  const Text big = MakeText(U"A", MAX_TEXT_SLOTS);
  const auto& triangles = big.mesh->bigIndices();
  ASSERT_EQ(triangles.size(), 2u * MAX_TEXT_SLOTS);
  EXPECT_EQ(triangles.back(), (BigTriangle{65534, 65535, 65532}));
}

TEST(TextMesh, NoSlotsGiveAnEmptyText) {
  const Text text = MakeText(U"AB", 0);
  const MeshObject& mesh = *text.mesh;
  EXPECT_EQ(mesh.vertexCount, 0);
  EXPECT_EQ(mesh.indexType, MeshIndexType::None);
  EXPECT_EQ(VertexAttributes(mesh), (std::vector<std::string>{POSITION, UV}));
  EXPECT_EQ(AttributeSize(mesh, UV), 0u);
  EXPECT_TRUE(text.text.empty());
  EXPECT_EQ(mesh.material->theType, TEXT_MATERIAL_TYPE);
}

TEST(TextMesh, NamesCountWithTheTextCounterOnly) {
  const int64_t meshCount = instanceCounter;
  const int64_t panelCount = panel::instanceCounter;
  const int64_t first = text::instanceCounter;
  const Text a = MakeText(U"A", 1);
  const Text b = MakeText(U"A", 1);
  EXPECT_EQ(a.mesh->name, "text-" + std::to_string(first));
  EXPECT_EQ(b.mesh->name, "text-" + std::to_string(first + 1));
  EXPECT_EQ(text::instanceCounter, first + 2);
  EXPECT_EQ(instanceCounter, meshCount);
  EXPECT_EQ(panel::instanceCounter, panelCount);
}

// >>layout

TEST(TextLayout, QuadsOfASmallText) {
  const Text text = MakeText(U"AB", 3);
  // Top: the first baseline lies at capHeight (10), so capitals span y 0 to 10. B follows at
  // A's advance plus the kerning of (A, B): 10 - 1.
  EXPECT_EQ(Slot(text, 0), Quad(1, 0, 9, 10));
  EXPECT_EQ(Slot(text, 1), Quad(11, 0, 18, 10));
  EXPECT_EQ(Slot(text, 2), COLLAPSED);
  EXPECT_EQ(SlotUvs(text, 0), UvsOf(U'A'));
  EXPECT_EQ(SlotUvs(text, 1), UvsOf(U'B'));
  EXPECT_EQ(SlotUvs(text, 2), std::vector<Vec2f>(4, Vec2f{0, 0}));
  EXPECT_EQ(DirtyAttributes(*text.mesh), (std::vector<std::string>{POSITION, UV}));
}

TEST(TextLayout, AlignmentShifts) {
  // "AB\nA": line widths 18 and 10, block height capHeight + lineAdvance = 24.
  struct Horizontal {
    HorizontalAlignment alignment;
    float firstLine, secondLine;  // subtracted from x
  };
  struct Vertical {
    VerticalAlignment alignment;
    float yShift;  // base - capHeight, subtracted from y
  };
  const Horizontal horizontals[] = {{HorizontalAlignment::Left, 0, 0},
                                    {HorizontalAlignment::Center, 9, 5},
                                    {HorizontalAlignment::Right, 18, 10}};
  const Vertical verticals[] = {{VerticalAlignment::Top, -10}, {VerticalAlignment::Center, 2},
                                {VerticalAlignment::Bottom, 14}};
  for (const Horizontal& h : horizontals) {
    for (const Vertical& v : verticals) {
      SCOPED_TRACE(testing::Message() << "horizontal " << int(h.alignment) << ", vertical " << int(v.alignment));
      const Text text = MakeText(U"AB\nA", 4, v.alignment, h.alignment);
      const float top = -10 - v.yShift;
      EXPECT_EQ(Slot(text, 0), Quad(1 - h.firstLine, top, 9 - h.firstLine, top + 10));
      EXPECT_EQ(Slot(text, 2), COLLAPSED);  // the line feed
      // The second line's pen starts at x 0, y lineAdvance.
      EXPECT_EQ(Slot(text, 3), Quad(1 - h.secondLine, 14 + top, 9 - h.secondLine, 14 + top + 10));
    }
  }
}

TEST(TextLayout, VerticalBlockHeight) {
  struct Case {
    std::u32string runes;
    VerticalAlignment alignment;
    float firstTop;
  };
  const Case cases[] = {
      // h = 10 + 14 = 24: Center puts the base at 12, so yShift is 2.
      {U"A\nA", VerticalAlignment::Center, -12},
      // Bottom: the last baseline at y 0.
      {U"A\nA", VerticalAlignment::Bottom, -24},
      {U"A", VerticalAlignment::Bottom, -10},
      // An empty last line takes one pixel off the block height: h = 23.
      {U"A\n", VerticalAlignment::Bottom, -23},
      {U"A\n", VerticalAlignment::Center, -11.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ToUtf8(c.runes) << ", vertical " << int(c.alignment));
    const Text text = MakeText(c.runes, 3, c.alignment);
    EXPECT_EQ(Slot(text, 0), Quad(1, c.firstTop, 9, c.firstTop + 10));
  }
}

TEST(TextLayout, LongTextIsCutToTheSlots) {
  Text text = MakeText(U"ABABA", 3);
  EXPECT_EQ(text.text, U"ABA");
  // The third slot shows A after B's advance and the kerning of (B, A): 9 + 9 - 2.
  EXPECT_EQ(Slot(text, 2), Quad(17, 0, 25, 10));
  EXPECT_EQ(SlotUvs(text, 2), UvsOf(U'A'));

  // A shorter text collapses the slots past its end; their texture coordinates stay.
  SetText(text, U"A");
  Refresh(text);
  EXPECT_EQ(Slot(text, 0), Quad(1, 0, 9, 10));
  EXPECT_EQ(Slot(text, 1), COLLAPSED);
  EXPECT_EQ(Slot(text, 2), COLLAPSED);
  EXPECT_EQ(SlotUvs(text, 1), UvsOf(U'B'));
}

TEST(TextLayout, WrappingUsesTheTransformScaleAndDrawsOnlyTheSlots) {
  // maxWidth 12.5 at x scaling 0.5 wraps at 25 font pixels: "AAA" becomes "AA\nA", one more
  // character than the three slots.
  Text text = MakeText(U"AAA", 3, VerticalAlignment::Top, HorizontalAlignment::Left, 12.5f, Scale(0.5f, 0.5f, 1));
  EXPECT_EQ(text.text, U"AAA");
  EXPECT_EQ(text.processedText, U"AA\nA");
  EXPECT_EQ(Slot(text, 1), Quad(11, 0, 19, 10));
  EXPECT_EQ(Slot(text, 2), COLLAPSED);

  // A later transform counts only when the text is set again: at the identity every A is a cut piece.
  text.mesh->transform = Unit4;
  EXPECT_EQ(text.processedText, U"AA\nA");
  SetText(text, U"AAA");
  EXPECT_EQ(text.processedText, U"A\nA\nA\n");
}

TEST(TextLayout, EmptyText) {
  const Text text = MakeText(U"", 2, VerticalAlignment::Center, HorizontalAlignment::Right);
  EXPECT_EQ(Positions(text), std::vector<Vec3f>(8, Vec3f{0, 0, 0}));
  EXPECT_TRUE(text.lastRenderedText.empty());
  EXPECT_FALSE(text.dirty);
}

TEST(TextLayout, MissingGlyphFailsTheRebuild) {
  ExpectError([] { MakeText(U"ZA", 2); }, "KeyError", "key not found: Z");
  Text text = MakeText(U"A", 2);
  SetText(text, U"AQ");
  ExpectError([&] { Refresh(text); }, "KeyError", "key not found: Q");
}

// >>changes

TEST(TextChanges, RebuildOnlyWhenTheDrawnTextChanges) {
  Text text = MakeText(U"AB", 3);
  ClearDirtyAttributes(*text.mesh);

  SetText(text, U"AB");
  Refresh(text);
  EXPECT_TRUE(DirtyAttributes(*text.mesh).empty());

  // Changed and changed back before a rebuild: nothing to do either.
  SetText(text, U"A");
  SetText(text, U"AB");
  Refresh(text);
  EXPECT_TRUE(DirtyAttributes(*text.mesh).empty());

  // Cut to the same drawn text: still nothing.
  SetText(text, U"ABW");
  Refresh(text);
  ClearDirtyAttributes(*text.mesh);
  SetText(text, U"ABWA");
  EXPECT_EQ(text.text, U"ABW");
  Refresh(text);
  EXPECT_TRUE(DirtyAttributes(*text.mesh).empty());

  SetText(text, U"BA");
  Refresh(text);
  EXPECT_EQ(DirtyAttributes(*text.mesh), (std::vector<std::string>{POSITION, UV}));
  EXPECT_EQ(text.lastRenderedText, U"BA");

  // dirty forces a rebuild of the same text.
  ClearDirtyAttributes(*text.mesh);
  text.dirty = true;
  Refresh(text);
  EXPECT_EQ(DirtyAttributes(*text.mesh), (std::vector<std::string>{POSITION, UV}));
  EXPECT_FALSE(text.dirty);
}

TEST(TextChanges, Utf8Setter) {
  Text text = InitText(FixtureFont(), std::string_view("\xc3\xa4" "A"), 4, WHITE, VerticalAlignment::Top,
                       HorizontalAlignment::Left, 0, Unit4);
  EXPECT_EQ(text.text, U"\u00e4A");
  SetText(text, std::string_view("A\xc3\xa4"));
  EXPECT_EQ(text.processedText, U"A\u00e4");
}

TEST(TextChanges, ColorIsMarkedOnlyWhenItChanges) {
  Text text = MakeText(U"A", 1);
  const MaterialDataObject& material = *text.mesh->material;
  ClearDirtyAttributes(*text.mesh);
  const std::vector<Vec3f> before = Positions(text);

  SetColor(text, WHITE);
  EXPECT_TRUE(material.dirtyAttributes.empty());

  const Vec4f red = {1, 0, 0, 1};
  SetColor(text, red);
  SetColor(text, red);
  EXPECT_EQ(material.dirtyAttributes, std::vector<std::string>{"color"});
  EXPECT_EQ(getValue<Vec4f>(material.attributes.at("color"), 0), red);
  SetColor(text, WHITE);
  EXPECT_EQ(material.dirtyAttributes, std::vector<std::string>{"color"});

  EXPECT_EQ(Positions(text), before);  // the quads are not touched
  EXPECT_TRUE(DirtyAttributes(*text.mesh).empty());
}

}  // namespace
}  // namespace vondrel
