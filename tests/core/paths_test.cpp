/*
 * Tests path and directory helpers on real files under a fresh temporary directory for each test,
 * then checks a reparse-tag decision against the tags themselves. It also checks the program's own
 * directories and the UTF-8, UTF-16 and rune conversions, including how invalid input turns into
 * replacement characters. ListTree is expected to walk depth-first in byte order, to list each
 * entry's kind, and to list links without entering them.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/errors.hpp"
#include "core/os.hpp"
#include "core/unicode.hpp"

namespace vondrel {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  // The directory is named after the test, and it is removed first so that leftovers from an
  // earlier run cannot change a listing.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / (std::string("vondrel-") + info->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  // Writes one byte to a file given relative to root; the parent must already exist.
  void touch(const fs::path& relative) { std::ofstream(root / relative) << "x"; }

  fs::path root;
};

TEST_F(TempDir, CreateDirsMakesMissingParents) {
  // The middle component is given as UTF-8, so CreateDirs must handle a non-ASCII name.
  fs::path deep = root / "a" / PathFromUtf8("\xC3\xA4\xE2\x82\xAC") / "c";
  CreateDirs(deep);
  EXPECT_TRUE(fs::is_directory(deep));
  CreateDirs(deep);  // an existing directory is no error
  touch("file");
  // A parent that is a regular file cannot be made into a directory, so this call throws.
  EXPECT_THROW(CreateDirs(root / "file" / "sub"), Error);
}

TEST_F(TempDir, ListTreeIsDepthFirstInByteOrderAndFollowsNoLink) {
  CreateDirs(root / "a" / "c");
  touch("b.ini");
  touch("B.txt");
  touch("a/z.txt");
  touch("a/c/d.ini");
  touch(PathFromUtf8("\xC3\xA4.ini"));
  std::error_code ec;
  fs::create_directory_symlink(root / "a", root / "link", ec);
  bool haveLink = !ec;  // creating links may need privileges on Windows

  std::string listing;
  for (const TreeEntry& e : ListTree(root)) {
    // Kinds are printed as integers: 0 for files, 1 for directories and 3 for links, as the
    // expected text shows.
    listing += PathToUtf8(e.path.generic_u8string()) + ":" + std::to_string(static_cast<int>(e.kind)) + "\n";
  }
  // In byte order, "B" sorts before "a" and "b", and a directory's contents follow it directly.
  // The link gets no children, and the name that starts with a byte above 0x7F comes last.
  std::string expected = "B.txt:0\na:1\na/c:1\na/c/d.ini:0\na/z.txt:0\nb.ini:0\n";
  if (haveLink) expected += "link:3\n";
  expected += "\xC3\xA4.ini:0\n";
  EXPECT_EQ(listing, expected);

  // The root itself is not listed, so a/c yields only d.ini.
  EXPECT_TRUE(ListTree(root / "a" / "c").size() == 1);
  fs::create_directory(root / "empty");
  EXPECT_TRUE(ListTree(root / "empty").empty());
}

// No machine here can make a cloud placeholder or a deduplicated file, so the decision is tested over
// the tags themselves (as Windows' headers define them, where they do).
TEST(ReparseTags, OnlyNameSurrogatesAreLinks) {
  struct Case {
    const char* name;
    uint32_t tag;
    bool link;
  };
  // A tag of 0 counts as a link, so a tag that could not be read is treated as a link.
  const Case cases[] = {
      {"symbolic link", 0xA000000C, true},
      {"mount point (junction)", 0xA0000003, true},
      {"subsystem symbolic link", 0xA000001D, true},
      {"tag not read", 0, true},
      {"cloud", 0x9000001A, false},
      {"cloud 6 (synced folders' placeholders)", 0x9000601A, false},
      {"cloud F", 0x9000F01A, false},
      {"sync engine's own", 0x80000021, false},
      {"deduplicated", 0x80000013, false},
      {"compressed by the overlay filter", 0x80000017, false},
      {"app execution alias", 0x8000001B, false},
      {"hierarchical storage", 0xC0000004, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReparseTagIsLink(c.tag), c.link) << c.name;
#ifdef _WIN32
    // Tag 0 is not a real tag, so only the others are compared with the Windows macro.
    if (c.tag != 0) EXPECT_EQ(IsReparseTagNameSurrogate(c.tag) != 0, c.link) << c.name;
#endif
  }
#ifdef _WIN32
  // These asserts pin the literals above to the values in Windows' headers, where those headers
  // define them.
  static_assert(IO_REPARSE_TAG_SYMLINK == 0xA000000C && IO_REPARSE_TAG_MOUNT_POINT == 0xA0000003);
  static_assert(IO_REPARSE_TAG_HSM == 0xC0000004);
#ifdef IO_REPARSE_TAG_CLOUD_6
  static_assert(IO_REPARSE_TAG_CLOUD == 0x9000001A && IO_REPARSE_TAG_CLOUD_6 == 0x9000601A &&
                IO_REPARSE_TAG_CLOUD_F == 0x9000F01A && IO_REPARSE_TAG_ONEDRIVE == 0x80000021);
  static_assert(IO_REPARSE_TAG_DEDUP == 0x80000013 && IO_REPARSE_TAG_WOF == 0x80000017 &&
                IO_REPARSE_TAG_APPEXECLINK == 0x8000001B);
#endif
#endif
}

TEST_F(TempDir, AMissingRootRaisesTheSystemsMessage) {
  try {
    ListTree(root / "missing");
    FAIL() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "OSError");
    EXPECT_FALSE(e.message().empty());
    // The system's message is kept to a single line.
    EXPECT_EQ(e.message().find('\n'), std::string::npos);
  }
}

TEST(Paths, ProgramDirectories) {
  // The test binary's name is fixed by the build, so its stem must match exactly.
  EXPECT_EQ(ExecutableFile().stem().string(), "core_tests");
  EXPECT_TRUE(fs::is_directory(ExecutableDir()));
  EXPECT_TRUE(ExecutableDir().is_absolute());
  EXPECT_TRUE(CurrentDir().is_absolute());
}

TEST(Unicode, ConversionsOfValidAndInvalidText) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u32string runes;  // also what UTF-16 holds, pairs aside
    std::u16string utf16;
  };
  // A truncated sequence becomes one replacement character. An overlong form, an encoded surrogate
  // or a code point above U+10FFFF yields one replacement per byte: two, three and four here.
  const Case cases[] = {
      {"ASCII", "Quorvath", U"Quorvath", u"Quorvath"},
      {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E", U"\u00E4\u20AC\U0001D11E",
       u"\u00E4\u20AC\U0001D11E"},
      {"a stray byte", "a\xFF" "b", U"a\uFFFD" "b", u"a\uFFFD" "b"},
      {"a truncated sequence before ASCII", "\xE2\x82" "A", U"\uFFFDA", u"\uFFFDA"},
      {"a truncated sequence at the end", "x\xF0\x9D\x84", U"x\uFFFD", u"x\uFFFD"},
      {"an overlong form", "\xC0\xAF", U"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToRunes(c.utf8), c.runes);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    // Converting UTF-16 must give the same bytes as converting the runes.
    EXPECT_EQ(Utf16ToUtf8(c.utf16), ToUtf8(c.runes));
  }
  EXPECT_EQ(ToUtf8(U"\u00E4\u00FC\u00F6\u00E1"), "\xC3\xA4\xC3\xBC\xC3\xB6\xC3\xA1");
  // A lone surrogate and a code point beyond U+10FFFF both come out as the same three-byte
  // replacement character.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // a lone surrogate
  EXPECT_EQ(ToUtf8(std::u32string(1, char32_t(0x110000))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vondrel
