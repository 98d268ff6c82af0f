// TrueType font reader: a font file's bytes into a Font at one pixel size for one fixed glyph set.
//
// Every glyph of the set is rasterised once, all bitmaps go into one grey atlas (Pack), and each glyph
// gets its atlas corners, size, offsets and advance; line metrics and the kerning of every ordered pair
// of the set are stored beside them. Parsing, rasterising and kerning are stb_truetype's. Finding the
// file in the resource table is the caller's job: this reads a Stream. Runs at load time, main thread.
#pragma once

#include <span>
#include <string>

#include "core/fonttypes.hpp"
#include "core/stream.hpp"
#include "core/unicode.hpp"

namespace vondrel {

// Reads the rest of stream as a TrueType font (starting at offset 0) and builds the Font for glyphSet
// (in order, duplicates allowed) at lineHeight pixels from ascent to descent. A code point without a
// glyph logs a warning and gets the missing-glyph shape. An empty stream raises "IndexDefect"; bytes
// that are no readable font raise "Exception" ("Unable to open font <name>"): a broken structure
// anywhere the library would read, an unsupported cmap format or composite form, CFF outlines, a
// negative glyph box. A glyph bitmap that no atlas can take fails the packer's assertion before any
// bitmap is made.
Font ReadTrueType(Stream& stream, const std::string& name, std::span<const Rune> glyphSet, float lineHeight);

}  // namespace vondrel
