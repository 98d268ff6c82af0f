/*
 * Checks that copying a Font duplicates its glyph and kerning tables but keeps the same atlas
 * texture and image, and that SoundData copies are handles to one shared list of frames.
 */
#include "core/fonttypes.hpp"

#include <gtest/gtest.h>

#include "core/audiotypes.hpp"

namespace vondrel {
namespace {

TEST(FontTypes, CopiesCopyTablesAndShareTheAtlas) {
  Font font;
  font.name = "f";
  font.fontAtlas = Texture("f_texture", NewImage<GrayPixel>(128, 128), FONTSAMPLER_SOFT);
  font.glyphs[U'A'] = GlyphInfo{.dimension = {10, 12}, .advance = 11};
  font.kerning[{U'A', U'V'}] = -1.5f;
  font.kerning[{U'V', U'A'}] = -1.0f;

  Font copy = font;
  copy.glyphs[U'A'].advance = 99;
  copy.kerning[{U'A', U'V'}] = 0;
  EXPECT_EQ(font.glyphs.at(U'A').advance, 11);
  EXPECT_EQ(font.kerning.at({U'A', U'V'}), -1.5f);  // ordered pairs: (V, A) is its own entry
  EXPECT_EQ(font.kerning.at({U'V', U'A'}), -1.0f);
  EXPECT_EQ(copy.fontAtlas, font.fontAtlas);
  EXPECT_EQ(copy.fontAtlas.grayImage(), font.fontAtlas.grayImage());

  // The two font samplers differ only in their first two fields.
  EXPECT_EQ(FONTSAMPLER_SOFT, (Sampler{1, 1, 2, 2}));
  EXPECT_EQ(FONTSAMPLER_HARD, (Sampler{0, 0, 2, 2}));
}

TEST(AudioTypes, SoundDataIsSharedFrames) {
  SoundData sound = NewSoundData();
  sound->push_back({-2, 3});
  // playing and sound name one frame list, so the resize through sound shows in playing.
  SoundData playing = sound;
  sound->resize(3);
  EXPECT_EQ(playing->size(), 3u);
  EXPECT_EQ((*playing)[0][0], -2);  // left first, then right
  EXPECT_EQ((*playing)[0][1], 3);
}

}  // namespace
}  // namespace vondrel
