// The TrueType checks: each function below walks a structure exactly as stb_truetype 1.26 reads it
// (same arithmetic, same order, same wrap-around of its 32-bit offsets), with every read bounds-
// checked. A read outside the file marks the check as failed and gives 0, so a walk may go on with
// harmless values and is judged at its end.
#include "resources/font_check.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace vondrel {

namespace {

constexpr uint64_t HEADER_SIZE = 12, RECORD_SIZE = 16;  // sfnt header, one table directory entry
// The library keeps table offsets in ints and adds glyph offsets to them.
constexpr uint64_t MAX_FONT_SIZE = uint64_t{1} << 30;
// Composite glyphs nest a level or two in real fonts; the library recurses once per level, also into
// a composite that contains itself.
constexpr int MAX_COMPONENT_DEPTH = 8;
// The library's shape calls and vertices for one glyph: a composite may name the same glyph many
// times at every level, and all its vertices are gathered into one list.
constexpr uint64_t MAX_SHAPE_CALLS = 4096;
constexpr uint64_t MAX_VERTICES = uint64_t{1} << 20;
// Kerning lookups and pair-adjustment subtables the library walks for every pair: a structure bound
// beside the whole set's kerning work, which the reader bounds.
constexpr uint64_t MAX_KERNING_STEPS = 4096;
// A composite's transformed coordinates are stored as int16 by the library: they must stay inside.
constexpr float MAX_COORDINATE = 32000.0f;

constexpr uint16_t PLATFORM_UNICODE = 0, PLATFORM_MICROSOFT = 3;
constexpr uint16_t MS_UNICODE_BMP = 1, MS_UNICODE_FULL = 10;

uint64_t saturatingMultiply(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The probes of a binary search over count entries, at most.
uint64_t searchProbes(uint64_t count) { return static_cast<uint64_t>(std::bit_width(count)); }

}  // namespace

// >>reads

uint16_t FontCheck::u16(uint64_t offset) const {
  if (!inside(offset, 2)) {
    outside_ = true;
    return 0;
  }
  return static_cast<uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
}

uint8_t FontCheck::u8(uint64_t offset) const {
  if (!inside(offset, 1)) {
    outside_ = true;
    return 0;
  }
  return bytes_[offset];
}

// A signed position as the library's pointer arithmetic makes it; before the file is outside too.
uint64_t FontCheck::at(int64_t position) { return position < 0 ? UINT64_MAX : static_cast<uint64_t>(position); }

uint32_t FontCheck::u32(uint64_t offset) const { return uint32_t{u16(offset)} << 16 | u16(offset + 2); }

// The first directory entry with the tag, as the library finds it; 0 when there is none.
uint32_t FontCheck::table(const char* tag) const {
  const uint64_t count = u16(4);
  for (uint64_t t = 0; t < count && inside(HEADER_SIZE + t * RECORD_SIZE, RECORD_SIZE); ++t) {
    const uint64_t record = HEADER_SIZE + t * RECORD_SIZE;
    if (std::memcmp(bytes_.data() + record, tag, 4) == 0) return u32(record + 8);
  }
  return 0;
}

// >>tables

FontCheck::FontCheck(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {
  if (size_ < HEADER_SIZE || size_ > MAX_FONT_SIZE) {
    size_ = 0;  // nothing fits
    return;
  }
  cmap_ = table("cmap");
  loca_ = table("loca");
  head_ = table("head");
  glyf_ = table("glyf");
  hhea_ = table("hhea");
  hmtx_ = table("hmtx");
  kern_ = table("kern");
  gpos_ = table("GPOS");
  const uint32_t maxp = table("maxp");
  numGlyphs_ = maxp ? u16(maxp + 4) : 0xffff;
  // The library takes the last encoding record it understands.
  const uint64_t records = cmap_ ? u16(cmap_ + 2) : 0;
  for (uint64_t i = 0; i < records; ++i) {
    const uint64_t record = cmap_ + 4 + 8 * i;
    const uint16_t platform = u16(record);
    const uint16_t encoding = u16(record + 2);
    if (platform == PLATFORM_UNICODE ||
        (platform == PLATFORM_MICROSOFT && (encoding == MS_UNICODE_BMP || encoding == MS_UNICODE_FULL)))
      indexMap_ = cmap_ + u32(record + 4);  // 32-bit, wrapping as the library's sum does
  }
  outside_ = false;  // judged by tablesFit
}

bool FontCheck::tablesFit() const {
  if (size_ < HEADER_SIZE) return false;
  const uint64_t count = u16(4);
  if (!inside(HEADER_SIZE, count * RECORD_SIZE)) return false;
  // Every table the library reads lies inside the file as its entry declares; the fixed-size ones
  // are long enough for the fields read from them.
  struct MinLength {
    const char* tag;
    uint32_t length;
  };
  static constexpr MinLength readTables[] = {{"cmap", 4}, {"loca", 0}, {"head", 54}, {"glyf", 0}, {"hhea", 36},
                                             {"hmtx", 0}, {"kern", 0}, {"GPOS", 0},  {"maxp", 6}};
  for (uint64_t t = 0; t < count; ++t) {
    const uint64_t record = HEADER_SIZE + t * RECORD_SIZE;
    const uint32_t offset = u32(record + 8), length = u32(record + 12);
    for (const MinLength& known : readTables)
      if (std::memcmp(bytes_.data() + record, known.tag, 4) == 0 && (!inside(offset, length) || length < known.length))
        return false;
  }
  // TrueType outlines only: without "glyf" the library would read CFF, unbounded by the file.
  if (!cmap_ || !loca_ || !head_ || !glyf_ || !hhea_ || !hmtx_) return false;
  outside_ = false;
  u16(head_ + 50);  // indexToLocFormat
  u16(hhea_ + 34);  // the number of long horizontal metrics
  u16(hhea_ + 8);   // ascent, descent, line gap end here
  const uint64_t records = u16(cmap_ + 2);
  if (!inside(cmap_ + 4, 8 * records) || indexMap_ == 0) return false;
  switch (u16(indexMap_)) {
    case 0: u16(indexMap_ + 2); break;
    case 4: u16(indexMap_ + 12); break;
    case 6: u16(indexMap_ + 8); break;
    case 12:
    case 13:
      // A binary search over the groups: all of them must lie inside.
      if (!inside(uint64_t{indexMap_} + 16, uint64_t{12} * u32(indexMap_ + 12))) return false;
      break;
    default: return false;  // format 2 and unknown formats: the library asserts
  }
  if (gpos_) {
    if (u16(gpos_) == 1 && u16(gpos_ + 2) == 0) {
      // Every pair walks every lookup and every pair-adjustment subtable: keep that bounded.
      const uint64_t lookupList = uint64_t{gpos_} + u16(gpos_ + 8);
      const uint64_t lookups = u16(lookupList);
      uint64_t steps = lookups;
      for (uint64_t i = 0; i < lookups && !outside_; ++i) {
        const uint64_t lookup = lookupList + u16(lookupList + 2 + 2 * i);
        if (u16(lookup) == 2) steps += u16(lookup + 4);
      }
      if (steps > MAX_KERNING_STEPS) return false;
    }
  } else if (kern_) {
    if (u16(kern_ + 2) >= 1 && u16(kern_ + 8) == 1 && !inside(uint64_t{kern_} + 18, uint64_t{6} * u16(kern_ + 10)))
      return false;
  }
  return !outside_;
}

// >>code points

std::optional<int> FontCheck::glyphFor(Rune codePoint) const {
  outside_ = false;
  const int cp = static_cast<int>(codePoint);
  const uint32_t map = indexMap_;
  int glyph = 0;
  switch (u16(map)) {
    case 0: {
      const int32_t bytes = u16(map + 2);
      if (cp < bytes - 6) glyph = u8(at(int64_t{map} + 6 + cp));
      break;
    }
    case 6: {
      const uint32_t first = u16(map + 6), count = u16(map + 8);
      if (uint32_t(cp) >= first && uint32_t(cp) < first + count)
        glyph = u16(at(int64_t{map} + 10 + int64_t{(uint32_t(cp) - first) * 2}));
      break;
    }
    case 4: {
      const uint16_t segcount = u16(map + 6) >> 1;
      uint16_t searchRange = u16(map + 8) >> 1;
      uint16_t entrySelector = u16(map + 10);
      const uint16_t rangeShift = u16(map + 12) >> 1;
      const uint32_t endCount = map + 14;
      uint32_t search = endCount;
      if (cp > 0xffff) break;
      // The library's offset variables wrap at 32 bits; what it adds to the pointer afterwards does not.
      if (cp >= u16(at(int64_t{search} + rangeShift * 2))) search += rangeShift * 2;
      search -= 2;
      while (entrySelector) {
        searchRange >>= 1;
        const uint16_t end = u16(at(int64_t{search} + searchRange * 2));
        if (cp > end) search += searchRange * 2;
        --entrySelector;
      }
      search += 2;
      const uint16_t item = static_cast<uint16_t>((search - endCount) >> 1);
      const int64_t segments = int64_t{map} + 14 + 2 + 2 * item;  // plus segcount × 2, 4 or 6
      const uint16_t start = u16(at(segments + segcount * 2));
      const uint16_t last = u16(at(int64_t{endCount} + 2 * item));
      if (cp < start || cp > last) break;
      const uint16_t offset = u16(at(segments + segcount * 6));
      if (offset == 0)
        glyph = static_cast<uint16_t>(cp + static_cast<int16_t>(u16(at(segments + segcount * 4))));
      else
        glyph = u16(at(int64_t{offset} + (cp - start) * 2 + segments + segcount * 6));
      break;
    }
    case 12:
    case 13: {
      const uint32_t groups = u32(map + 12);
      int32_t low = 0, high = static_cast<int32_t>(groups);
      while (low < high) {
        const int32_t mid = low + ((high - low) >> 1);
        const uint64_t group = uint64_t{map} + 16 + uint64_t(mid) * 12;
        const uint32_t startChar = u32(group), endChar = u32(group + 4);
        if (outside_) break;
        if (uint32_t(cp) < startChar) {
          high = mid;
        } else if (uint32_t(cp) > endChar) {
          low = mid + 1;
        } else {
          const uint32_t startGlyph = u32(group + 8);
          glyph = static_cast<int>(u16(map) == 12 ? startGlyph + uint32_t(cp) - startChar : startGlyph);
          break;
        }
      }
      break;
    }
    default: return std::nullopt;
  }
  // Every later call of the library indexes its tables by the glyph: it must exist.
  if (outside_ || glyph < 0 || glyph >= numGlyphs_) return std::nullopt;
  return glyph;
}

// >>glyphs

bool FontCheck::glyphFits(int glyph) {
  outside_ = false;
  horizontalMetricsFit(glyph);
  if (outside_) return false;
  const Outline& shape = outline(glyph, 0);
  return shape.fits;
}

bool FontCheck::horizontalMetricsFit(int glyph) const {
  const int64_t longMetrics = u16(hhea_ + 34);
  if (glyph < longMetrics) {
    u16(uint64_t{hmtx_} + 4 * uint64_t(glyph) + 2);
  } else {
    const int64_t advance = int64_t{hmtx_} + 4 * (longMetrics - 1);
    const int64_t bearing = int64_t{hmtx_} + 4 * longMetrics + 2 * (glyph - longMetrics);
    u16(at(advance));
    u16(at(bearing));
  }
  return !outside_;
}

// The glyph's offset as the library computes it; -1 for an empty or unknown glyph.
int32_t FontCheck::glyphOffset(int glyph) const {
  if (glyph >= numGlyphs_) return -1;
  const uint16_t format = u16(head_ + 50);
  if (format >= 2) return -1;
  int32_t first, second;
  if (format == 0) {
    first = static_cast<int32_t>(glyf_ + u16(uint64_t{loca_} + 2 * uint64_t(glyph)) * 2u);
    second = static_cast<int32_t>(glyf_ + u16(uint64_t{loca_} + 2 * uint64_t(glyph) + 2) * 2u);
  } else {
    first = static_cast<int32_t>(glyf_ + u32(uint64_t{loca_} + 4 * uint64_t(glyph)));
    second = static_cast<int32_t>(glyf_ + u32(uint64_t{loca_} + 4 * uint64_t(glyph) + 4));
  }
  return first == second ? -1 : first;
}

uint64_t FontCheck::outlineWork(int glyph) const {
  const auto found = outlines_.find(glyph);
  return found == outlines_.end() ? 0 : found->second.work;
}

const FontCheck::Outline& FontCheck::outline(int glyph, int depth) {
  auto found = outlines_.find(glyph);
  if (found != outlines_.end()) return found->second;
  Outline& result = outlines_[glyph];  // fits stays false while in progress: a cycle fails
  if (depth > MAX_COMPONENT_DEPTH) return result;
  Outline shape;
  Outline empty;  // no outline: one call, no vertices
  empty.fits = true;
  empty.calls = 1;
  const int32_t at = glyphOffset(glyph);
  if (!outside_) {
    if (at < 0) {
      shape = empty;
    } else {
      const int16_t contours = static_cast<int16_t>(u16(uint64_t(at)));
      u16(uint64_t(at) + 8);  // the bounding box, which sizes the bitmap
      if (contours > 0)
        shape = simpleOutline(uint64_t(at), contours);
      else if (contours < 0)
        shape = compositeOutline(uint64_t(at), depth);
      else
        shape = empty;
    }
  }
  if (outside_) shape.fits = false;
  Outline& slot = outlines_[glyph];  // the map may have grown meanwhile
  slot = shape;
  return slot;
}

FontCheck::Outline FontCheck::simpleOutline(uint64_t at, int16_t contours) const {
  Outline shape;
  const uint64_t endPoints = at + 10;
  const uint64_t instructions = u16(endPoints + 2 * uint64_t(contours));
  uint64_t p = endPoints + 2 * uint64_t(contours) + 2 + instructions;
  const int n = 1 + u16(endPoints + 2 * uint64_t(contours) - 2);
  if (outside_) return shape;

  std::vector<uint8_t> flags(static_cast<size_t>(n));
  uint8_t flag = 0, repeat = 0;
  for (int i = 0; i < n; ++i) {
    if (repeat == 0) {
      flag = u8(p++);
      if (flag & 8) repeat = u8(p++);
    } else {
      --repeat;
    }
    flags[size_t(i)] = flag;
  }
  // x, then y: a byte (bit 1 / 2 of the flag), the same as before (bit 4 / 5), or two bytes.
  for (int axis = 0; axis < 2; ++axis) {
    const uint8_t shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
    Range& range = axis == 0 ? shape.x : shape.y;
    int32_t value = 0;
    for (int i = 0; i < n; ++i) {
      if (flags[size_t(i)] & shortBit) {
        const int16_t delta = u8(p++);
        value += (flags[size_t(i)] & sameBit) ? delta : -delta;
      } else if (!(flags[size_t(i)] & sameBit)) {
        value += static_cast<int16_t>(u16(p));
        p += 2;
      }
      const int16_t stored = static_cast<int16_t>(value);
      range.low = std::min<int32_t>(range.low, stored);
      range.high = std::max<int32_t>(range.high, stored);
    }
  }
  if (outside_) return shape;
  // The library's conversion pass: a contour that starts off the curve looks at the point after it,
  // which must exist.
  int nextMove = 0, contour = 0;
  for (int i = 0; i < n; ++i) {
    if (nextMove != i) continue;
    if (!(flags[size_t(i)] & 1)) {
      if (i + 1 >= n) return shape;
      if (flags[size_t(i) + 1] & 1) ++i;
    }
    if (contour >= contours) return shape;
    nextMove = 1 + u16(endPoints + 2 * uint64_t(contour));
    ++contour;
  }
  shape.fits = !outside_;
  shape.calls = 1;
  shape.vertices = uint64_t(n) + 2 * uint64_t(contours);
  shape.work = shape.vertices;
  return shape;
}

FontCheck::Outline FontCheck::compositeOutline(uint64_t at, int depth) {
  Outline shape;
  shape.calls = 1;
  uint64_t component = at + 10;
  bool more = true;
  while (more) {
    const uint16_t flags = u16(component);
    const uint16_t glyph = u16(component + 2);
    component += 4;
    float m[6] = {1, 0, 0, 1, 0, 0};
    if (!(flags & 2)) return shape;  // matching points instead of an offset: the library asserts
    if (flags & 1) {
      m[4] = static_cast<int16_t>(u16(component));
      m[5] = static_cast<int16_t>(u16(component + 2));
      component += 4;
    } else {
      m[4] = static_cast<int8_t>(u8(component));
      m[5] = static_cast<int8_t>(u8(component + 1));
      component += 2;
    }
    auto scale = [&](uint64_t offset) { return static_cast<int16_t>(u16(offset)) / 16384.0f; };
    if (flags & (1 << 3)) {
      m[0] = m[3] = scale(component);
      component += 2;
    } else if (flags & (1 << 6)) {
      m[0] = scale(component);
      m[3] = scale(component + 2);
      component += 4;
    } else if (flags & (1 << 7)) {
      m[0] = scale(component);
      m[1] = scale(component + 2);
      m[2] = scale(component + 4);
      m[3] = scale(component + 6);
      component += 8;
    }
    if (outside_) return shape;
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    const float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);

    const Outline part = outline(glyph, depth + 1);
    if (!part.fits) return shape;
    shape.calls = saturatingAdd(shape.calls, part.calls);
    shape.vertices = saturatingAdd(shape.vertices, part.vertices);
    // The part is gathered anew for every component that names it, transformed, and then copied
    // with every vertex gathered before it into a fresh list: quadratic in the components.
    shape.work = saturatingAdd(shape.work, part.work);
    if (part.vertices > 0) shape.work = saturatingAdd(shape.work, saturatingAdd(part.vertices, shape.vertices));
    if (shape.calls > MAX_SHAPE_CALLS || shape.vertices > MAX_VERTICES) return shape;
    if (part.vertices > 0) {
      // The transform is linear: its extremes over the part's box lie at the box's corners.
      for (int32_t x : {part.x.low, part.x.high}) {
        for (int32_t y : {part.y.low, part.y.high}) {
          const float tx = sx * (m[0] * static_cast<float>(x) + m[2] * static_cast<float>(y) + m[4]);
          const float ty = sy * (m[1] * static_cast<float>(x) + m[3] * static_cast<float>(y) + m[5]);
          if (!(std::fabs(tx) <= MAX_COORDINATE && std::fabs(ty) <= MAX_COORDINATE)) return shape;
          shape.x.low = std::min(shape.x.low, static_cast<int32_t>(tx));
          shape.x.high = std::max(shape.x.high, static_cast<int32_t>(tx));
          shape.y.low = std::min(shape.y.low, static_cast<int32_t>(ty));
          shape.y.high = std::max(shape.y.high, static_cast<int32_t>(ty));
        }
      }
    }
    more = flags & (1 << 5);
  }
  shape.fits = !outside_;
  return shape;
}

// >>kerning

FontCheck::Kerning FontCheck::kerning(std::span<const int> glyphs, uint64_t maxWork) {
  Kerning result;
  const size_t n = glyphs.size();
  const auto keep = [&result](size_t i, size_t j, int units) {
    if (units != 0) result.pairs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), units});
  };
  if (!gpos_) {  // the "kern" table was checked whole
    outside_ = false;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) keep(i, j, legacyKerning(glyphs[i], glyphs[j]));
    if (outside_) {
      result.outcome = Kerning::Outcome::Outside;
      result.pairs.clear();
    }
    return result;
  }
  // The library walks the lookups anew for every pair, though all it looks up before the pair sets
  // depends on the first glyph alone: that part is walked once per first glyph.
  result.work = saturatingMultiply(n, firstGlyphWork());
  if (result.work > maxWork) {
    result.outcome = Kerning::Outcome::TooMuchWork;
    return result;
  }
  pairSets_.clear();
  std::vector<FirstGlyphWalk> walks;
  walks.reserve(n);
  for (int first : glyphs) {
    walks.push_back(walkFirstGlyph(first));
    result.work = saturatingAdd(result.work, saturatingMultiply(n, walks.back().secondWork));
    if (result.work > maxWork) {  // before its pair sets grow any further
      result.outcome = Kerning::Outcome::TooMuchWork;
      return result;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      outside_ = false;
      keep(i, j, kerningOf(walks[i], glyphs[j]));
      if (outside_) {
        result.outcome = Kerning::Outcome::Outside;
        result.pairs.clear();
        return result;
      }
    }
  }
  return result;
}

// A step per lookup and per pair-adjustment subtable, and the probes of each subtable's coverage
// search. A read outside the file counts nothing here: a walk that comes to it fails.
uint64_t FontCheck::firstGlyphWork() const {
  uint64_t work = 0;
  if (u16(gpos_) == 1 && u16(gpos_ + 2) == 0) {
    const uint64_t lookupList = uint64_t{gpos_} + u16(gpos_ + 8);
    const uint64_t lookups = u16(lookupList);
    work = lookups;
    for (uint64_t i = 0; i < lookups; ++i) {
      const uint64_t lookup = lookupList + u16(lookupList + 2 + 2 * i);
      if (u16(lookup) != 2) continue;
      const uint64_t subtables = u16(lookup + 4);
      for (uint64_t s = 0; s < subtables; ++s) {
        const uint64_t subtable = lookup + u16(lookup + 6 + 2 * s);
        const uint64_t coverage = subtable + u16(subtable + 2);
        const uint16_t format = u16(coverage);
        work += 1 + (format == 1 || format == 2 ? searchProbes(u16(coverage + 2)) : 0);
      }
    }
  }
  outside_ = false;
  return work;
}

// The library's walk up to the pair sets, which it leaves at the first covering subtable that is not
// a searchable format-1 one.
FontCheck::FirstGlyphWalk FontCheck::walkFirstGlyph(int first) {
  using End = FirstGlyphWalk::End;
  FirstGlyphWalk walk;
  walk.pairSets = pairSets_.size();
  outside_ = false;
  const auto ending = [&](End end) {
    walk.end = outside_ ? End::Outside : end;
    walk.pairSetsEnd = pairSets_.size();
    return walk;
  };
  if (u16(gpos_) != 1 || u16(gpos_ + 2) != 0) return ending(End::Zero);
  const uint64_t lookupList = uint64_t{gpos_} + u16(gpos_ + 8);
  const uint16_t lookups = u16(lookupList);
  for (uint64_t i = 0; i < lookups; ++i) {
    const uint64_t lookup = lookupList + u16(lookupList + 2 + 2 * i);
    const uint16_t type = u16(lookup);
    const uint16_t subtables = u16(lookup + 4);
    if (outside_) return ending(End::Outside);
    if (type != 2) continue;
    for (uint64_t s = 0; s < subtables; ++s) {
      const uint64_t subtable = lookup + u16(lookup + 6 + 2 * s);
      const uint16_t format = u16(subtable);
      const int32_t coverage = coverageIndex(subtable + u16(subtable + 2), first);
      if (outside_) return ending(End::Outside);
      if (coverage == -1) continue;
      if (format != 1 && format != 2) return ending(End::Zero);  // the library stops looking
      const uint16_t valueFormat1 = u16(subtable + 4), valueFormat2 = u16(subtable + 6);
      if (valueFormat1 != 4 || valueFormat2 != 0) return ending(End::Zero);
      if (format == 1) {
        const uint16_t pairSetCount = u16(subtable + 8);
        const uint64_t pairValues = subtable + u16(subtable + 10 + 2 * uint64_t(coverage));
        const uint16_t count = u16(pairValues);
        if (outside_ || coverage >= pairSetCount) return ending(End::Zero);
        pairSets_.push_back({pairValues, count});
        walk.secondWork += 1 + searchProbes(count);
        continue;  // a second glyph it lacks goes on to the next subtable
      }
      // Format 2 answers for every second glyph, from its class.
      walk.class1 = glyphClass(subtable + u16(subtable + 8), first);
      const uint64_t classDef2 = subtable + u16(subtable + 10);
      u16(subtable + 12);  // the class counts
      u16(subtable + 14);
      const uint16_t classFormat = u16(classDef2);
      walk.secondWork += 1 + (classFormat == 2 ? searchProbes(u16(classDef2 + 2)) : 0);
      walk.classes = subtable;
      return ending(End::Classes);
    }
  }
  return ending(End::Zero);
}

int FontCheck::kerningOf(const FirstGlyphWalk& walk, int second) const {
  for (size_t k = walk.pairSets; k < walk.pairSetsEnd; ++k) {
    const PairSet& set = pairSets_[k];
    int32_t low = 0, high = int32_t{set.count} - 1;
    while (low <= high && !outside_) {
      const int32_t mid = (low + high) >> 1;
      const uint64_t pair = set.at + 2 + 4 * uint64_t(mid);
      const int straw = u16(pair);
      if (second < straw)
        high = mid - 1;
      else if (second > straw)
        low = mid + 1;
      else
        return static_cast<int16_t>(u16(pair + 2));
    }
  }
  switch (walk.end) {
    case FirstGlyphWalk::End::Zero: return 0;
    case FirstGlyphWalk::End::Outside: outside_ = true; return 0;
    case FirstGlyphWalk::End::Classes: break;
  }
  const uint64_t subtable = walk.classes;
  const int32_t class2 = glyphClass(subtable + u16(subtable + 10), second);
  const uint16_t class1Count = u16(subtable + 12), class2Count = u16(subtable + 14);
  if (walk.class1 < 0 || walk.class1 >= class1Count || class2 < 0 || class2 >= class2Count) return 0;
  return static_cast<int16_t>(u16(subtable + 16 + 2 * (uint64_t(walk.class1) * class2Count) + 2 * uint64_t(class2)));
}

// The "kern" table's first subtable, horizontal, searched for the pair as one 32-bit key.
int FontCheck::legacyKerning(int first, int second) const {
  if (!kern_ || u16(kern_ + 2) < 1 || u16(kern_ + 8) != 1) return 0;
  const uint32_t needle = uint32_t(first) << 16 | uint32_t(second);
  int32_t low = 0, high = int32_t{u16(kern_ + 10)} - 1;
  while (low <= high) {
    const int32_t mid = (low + high) >> 1;
    const uint32_t straw = u32(kern_ + 18 + 6 * uint64_t(mid));
    if (needle < straw)
      high = mid - 1;
    else if (needle > straw)
      low = mid + 1;
    else
      return static_cast<int16_t>(u16(kern_ + 22 + 6 * uint64_t(mid)));
  }
  return 0;
}

int32_t FontCheck::coverageIndex(uint64_t coverage, int glyph) const {
  const uint16_t format = u16(coverage);
  if (format == 1) {
    const uint16_t count = u16(coverage + 2);
    int32_t low = 0, high = int32_t{count} - 1;
    while (low <= high && !outside_) {
      const int32_t mid = (low + high) >> 1;
      const int straw = u16(coverage + 4 + 2 * uint64_t(mid));
      if (glyph < straw)
        high = mid - 1;
      else if (glyph > straw)
        low = mid + 1;
      else
        return mid;
    }
  } else if (format == 2) {
    const uint64_t range = rangeRecord(coverage + 4, u16(coverage + 2), glyph);
    if (range != 0) return u16(range + 4) + glyph - u16(range);
  }
  return -1;
}

uint64_t FontCheck::rangeRecord(uint64_t records, uint16_t count, int glyph) const {
  int32_t low = 0, high = int32_t{count} - 1;
  while (low <= high && !outside_) {
    const int32_t mid = (low + high) >> 1;
    const uint64_t range = records + 6 * uint64_t(mid);
    const int start = u16(range), end = u16(range + 2);
    if (glyph < start)
      high = mid - 1;
    else if (glyph > end)
      low = mid + 1;
    else
      return range;
  }
  return 0;
}

int32_t FontCheck::glyphClass(uint64_t classDef, int glyph) const {
  const uint16_t format = u16(classDef);
  if (format == 1) {
    const int start = u16(classDef + 2), count = u16(classDef + 4);
    if (glyph >= start && glyph < start + count) return u16(classDef + 6 + 2 * uint64_t(glyph - start));
    return 0;
  }
  if (format == 2) {
    const uint64_t range = rangeRecord(classDef + 4, u16(classDef + 2), glyph);
    return range != 0 ? u16(range + 4) : 0;
  }
  return -1;
}

}  // namespace vondrel
