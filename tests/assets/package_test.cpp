// Tests over the game's real resource package "default" (assets/default, embedded by the library
// quorvath_assets): its listing, every sound, both enemy models, the level definitions, the font and
// the credits, each read through the engine's own loaders as the game reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "resources.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"

namespace vondrel {

// Googletest finds this overload through argument-dependent lookup because it sits in
// ResourceEntry's namespace, so a failed comparison of entry lists prints each entry as its kind
// and name instead of raw bytes.
void PrintTo(const ResourceEntry& entry, std::ostream* out) {
  *out << (entry.kind == ResourceEntryKind::File ? "File " : "Directory ") << entry.name;
}

namespace {

using test::ExpectError;

// Shorthands that build the expected entries for List; dir below does the same for folders.
ResourceEntry file(std::string name) { return {ResourceEntryKind::File, std::move(name)}; }
ResourceEntry dir(std::string name) { return {ResourceEntryKind::Directory, std::move(name)}; }

// >>listing

TEST(DefaultPackage, HoldsExactlyTheGamesFiles) {
  // The comparison is order-sensitive, so this list is the package's order: ascending byte order
  // of the full path. Upper-case 'E' sorts before every lower-case name, "hit-01" sorts before
  // "hit_board" ('-' is below '_'), and "roar.ogg" sorts before "roar1.ogg" ('.' is below '1').
  // Adding, renaming or removing an asset fails here until this list is updated.
  const std::vector<std::string_view> expected = {
      "Evil Empire.ttf", "board_sliding.ogg", "bullet_fired.ogg", "credits.txt", "fail.ogg", "hit-01.ogg",
      "hit-enemy-02.ogg", "hit_board.ogg", "hit_enemy.ogg", "hit_wall_new.ogg", "levels/chaos/config.ini",
      "levels/chaos/enemy.glb", "levels/chaos/track.ogg", "levels/death/config.ini", "levels/death/enemy.glb",
      "levels/death/track.ogg", "levels/death/wallpaper.png", "roar.ogg", "roar1.ogg", "roar2.ogg", "swing.ogg",
      "title.ogg", "title_won.ogg", "wind.ogg"};
  std::vector<std::string_view> paths;
  // Collects each file record's full path, with folders as slash-separated prefixes, in the order
  // the package keeps them.
  for (const ResourceFile& f : bundledResources.package("default").files) paths.push_back(f.path);
  EXPECT_EQ(paths, expected);
}

// List returns the direct children of one folder, not the flat path list checked above.
TEST(DefaultPackage, ListsLikeTheGameExpects) {
  const std::vector<ResourceEntry> levels = {dir("chaos"), dir("death")};
  std::vector<ResourceEntry> top;
  for (const char* name : {"Evil Empire.ttf", "board_sliding.ogg", "bullet_fired.ogg", "credits.txt", "fail.ogg",
                           "hit-01.ogg", "hit-enemy-02.ogg", "hit_board.ogg", "hit_enemy.ogg", "hit_wall_new.ogg",
                           "roar.ogg", "roar1.ogg", "roar2.ogg", "swing.ogg", "title.ogg", "title_won.ogg", "wind.ogg"})
    top.push_back(file(name));
  // At the top level the 17 files come first, in the same byte order, and the folder comes after
  // them.
  top.push_back(dir("levels"));
  ASSERT_EQ(top.size(), 18u);  // 17 files, then the folder
  struct Case {
    const char* directory;
    std::vector<ResourceEntry> entries;
  };
  // The five "levels" spellings must all give the same children: a leading "./" or "/" and a
  // trailing slash or backslash are ignored. "lev" is only a prefix of "levels", so it matches no
  // folder and gives an empty list rather than an error.
  const Case cases[] = {
      {"levels", levels},
      {"./levels", levels},
      {"/levels", levels},
      {"levels/", levels},
      {"levels\\", levels},
      {"levels/death", {file("config.ini"), file("enemy.glb"), file("track.ogg"), file("wallpaper.png")}},
      {"levels/chaos", {file("config.ini"), file("enemy.glb"), file("track.ogg")}},
      {"", top},
      {"lev", {}},
  };
  // SCOPED_TRACE names the failing directory, because every case runs in this one test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(List(c.directory, "default"), c.entries);
  }
}

TEST(DefaultPackage, AudioTypeIsJudgedByExtensionAndLookupIsExact) {
  // "wind.wav" fails on its type, not as missing, so the extension is judged before the lookup.
  // "WIND.OGG" gets past the type check and then is not found, so the extension check ignores case
  // but the path lookup does not.
  ExpectError([] { LoadAudio("wind.wav", "default"); }, "Exception", "Unsupported audio file type: wind.wav");
  ExpectError([] { LoadAudio("WIND.OGG", "default"); }, "Exception", "Resource WIND.OGG not found");
}

// >>sounds

enum class Kind { Effect, Roar, LoopedEffect, Music };

// One expected sound. The test's length and loudness bounds depend on kind.
struct SoundCase {
  const char* path;
  int channels;
  Kind kind;
  // Stereo frames after decoding, at 44100 per second; board_sliding's 44100 frames are exactly
  // one second.
  uint64_t frames;
  // Of the decoded frames (framesHash), as the reader has always decoded them: the Windows build has
  // always decoded some samples differently.
  uint64_t linuxHash;
  uint64_t windowsHash;
};

// Row order is only the order of checking. Lengths follow from the frame counts: hit_board is 9702
// / 44100 = 0.22 s, and title is 2540160 / 44100 = 57.6 s.
const SoundCase SOUNDS[] = {
    {"hit_board.ogg", 1, Kind::Effect, 9702, 0xdfd8a914ce37fc8d, 0xbc03176123003319},
    {"hit_wall_new.ogg", 1, Kind::Effect, 30870, 0x863e0c3a6731a505, 0xc4dce5ff9226c7d1},
    {"hit_enemy.ogg", 1, Kind::Effect, 15435, 0x8638f968bd1e9221, 0x774c7796048c4f79},
    {"hit-enemy-02.ogg", 2, Kind::Effect, 37485, 0xa4fb246d842f09e9, 0xdfd512c9a0a9bbe2},
    {"hit-01.ogg", 2, Kind::Effect, 39690, 0xc2e328b9dcb50de7, 0x19254f851a0ea56f},
    {"swing.ogg", 2, Kind::Effect, 14994, 0xdf1248cd244efc30, 0xc5906fb707465914},
    {"fail.ogg", 2, Kind::Effect, 63945, 0xc9d5aa530b8309bf, 0xdcca0c0f6b060f8c},
    {"bullet_fired.ogg", 2, Kind::Effect, 24255, 0xa8327328243edf82, 0x5f0d04a3df01dfc0},
    {"roar.ogg", 2, Kind::Roar, 127890, 0x7e0b4e8f81be9ab8, 0x1e9e10a04b837181},
    {"roar1.ogg", 2, Kind::Roar, 105840, 0xddb4aa6336795340, 0x833076aa2c9b09c4},
    {"roar2.ogg", 2, Kind::Roar, 127890, 0xca2ed82ae60151aa, 0x124c81babe46f63e},
    {"board_sliding.ogg", 2, Kind::LoopedEffect, 44100, 0xa95a7343c810833b, 0xbfd6daf353810969},
    {"title.ogg", 2, Kind::Music, 2540160, 0xc836972e5eb3686b, 0x3c1bc06391ea8976},
    {"title_won.ogg", 2, Kind::Music, 1764000, 0x8b13f663e6e24af4, 0x4aa7d083ffe41d75},
    {"wind.ogg", 2, Kind::Music, 1984500, 0x5f8fb1a4acb2b99b, 0xa3e0638fc398f1f3},
    {"levels/chaos/track.ogg", 2, Kind::Music, 2709504, 0x5c047d4df9884d64, 0xf69c279ff23bb2f5},
    {"levels/death/track.ogg", 2, Kind::Music, 2794176, 0xc1088403e1c77a79, 0x5f6f054f8d6e888f},
};

// A double, so frames.size() / RATE divides in floating point instead of truncating to whole
// seconds.
constexpr double RATE = 44100;

// Channel count and rate as the Vorbis identification header states them (the decoder turns every
// sound into stereo frames, so the count is read where the file keeps it).
std::pair<int, uint32_t> vorbisHeader(std::string_view path) {
  // Reads the whole file into memory; only the first identification packet is inspected.
  const std::string bytes = LoadResource(path, "default").readRestAsString();
  // A Vorbis identification header starts with packet type 1 followed by the six letters "vorbis";
  // the first such match is taken.
  const size_t at = bytes.find("\x01vorbis");
  // The header needs 16 bytes from the marker: 7 for the marker, 4 for the version, 1 for channels
  // and 4 for the rate. A short or missing header returns {0, 0}, which fails both expectations
  // instead of reading past the end.
  if (at == std::string::npos || at + 16 > bytes.size()) return {0, 0};
  // Going through uint8_t first keeps bytes above 127 from sign-extending into the high bits.
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
  // The rate is stored little-endian: 44100 is the bytes 0x44, 0xAC, 0, 0.
  return {static_cast<int>(byte(11)), byte(12) | byte(13) << 8 | byte(14) << 16 | byte(15) << 24};
}

// Widening to int lets -32768 become 32768 without overflow. An empty vector gives 0, which dbfs
// turns into minus infinity.
int peakOf(const std::vector<Sample>& frames) {
  int peak = 0;
  for (const Sample& s : frames) peak = std::max({peak, std::abs(int{s[0]}), std::abs(int{s[1]})});
  return peak;
}

// FNV-1a over the frames' bytes: each sample little-endian, left then right.
uint64_t framesHash(const std::vector<Sample>& frames) {
  // The standard 64-bit FNV-1a offset basis; the multiplier below is the 64-bit FNV prime.
  uint64_t hash = 14695981039346656037u;
  for (const Sample& frame : frames)
    for (const int16_t sample : frame)
      for (const int shift : {0, 8}) hash = (hash ^ ((static_cast<uint16_t>(sample) >> shift) & 0xFF)) * 1099511628211u;
  return hash;
}

// Relative to 32768, so full scale 32767 gives about -0.0003 dB and 16384 gives -6.02 dB.
double dbfs(int peak) { return 20 * std::log10(peak / 32768.0); }

TEST(DefaultPackage, EverySoundDecodesWithItsChannelsLengthAndLevel) {
  for (const SoundCase& c : SOUNDS) {
    SCOPED_TRACE(c.path);
    const auto [channels, rate] = vorbisHeader(c.path);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, 44100u);
    const SoundData sound = LoadAudio(c.path, "default");
    // SoundData dereferences to the decoded frame vector; the reference stays valid while sound
    // lives.
    const std::vector<Sample>& frames = *sound;
    // ASSERT leaves the whole test function, so an empty sound also skips every sound after it in
    // the table.
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.size(), c.frames);
#ifdef _WIN32
    EXPECT_EQ(framesHash(frames), c.windowsHash) << "the same samples, bit for bit";
#else
    EXPECT_EQ(framesHash(frames), c.linuxHash) << "the same samples, bit for bit";
#endif
    // A mono source decodes with both sides equal in every frame. A stereo source must differ in
    // at least one frame, or it would pass as mono.
    const bool sameSides = std::all_of(frames.begin(), frames.end(), [](const Sample& s) { return s[0] == s[1]; });
    EXPECT_EQ(sameSides, c.channels == 1) << "mono sounds repeat one channel, stereo ones do not";

    const double seconds = frames.size() / RATE;
    const double peak = dbfs(peakOf(frames));
    switch (c.kind) {
      case Kind::Effect:
      case Kind::LoopedEffect:
        EXPECT_LE(seconds, 1.5);
        break;
      case Kind::Roar:
        EXPECT_LE(seconds, 3.0);
        break;
      case Kind::Music:
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 90.0);
        break;
    }
    // Below full scale everywhere, and loud enough to be heard: effects near -3 dBFS, the music just
    // under full scale or, for the dense wind, lower, the sliding loop far lower.
    EXPECT_LT(peak, -0.5);
    // The lower bounds are -20 dBFS for the looped effect, -12 for music and -6 for effects and
    // roars; the upper bound of -0.5 dBFS applies to all.
    EXPECT_GT(peak, c.kind == Kind::LoopedEffect ? -20.0 : c.kind == Kind::Music ? -12.0 : -6.0);
    if (c.kind == Kind::Effect || c.kind == Kind::Roar) {
      // No silence ahead of a hit: it sounds within the first 5 ms.
      const auto loud = std::find_if(frames.begin(), frames.end(), [](const Sample& s) {
        return std::abs(int{s[0]}) > 300 || std::abs(int{s[1]}) > 300;
      });
      // 220 frames at 44100 Hz is just under 5 ms.
      EXPECT_LT(loud - frames.begin(), 220);
    }
  }
}

TEST(DefaultPackage, LoopsRunFromTheLastSampleIntoTheFirstWithoutAClick) {
  // Frames examined at each end to learn how large a normal step between neighbouring samples is.
  constexpr size_t neighbourhood = 256;
  for (const SoundCase& c : SOUNDS) {
    // Only music and the looped effect are played looping, so only they must join end to start.
    if (c.kind != Kind::Music && c.kind != Kind::LoopedEffect) continue;
    SCOPED_TRACE(c.path);
    const SoundData sound = LoadAudio(c.path, "default");
    const std::vector<Sample>& frames = *sound;
    // Makes sure both 256-frame windows fit and do not overlap.
    ASSERT_GT(frames.size(), 2 * neighbourhood);
    for (int side = 0; side < 2; ++side) {
      // The int16_t samples promote to int before subtracting, so a jump from -32768 to 32767 is
      // 65535, not an overflow.
      const auto step = [&](size_t from, size_t to) { return std::abs(frames[to][side] - frames[from][side]); };
      int largest = 0;
      for (size_t i = frames.size() - neighbourhood; i + 1 < frames.size(); ++i) largest = std::max(largest, step(i, i + 1));
      for (size_t i = 0; i + 1 < neighbourhood; ++i) largest = std::max(largest, step(i, i + 1));
      // The wrap from the last frame to frame 0 may be no bigger than the largest step seen in
      // either window: if that step is 900, a wrap of 1200 fails.
      EXPECT_LE(step(frames.size() - 1, 0), largest) << "channel " << side;
    }
  }
}

// >>models

// The game's default material type: the model's material must fit it.
const MaterialType DEFAULT_MATERIAL_TYPE = {
    "default material",
    {{"position", DataType::Vec3F32}, {"color", DataType::Vec4F32}, {"texcoord_0", DataType::Vec2F32}},
    {{"glow", DataType::Float32}, {"transparency", DataType::Float32}},
    {{"baseTexture", DataType::TextureType}},
};

using Point = std::array<double, 2>;
using Triangle = std::array<Point, 3>;

// Twice the signed area of triangle o, a, b; positive when the three points turn
// counter-clockwise.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Separating axes: the interiors of the two triangles are apart (sharing an edge or a corner is fine).
bool apart(const Triangle& s, const Triangle& t) {
  // Tolerance so that triangles touching along an edge or at a corner count as apart despite
  // rounding.
  constexpr double eps = 1e-12;
  // For two triangles in the plane, the six edge normals are the only axes that need testing.
  for (const Triangle* tri : {&s, &t}) {
    for (int i = 0; i < 3; ++i) {
      const Point& a = (*tri)[i];
      const Point& b = (*tri)[(i + 1) % 3];
      // (ax, ay) is perpendicular to edge a→b.
      const double ax = a[1] - b[1], ay = b[0] - a[0];
      double sMin = 1e30, sMax = -1e30, tMin = 1e30, tMax = -1e30;
      for (const Point& p : s) sMin = std::min(sMin, ax * p[0] + ay * p[1]), sMax = std::max(sMax, ax * p[0] + ay * p[1]);
      for (const Point& p : t) tMin = std::min(tMin, ax * p[0] + ay * p[1]), tMax = std::max(tMax, ax * p[0] + ay * p[1]);
      // Projections that only touch (sMax equal to tMin) count as separated, which is what lets
      // neighbours share an edge.
      if (sMax <= tMin + eps || tMax <= sMin + eps) return true;
    }
  }
  // No separating axis among the six, so the interiors overlap.
  return false;
}

// The model's triangles where the game puts them: flattened, scaled by 0.2 and moved to (0.5, 0.3).
std::vector<Triangle> placedTriangles(const MeshObject& mesh) {
  // at() throws if the mesh has no position data, and positions.at below throws on an index past
  // the end.
  const std::vector<Vec3f>& positions = getValues<Vec3f>(mesh.vertexData.at("position"));
  std::vector<Triangle> out;
  for (const SmallTriangle& t : mesh.smallIndices()) {
    Triangle tri;
    for (int k = 0; k < 3; ++k) {
      const Vec3f& p = positions.at(t[k]);
      // z is dropped, so a vertex at (1, 1) lands at (0.7, 0.5).
      tri[k] = {0.5 + 0.2 * p[0], 0.3 + 0.2 * p[1]};
    }
    out.push_back(tri);
  }
  return out;
}

TEST(DefaultPackage, EnemyModelsAreFlatTexturedSilhouettesInsideThePlayfield) {
  std::vector<std::vector<Triangle>> models;
  for (const char* path : {"levels/chaos/enemy.glb", "levels/death/enemy.glb"}) {
    SCOPED_TRACE(path);
    const std::vector<MeshTree> trees = LoadMeshes(path, DEFAULT_MATERIAL_TYPE, "default");
    ASSERT_EQ(trees.size(), 1u);
    // Flattens the tree into its meshes; the enemy must be exactly one.
    const std::vector<Mesh> meshes = toSeq(trees[0]);
    ASSERT_EQ(meshes.size(), 1u);
    const MeshObject& mesh = *meshes[0];

    ASSERT_TRUE(mesh.material);
    EXPECT_EQ(mesh.material->theType, DEFAULT_MATERIAL_TYPE);
    const DataList& textures = mesh.material->attributes.at("baseTexture");
    ASSERT_EQ(textures.len, 1);
    const Texture texture = getValue<Texture>(textures, 0);
    // The base texture must be a colour image, at least 16 pixels wide.
    ASSERT_FALSE(texture.isGrayscale());
    EXPECT_GE(texture.colorImage()->width, 16u);
    EXPECT_TRUE(mesh.vertexData.contains("texcoord_0"));

    // Exact zero depth, which makes dropping z in placedTriangles lossless.
    for (const Vec3f& p : getValues<Vec3f>(mesh.vertexData.at("position"))) EXPECT_EQ(p[2], 0.0f);
    const std::vector<Triangle> triangles = placedTriangles(mesh);
    EXPECT_GE(triangles.size(), 80u);
    EXPECT_LE(triangles.size(), 250u);
    for (size_t i = 0; i < triangles.size(); ++i) {
      const Triangle& t = triangles[i];
      // Half the absolute cross product is the area in placed coordinates, where the whole
      // playfield spans 0 to 1.
      EXPECT_GT(std::abs(cross(t[0], t[1], t[2])) / 2, 1e-6) << "triangle " << i << " is degenerate";
      for (const Point& p : t) {
        // Between the walls, clear of the top wall (the enemy bobs by 0.03) and far above the board.
        EXPECT_GT(p[0], 0.05);
        EXPECT_LT(p[0], 0.95);
        EXPECT_GT(p[1], 0.05);
        EXPECT_LT(p[1], 0.7);
      }
      // Every pair is tested once; at the 250-triangle limit that is 31125 pairs.
      for (size_t j = i + 1; j < triangles.size(); ++j)
        EXPECT_TRUE(apart(t, triangles[j])) << "triangles " << i << " and " << j << " overlap";
    }
    models.push_back(triangles);
  }
  // Differing triangle counts are taken as evidence that the two levels ship different models.
  EXPECT_NE(models[0].size(), models[1].size()) << "the two enemies differ";
}

// >>levels, font, credits

TEST(DefaultPackage, LevelDefinitionsHoldTheirFourKeys) {
  struct Case {
    const char* path;
    const char* name;
    const char* type;
    const char* background1;
    const char* background2;
  };
  const Case cases[] = {
      {"levels/chaos/config.ini", "The Leviathan", "chaos", "00003fff", "000002ff"},
      {"levels/death/config.ini", "The Grim Reaper", "death", "290029ff", "110011ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Config config = LoadConfig(c.path, "default");
    // The empty section name selects keys that appear before any section header.
    EXPECT_EQ(config.value("", "name"), c.name);
    EXPECT_EQ(config.value("", "type"), c.type);
    // Colours are compared as the exact text in the file.
    EXPECT_EQ(config.value("", "background1"), c.background1);
    EXPECT_EQ(config.value("", "background2"), c.background2);
    const std::string text = LoadResource(c.path, "default").readRestAsString();
    // Exactly four newline-terminated lines, so the file holds these four keys and nothing else.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  }
}

TEST(DefaultPackage, GameFontHoldsEveryCharacterTheGameShows) {
  std::u32string charset;
  // Code points 9 to 13 are tab, line feed, vertical tab, form feed and carriage return; 32 to 126
  // are the 95 printable ASCII characters.
  for (char32_t c = 9; c <= 13; ++c) charset += c;
  for (char32_t c = 32; c <= 126; ++c) charset += c;
  const std::u32string additional = U"\u00e4\u00fc\u00f6\u00e1";
  Font font;
  const std::string log = test::CaptureLog(LogLevel::lvlWarn, [&] {
    font = LoadFont("Evil Empire.ttf", "", 100, additional, charset, "default");
  });
  EXPECT_EQ(font.name, "Evil Empire");
  EXPECT_FLOAT_EQ(font.lineHeight, 100);
  // 5 + 95 + 4 = 104, so every requested character gets an entry, including the five reported as
  // having no glyph.
  EXPECT_EQ(font.glyphs.size(), 104u);
  // Only the layout controls (tab, line and page breaks) are without a glyph of their own.
  for (char32_t c = 9; c <= 13; ++c) EXPECT_NE(log.find("(" + std::to_string(c) + ") has no glyph"), std::string::npos);
  size_t warnings = 0;
  // Counts every warning in the captured log; five means no printable or extra character was
  // missing.
  for (size_t at = log.find("WARN "); at != std::string::npos; at = log.find("WARN ", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 5u) << log;
  // A U"" literal used as a range includes its terminating zero, hence the skip.
  for (char32_t c : U"AMgQ\u00e4\u00e1") {
    if (c == 0) continue;
    EXPECT_GT(font.glyphs.at(c).dimension[0], 1.0f) << uint32_t(c);
  }
  // The font carries kerning, and the game's pairs use it.
  EXPECT_TRUE(std::any_of(font.kerning.begin(), font.kerning.end(), [](const auto& k) { return k.second != 0; }));
}

TEST(DefaultPackage, CreditsArePlainShortLinesNamingTheFontAndItsLicence) {
  const std::string text = LoadResource("credits.txt", "default").readRestAsString();
  ASSERT_FALSE(text.empty());
  // The final newline means the last line is counted like every other.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  size_t start = 0, lines = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line(text.data() + start, end - start);
    // Each line is at most 45 characters and holds only printable ASCII, with no tabs.
    EXPECT_LE(line.size(), 45u) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 32 && c < 127; })) << line;
    start = end + 1;
    ++lines;
  }
  EXPECT_GT(lines, 20u);
  // The font's credit and the name of its licence must appear verbatim.
  for (const char* needle : {"Gamaliel", "Rafael Ferran i Peralta", "SIL Open Font License"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
}

}  // namespace
}  // namespace vondrel
