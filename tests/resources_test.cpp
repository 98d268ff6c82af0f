/*
 * Tests the resource layer against the packages built for the test run. bundledResources must hold
 * every file of the fixture tree byte for byte. LoadResource and loadResource_intern must find
 * only exact paths, and both must fail with the same error kind and message. normalizeDir and List
 * must shape directory names and sort listings. Each typed loader (audio, font, config, meshes) is
 * checked against its reader run on the same resource's Stream, so the expectations do not rest on
 * fixed decoded values.
 */
#include "resources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "resources/audio.hpp"
#include "resources/font.hpp"
#include "resources/mesh.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"

namespace vondrel {

// Lets GoogleTest print a ResourceEntry as "File name" or "Directory name" when comparisons of
// entry vectors fail; it sits in the vondrel namespace so argument-dependent lookup finds it.
void PrintTo(const ResourceEntry& entry, std::ostream* out) {
  *out << (entry.kind == ResourceEntryKind::File ? "File " : "Directory ") << entry.name;
}

namespace {

using test::ExpectError;

// The test packages (tests/CMakeLists.txt): "default" is the tree fixtures/resources plus these files
// from the readers' fixtures; "other" holds "credits.txt" with the bytes of levels/alpha/config.ini;
// "empty" holds nothing.
const std::vector<std::string> FILES_ADDED = {"fonts/Serif Condensed.ttf", "levels/alpha/enemy.glb",
                                              "levels/alpha/track.ogg", "levels/beta/TRACK.AU"};

// Takes the stream by value, so a temporary from LoadResource can be passed straight in and read
// to its end.
std::string readAll(Stream stream) { return stream.readRestAsString(); }

// Shorthands for building the expected entries of the List cases.
ResourceEntry file(std::string name) { return {ResourceEntryKind::File, std::move(name)}; }
ResourceEntry dir(std::string name) { return {ResourceEntryKind::Directory, std::move(name)}; }

// >>the table

TEST(bundledResources, HoldsEveryFileOfTheTreeByteForByte) {
  namespace fs = std::filesystem;
  // Building the root from a u8string makes the macro's bytes count as UTF-8, so the non-ASCII
  // file name in the tree is found as such.
  const fs::path root(std::u8string(reinterpret_cast<const char8_t*>(VONDREL_RESOURCE_FIXTURES)));
  std::map<std::string, std::string> onDisk;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // The key is the path below the root with forward slashes, as UTF-8 bytes, e.g.
    // "levels/beta/notes/deep.txt"; LoadResource is then asked for exactly that string.
    const std::u8string rel = fs::relative(entry.path(), root).generic_u8string();
    std::ifstream in(entry.path(), std::ios::binary);
    ASSERT_TRUE(in) << entry.path();
    // Read in binary mode, so the expected bytes keep the file's line endings as stored.
    onDisk[std::string(rel.begin(), rel.end())] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The tree's odd members must really be there, or this test proves less than it claims.
  ASSERT_EQ(onDisk.at("empty.txt"), "");
  ASSERT_TRUE(onDisk.contains("levels/beta/\u00fcber.txt"));
  ASSERT_TRUE(onDisk.contains("levels/beta/notes/deep.txt"));

  const ResourcePackage& package = bundledResources.package("default");
  // The package holds the tree plus the FILES_ADDED files, so a count off by one means a file left
  // out or an extra one packed.
  EXPECT_EQ(package.files.size(), onDisk.size() + FILES_ADDED.size());
  for (const auto& [path, bytes] : onDisk) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readAll(LoadResource(path, "default")), bytes);
  }
  // The added files come from other fixtures, so only their presence and non-zero size are checked
  // here.
  for (const std::string& path : FILES_ADDED) EXPECT_GT(LoadResource(path, "default").size(), 0u) << path;
}

TEST(LoadResource, FindsExactPathsOfOnePackage) {
  EXPECT_EQ(readAll(LoadResource("credits.txt", "default")), "Made by the Vondrel test team.\nThanks for playing.\n");
  // The internal lookup must give the same bytes as the public one.
  EXPECT_EQ(readAll(loadResource_intern("credits.txt", "default")), readAll(LoadResource("credits.txt", "default")));
  // Same path, other package, other bytes.
  EXPECT_EQ(readAll(LoadResource("credits.txt", "other")), readAll(LoadResource("levels/alpha/config.ini", "default")));
  // A stream over the empty file is at its end and fails on the first read.
  Stream empty = LoadResource("empty.txt", "default");
  // Before any read the stream over the zero-byte file already reports its end.
  EXPECT_TRUE(empty.atEnd());
  ExpectError([&] { empty.read<uint8_t>(); }, "IOError", "cannot read from stream");
}

TEST(LoadResource, MissingPackagesAndPaths) {
  struct Case {
    const char* path;
    const char* package;
    const char* kind;
    const char* message;
  };
  // Package names are looked up first and throw KeyError, case included; paths are matched as
  // given, with no case folding, no stripping of "./" or "/", and directories are not entries.
  const Case cases[] = {
      {"credits.txt", "nope", "KeyError", "key not found: nope"},
      {"credits.txt", "Default", "KeyError", "key not found: Default"},
      {"missing.txt", "default", "Exception", "Resource missing.txt not found"},
      {"Credits.txt", "default", "Exception", "Resource Credits.txt not found"},      // case counts
      {"./credits.txt", "default", "Exception", "Resource ./credits.txt not found"},  // no normalisation
      {"/credits.txt", "default", "Exception", "Resource /credits.txt not found"},
      {"levels/alpha", "default", "Exception", "Resource levels/alpha not found"},  // no directory entries
      {"levels/alpha/", "default", "Exception", "Resource levels/alpha/ not found"},
      {"", "default", "Exception", "Resource  not found"},
      {"credits.txt", "empty", "Exception", "Resource credits.txt not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + ": " + c.path);
    // Both lookups must fail the same way for every case.
    ExpectError([&] { LoadResource(c.path, c.package); }, c.kind, c.message);
    ExpectError([&] { loadResource_intern(c.path, c.package); }, c.kind, c.message);
  }
}

// >>listing

TEST(normalizeDir, TurnsBackslashesThenStripsThenEndsWithASlash) {
  // Backslashes become slashes, then one leading "./" is removed, then one leading "/", then a
  // slash is appended unless nothing is left. Trace of ".\\\\levels" (the characters dot, two
  // backslashes, levels): ".//levels", then "/levels", then "levels", then "levels/".
  const std::pair<const char*, const char*> cases[] = {
      {"levels", "levels/"},
      {"./levels", "levels/"},
      {"/levels", "levels/"},
      {".//levels", "levels/"},  // "./" first, then "/"
      {"levels/", "levels/"},
      {"levels\\beta", "levels/beta/"},
      {"levels\\beta\\", "levels/beta/"},
      {"", ""},
      {"./", ""},
      {"/", ""},
      {"//levels", "/levels/"},     // one leading "/" only
      {"././levels", "./levels/"},  // one leading "./" only
      {"\\levels", "levels/"},  // backslashes turn before the lead is stripped
      {".\\levels", "levels/"},
      {".\\\\levels", "levels/"},
  };
  // The message names the input, since the cases are not separate tests.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeDir(in), out) << "normalizeDir(\"" << in << "\")";
}

TEST(List, FilesThenDirectoriesEachByName) {
  // Files come before directories and each group is sorted by bytes, so "Zebra notes.txt" precedes
  // "credits.txt"; the file "levels.txt" and the directory "levels" both appear.
  const std::vector<ResourceEntry> top = {file("Zebra notes.txt"), file("credits.txt"), file("empty.txt"),
                                          file("levels.txt"),      dir("fonts"),        dir("levels")};
  // Only direct children are listed: the two subdirectories, not the files inside them.
  const std::vector<ResourceEntry> levels = {dir("alpha"), dir("beta")};
  const std::vector<ResourceEntry> alpha = {file("config.ini"), file("enemy.glb"), file("track.ogg")};
  // Capitals before lower case, a name outside ASCII after both, the folder last.
  const std::vector<ResourceEntry> beta = {file("TRACK.AU"), file("config.ini"), file("\u00fcber.txt"), dir("notes")};
  struct Case {
    const char* directory;
    const char* package;
    std::vector<ResourceEntry> entries;
  };
  // Every spelling that normalizes to the same directory lists the same entries; a partial name, a
  // missing directory, a file path or another case give an empty list, not an error.
  const Case cases[] = {
      {"", "default", top},
      {"./", "default", top},
      {"levels", "default", levels},
      {"./levels", "default", levels},
      {"/levels", "default", levels},
      {"levels/", "default", levels},
      {"levels\\", "default", levels},
      {".\\levels", "default", levels},
      {"\\levels", "default", levels},
      {"levels/alpha", "default", alpha},
      {"levels\\beta", "default", beta},
      {"levels/beta/notes", "default", {file("deep.txt")}},
      {"lev", "default", {}},  // the beginning of a name is no directory
      {"levels/gamma", "default", {}},
      {"levels/alpha/config.ini", "default", {}},  // nor is a file
      {"Levels", "default", {}},
      {"", "other", {file("credits.txt")}},
      {"", "empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + ": \"" + c.directory + "\"");
    EXPECT_EQ(List(c.directory, c.package), c.entries);
  }
  // Only an unknown package makes List throw.
  ExpectError([] { List("levels", "nope"); }, "KeyError", "key not found: nope");
}

// >>typed loaders

TEST(LoadAudio, TheExtensionInAnyCaseChoosesTheReader) {
  Stream ogg = LoadResource("levels/alpha/track.ogg", "default");
  const SoundData vorbis = LoadAudio("levels/alpha/track.ogg", "default");
  // A non-empty result keeps the comparison below from passing on two empty sounds.
  ASSERT_FALSE(vorbis->empty());
  EXPECT_EQ(*vorbis, *ReadVorbis(ogg));

  // The Vorbis reader would refuse these bytes.
  Stream au = LoadResource("levels/beta/TRACK.AU", "default");
  // An upper-case ".AU" extension still chooses the AU reader.
  const SoundData sun = LoadAudio("levels/beta/TRACK.AU", "default");
  ASSERT_FALSE(sun->empty());
  EXPECT_EQ(*sun, *ReadAU(au));
}

TEST(LoadAudio, TheTypeIsJudgedBeforeTheLookup) {
  struct Case {
    const char* path;
    const char* package;
    const char* kind;
    const char* message;
  };
  // The last extension decides the type, in any case, before the package or path is looked up:
  // "missing.wav" with an unknown package fails on its type, not as a KeyError; in
  // "levels.ogg/track" the dot belongs to a directory, so there is no extension; "WIND.OGG" and
  // "track.wav.Au" pass the type check and fail on the lookup.
  const Case cases[] = {
      {"missing.wav", "default", "Exception", "Unsupported audio file type: missing.wav"},
      {"missing.wav", "nope", "Exception", "Unsupported audio file type: missing.wav"},
      {"levels/alpha/config.ini", "default", "Exception", "Unsupported audio file type: levels/alpha/config.ini"},
      {"credits", "default", "Exception", "Unsupported audio file type: credits"},
      {"levels.ogg/track", "default", "Exception", "Unsupported audio file type: levels.ogg/track"},
      {"track.ogg.wav", "default", "Exception", "Unsupported audio file type: track.ogg.wav"},
      {"track.oggx", "default", "Exception", "Unsupported audio file type: track.oggx"},
      {"WIND.OGG", "default", "Exception", "Resource WIND.OGG not found"},
      {"track.wav.Au", "default", "Exception", "Resource track.wav.Au not found"},
      {"levels/alpha/track.ogg", "nope", "KeyError", "key not found: nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ExpectError([&] { LoadAudio(c.path, c.package); }, c.kind, c.message);
  }
}

TEST(LoadFont, NameFromTheFileStemAndGlyphSetCharsetFirst) {
  const std::u32string charset = U"Q";
  const std::u32string additional = U"A\u00e4";
  // An empty name takes the file's stem; the glyph set is charset then additional, Q, A and ä,
  // three runes in all.
  const Font named = LoadFont("fonts/Serif Condensed.ttf", "", 20, additional, charset, "default");
  EXPECT_EQ(named.name, "Serif Condensed");
  EXPECT_EQ(named.lineHeight, 20);
  EXPECT_EQ(named.glyphs.size(), 3u);
  for (Rune r : std::u32string_view(U"QA\u00e4")) EXPECT_TRUE(named.glyphs.contains(r)) << uint32_t(r);

  // The cap height is the last upper-case letter's, so it shows the order of the glyph set: Q reaches
  // below the baseline, A does not.
  Stream bytes = LoadResource("fonts/Serif Condensed.ttf", "default");
  const std::u32string charsetFirst = U"QA\u00e4", additionalFirst = U"A\u00e4Q";
  // The second stream is taken before either read, for the reader run with the other order.
  Stream again = bytes;
  const Font expected = ReadTrueType(bytes, "x", charsetFirst, 20);
  const Font reversed = ReadTrueType(again, "x", additionalFirst, 20);
  // The two orders must differ here, or the next check could not show which order LoadFont used.
  ASSERT_NE(expected.capHeight, reversed.capHeight);
  EXPECT_EQ(named.capHeight, expected.capHeight);

  // A given name replaces the stem.
  EXPECT_EQ(LoadFont("fonts/Serif Condensed.ttf", "Body", 20, {}, charset, "default").name, "Body");
  ExpectError([&] { LoadFont("fonts/Missing.ttf", "", 20, {}, charset, "default"); }, "Exception",
              "Resource fonts/Missing.ttf not found");
}

TEST(LoadConfig, ReadsTheIniTextUnderItsPath) {
  const Config alpha = LoadConfig("levels/alpha/config.ini", "default");
  EXPECT_EQ(alpha.value("", "name"), "The Alpha");
  EXPECT_EQ(alpha.value("", "type"), "boss");
  EXPECT_EQ(alpha.value("extra", "speed"), "2");

  // The reader stops at the broken section line and names the resource in its debug line.
  Config beta;
  const std::string log =
      test::CaptureLog(LogLevel::lvlDebug, [&] { beta = LoadConfig("levels/beta/config.ini", "default"); });
  EXPECT_EQ(beta.value("", "name"), "Beta");
  // The key after the broken line is never read, so its value is empty.
  EXPECT_EQ(beta.value("", "type"), "");
  // The debug line carries the resource path followed by a position that starts with 2, the broken
  // line.
  EXPECT_NE(log.find("levels/beta/config.ini(2, "), std::string::npos) << log;

  ExpectError([] { LoadConfig("levels/gamma/config.ini", "default"); }, "Exception",
              "Resource levels/gamma/config.ini not found");
}

TEST(LoadMeshes, ReadsTheModelWithTheCallersMaterialType) {
  const MaterialType plain = {"plain", {}, {}, {}};
  Stream bytes = LoadResource("levels/alpha/enemy.glb", "default");
  // The reader's result on the same bytes with the same material type is the reference.
  const std::vector<MeshTree> expected = ReadglTF(bytes, plain);
  const std::vector<MeshTree> trees = LoadMeshes("levels/alpha/enemy.glb", plain, "default");
  ASSERT_EQ(trees.size(), expected.size());
  // The model yields two trees; the first is flattened by toSeq and compared mesh by mesh on name
  // and transform.
  ASSERT_EQ(trees.size(), 2u);
  const std::vector<Mesh> meshes = toSeq(trees[0]);
  const std::vector<Mesh> expectedMeshes = toSeq(expected[0]);
  ASSERT_EQ(meshes.size(), expectedMeshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) {
    EXPECT_EQ(meshes[i]->name, expectedMeshes[i]->name);
    EXPECT_EQ(meshes[i]->transform, expectedMeshes[i]->transform);
  }
  // The first mesh's material is built with the caller's type, not one from the file.
  EXPECT_EQ(meshes.at(0)->material->theType.name, "plain");  // material 0 of the model, of the caller's type
  ExpectError([&] { LoadMeshes("levels/beta/enemy.glb", plain, "default"); }, "Exception",
              "Resource levels/beta/enemy.glb not found");
}

}  // namespace
}  // namespace vondrel
