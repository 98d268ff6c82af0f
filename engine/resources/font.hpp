// TrueType font reader: a font file's bytes into a Font at one pixel size for one fixed glyph set.
//
// Every glyph of the set is rasterised once (once for all the code points that map to it), all bitmaps
// go into one grey atlas (Pack), and each code point gets its atlas corners, size, offsets and advance;
// line metrics and the kerning of the pairs of the set that the font kerns are stored beside them.
// Parsing and rasterising are stb_truetype's; the kerning is the library's lookup, read by the font
// check.
// Finding the file in the resource table is the caller's job: this reads a Stream. Runs at load time,
// main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/fonttypes.hpp"
#include "core/stream.hpp"
#include "core/unicode.hpp"

namespace vondrel {

// The rasteriser's work for the whole glyph set, counted before any glyph is rasterised: per distinct
// glyph (code points that map to one glyph share its bitmap), its box's pixels, each edge's rows and
// columns (or rows times columns for an outline that leaves its box), and the square of its edges for
// sorting them; and, counted before the library gathers the outline (twice: to count its edges, and to
// rasterise it), the vertices it handles doing so, which for a composite include a copy of all gathered
// so far for every component: 16,777,216 steps. Shapes of 12 to 16 million steps took 0.05 to 0.11 s in
// a release build; the game's font at 100 pixels counts 554,966 steps, the test font's letters, digits
// and punctuation 556,906.
inline constexpr uint64_t MAX_RASTER_WORK = uint64_t{1} << 24;

// The kerning lookup's work for every ordered pair of distinct glyphs of the set, counted before it is
// done: per first glyph, a step for each GPOS lookup and pair-adjustment subtable and the probes of
// each subtable's coverage search; per pair, the probes of the pair sets of the subtables that cover
// its first glyph, in turn, and of the class search that may end the walk: 16,777,216 steps, about
// 0.05 s in a release build (6 million took 0.015 to 0.025 s). The game's font counts 6,700 steps, the
// test font 30,800 for the game's glyph set. A "kern" table costs one search of at most 16 probes per
// pair and is not counted.
inline constexpr uint64_t MAX_KERNING_WORK = uint64_t{1} << 24;

// Reads the rest of stream as a TrueType font (starting at offset 0) and builds the Font for glyphSet
// (in order, duplicates allowed) at lineHeight pixels from ascent to descent. A code point without a
// glyph logs a warning and gets the missing-glyph shape. An empty stream raises "IndexDefect"; bytes
// that are no readable font raise "Exception" ("Unable to open font <name>"): a broken structure
// anywhere the library would read, an unsupported cmap format or composite form, CFF outlines, a
// negative glyph box, rasterising work beyond MAX_RASTER_WORK ("Unable to open font <name>: its
// glyphs take more than <MAX_RASTER_WORK> steps to rasterise"), or kerning work beyond
// MAX_KERNING_WORK ("Unable to open font <name>: its kerning takes more than <MAX_KERNING_WORK>
// steps"). A glyph bitmap that no atlas can take fails the packer's assertion before any bitmap is made.
// Both bounds count the whole set. Beyond them the set, the caller's choice, sets the cost unbounded:
// packing the glyphs takes work that grows as the square of the set's size, whatever their shapes,
// and a copy of the atlas's pixels (at most 4096 by 4096); each pair the font kerns is kept.
// In a release build with every core busy, the 191 printable code points of Latin-1 with glyphs of
// the packer's costliest shape read in 0.12 to 0.17 s, most of it the 16 MB atlas's memory; the
// first 3,000 code points of DejaVu Sans at 20 pixels in 0.8 to 1.1 s, nine tenths of it packing,
// with a peak of 3 MB (2,558 kerned pairs).
Font ReadTrueType(Stream& stream, const std::string& name, std::span<const Rune> glyphSet, float lineHeight);

}  // namespace vondrel
