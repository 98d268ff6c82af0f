// The checks a TrueType file passes before the font reader hands it to stb_truetype. The library
// trusts every offset and count inside the file; these checks walk the same structures the library
// will read for one glyph set (table directory, the chosen cmap subtable, loca, glyf, hmtx, GPOS or
// kern) and answer false when any read would fall outside the file, or when the library would abort
// (a cmap format or composite-glyph feature it does not support), recurse without bound, or convert a
// coordinate out of range. Fonts with CFF outlines (no "glyf") are not taken: the library's CFF
// reader does not bound its reads by the file at all. They also count the library's work where a small
// file can make it large: gathering a composite's outline, and the kerning of a glyph set.
//
// Pure functions of the bytes; the reader raises its own error on false.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/unicode.hpp"

namespace vondrel {

// Work counts of a hostile font may overflow: they stop at the largest value, which every bound refuses.
inline uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

class FontCheck {
 public:
  // Locates the tables as the library does (the first directory entry of each tag).
  explicit FontCheck(std::span<const uint8_t> bytes);

  // The directory, the tables the library reads, its choice of cmap subtable and that subtable's
  // format, and the kerning tables' structure.
  bool tablesFit() const;
  // The glyph the library's cmap lookup gives for the code point, when all its reads lie inside the
  // file and the glyph exists; nothing otherwise.
  std::optional<int> glyphFor(Rune codePoint) const;
  // Metrics and outline (with every component of a composite) of the glyph as the library reads
  // them, for a glyph that glyphFor gave.
  bool glyphFits(int glyph);
  // The library's work to gather the outline of a glyph that glyphFits took, in vertices handled: a
  // simple glyph's vertices; for a composite, every component's own work, its transform, and the copy
  // of every vertex gathered so far into a fresh list, which the library makes for each component.
  uint64_t outlineWork(int glyph) const;

  // The library's kerning, in font units, of every ordered pair of the glyphs (each one glyphFor
  // gave): the pairs it kerns, glyphs[first] then glyphs[second], in order of first then second; every
  // other pair kerns by 0. Its work is counted before it is done, in probes of its binary searches and
  // subtables visited: the coverage searches of each first glyph from the lookups' structure before
  // any, then the pair-set and class searches of every pair from what the first glyphs' walks found,
  // before any pair. The "kern" table's single search per pair (at most 16 probes) is not counted: it
  // grows with the pairs only.
  struct KernedPair {
    uint32_t first, second;  // indices into the glyphs
    int units;               // never 0
  };
  struct Kerning {
    enum class Outcome : uint8_t { Read, Outside, TooMuchWork };
    Outcome outcome = Outcome::Read;
    uint64_t work = 0;  // counted, of what was done or would have been
    // Only the kerned pairs: a large set of an ordinary font kerns a few thousand of its millions.
    std::vector<KernedPair> pairs;
  };
  Kerning kerning(std::span<const int> glyphs, uint64_t maxWork);

 private:
  struct Range {
    int32_t low = 0, high = 0;  // the origin is in every range: lines carry control point (0, 0)
  };
  struct Outline {
    bool fits = false;
    uint64_t calls = 0;     // the library's shape calls for this glyph, components included
    uint64_t vertices = 0;  // an upper bound of the vertices it gathers
    uint64_t work = 0;      // the library's work to gather them (outlineWork)
    Range x, y;             // coordinates of every vertex and control point
  };

  // Reads of the file: a read outside it sets outside_ and gives 0.
  bool inside(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  static uint64_t at(int64_t position);
  uint8_t u8(uint64_t offset) const;
  uint16_t u16(uint64_t offset) const;
  uint32_t u32(uint64_t offset) const;
  uint32_t table(const char* tag) const;

  // What the library's GPOS walk for a first glyph finds, whatever the second: the pair sets (of the
  // format-1 subtables that cover it) it searches in turn for the second glyph, and how the walk ends
  // when none holds it.
  struct PairSet {
    uint64_t at = 0;  // the pair value table
    uint16_t count = 0;
  };
  struct FirstGlyphWalk {
    enum class End : uint8_t { Zero, Classes, Outside } end = End::Zero;
    size_t pairSets = 0, pairSetsEnd = 0;  // in pairSets_
    uint64_t classes = 0;                  // Classes: the format-2 subtable
    int32_t class1 = 0;
    uint64_t secondWork = 0;  // the probes for each second glyph
  };
  uint64_t firstGlyphWork() const;
  FirstGlyphWalk walkFirstGlyph(int glyph);
  int kerningOf(const FirstGlyphWalk& walk, int second) const;
  int legacyKerning(int first, int second) const;

  int32_t coverageIndex(uint64_t coverage, int glyph) const;
  int32_t glyphClass(uint64_t classDef, int glyph) const;
  // The offset of the (start, end, value) record whose range holds the glyph, by the library's binary
  // search over count records of 6 bytes; 0 when there is none.
  uint64_t rangeRecord(uint64_t records, uint16_t count, int glyph) const;
  bool horizontalMetricsFit(int glyph) const;
  int32_t glyphOffset(int glyph) const;
  const Outline& outline(int glyph, int depth);
  Outline simpleOutline(uint64_t at, int16_t contours) const;
  Outline compositeOutline(uint64_t at, int depth);

  std::span<const uint8_t> bytes_;
  uint64_t size_;
  uint32_t cmap_ = 0, loca_ = 0, head_ = 0, glyf_ = 0, hhea_ = 0, hmtx_ = 0, kern_ = 0, gpos_ = 0;
  uint32_t indexMap_ = 0;  // the cmap subtable the library chose, 0 for none
  int numGlyphs_ = 0;
  std::unordered_map<int, Outline> outlines_;  // per glyph; an entry being computed does not fit yet
  std::vector<PairSet> pairSets_;              // of every first glyph's walk
  mutable bool outside_ = false;
};

}  // namespace vondrel
