#include "core/ini.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>

#include "core/paths.hpp"

namespace vondrel {
namespace {

// "[section]" lines, then "key=value" lines with control characters made visible.
std::string render(const Config& config) {
  std::string out;
  for (const auto& [name, section] : config) {
    out += "[" + name + "]\n";
    for (const auto& [key, value] : section) {
      out += key + "=";
      for (char c : value) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
      }
      out += "\n";
    }
  }
  return out;
}

struct IniCase {
  const char* what;
  const char* text;
  const char* expected;  // render() of what was read
  int errorLine;         // 0: no syntax error
  int errorColumn;
};

TEST(Ini, Dialect) {
  const IniCase cases[] = {
      {"keys before the first section, '=' and ':', comments, bare values keep inner blanks",
       "# level\nname = The Leviathan  \ntype: chaos ; one word\n\n  ; indented comment\n[colors]\nbackground1 = 00003fff\n",
       "[]\nname=The Leviathan\ntype=chaos\n[colors]\nbackground1=00003fff\n", 0, 0},
      {"options keep their dashes; without a value they store the empty text",
       "--verbose\n--level=3\n--mode: fast # comment\n--quiet # comment\n",
       "[]\n--verbose=\n--level=3\n--mode=fast\n--quiet=\n", 0, 0},
      {"empty values", "a =\nb = # comment\n", "[]\na=\nb=\n", 0, 0},
      {"double quotes: escapes, comment characters and blanks kept",
       R"(a = "x\\y\"z\'\n\r\t\x41\x7e"
b = "#not a comment; either"   # but this is
c = "  padded  ")",
       "[]\na=x\\y\"z'\\n\\r\\tA~\nb=#not a comment; either\nc=  padded  \n", 0, 0},
      {"raw values take backslashes as they stand", R"(path = r"C:\dir\new\x41")", "[]\npath=C:\\dir\\new\\x41\n", 0, 0},
      {"a bare value may begin with r", "colour = red\n", "[]\ncolour=red\n", 0, 0},
      {"triple quotes span lines without escapes; the line end after the opening quotes is dropped",
       "t = \"\"\"\nline one\\n\r\nline \"two\"\"\"\"\nnext = 1\n",
       "[]\nt=line one\\n\\nline \"two\"\nnext=1\n", 0, 0},
      {"CRLF line ends and a byte-order mark", "\xEF\xBB\xBF[s]\r\nk = v\r\nq = \"w\"\r\n", "[s]\nk=v\nq=w\n", 0, 0},
      {"a repeated key keeps its place and takes the last value; a repeated section is reopened",
       "a=1\nb=2\na=3\n[s]\nx=1\n[t]\n[ s ]\ny=2\n", "[]\na=3\nb=2\n[s]\nx=1\ny=2\n[t]\n", 0, 0},
      // The first syntax error ends the reading; everything before it is kept.
      {"invalid escape", "a = 1\nb = \"bad \\q\"\nc = 3\n", "[]\na=1\n", 2, 10},
      {"\\x needs two hex digits", "a = 1\nb = \"\\x4\"\n", "[]\na=1\n", 2, 6},
      {"quotes end on their line", "a = 1\n[s]\nb = \"open\nc = 2\n", "[]\na=1\n[s]\n", 3, 5},
      {"raw quotes end on their line", "a = 1\nb = r\"open\n", "[]\na=1\n", 2, 5},
      {"a key line needs '=' or ':'", "a = 1\njust words\nb = 2\n", "[]\na=1\n", 2, 11},
      {"a line must not start with the separator", "a = 1\n= 2\n", "[]\na=1\n", 2, 1},
      {"unterminated section", "a = 1\n[s\nb = 2\n", "[]\na=1\n", 2, 1},
      {"text after a section", "[s] x\nb = 2\n", "", 1, 5},
      {"text after a quoted value", "a = \"x\" y\n", "", 1, 9},
      {"unterminated triple quotes", "a = 1\nb = \"\"\"never\nclosed\n", "[]\na=1\n", 2, 5},
      {"an option needs a name", "a = 1\n-- = 2\n", "[]\na=1\n", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IniParse parse = ParseIni(c.text);
    EXPECT_EQ(render(parse.config), c.expected);
    if (c.errorLine == 0) {
      EXPECT_FALSE(parse.error.has_value()) << parse.error->message;
    } else {
      ASSERT_TRUE(parse.error.has_value());
      EXPECT_EQ(parse.error->line, c.errorLine);
      EXPECT_EQ(parse.error->column, c.errorColumn);
    }
  }
}

// The reader's work grows with the text: a quarter of a megabyte of each costly shape reads in a few
// hundredths of a second optimised; a table that searched its keys would take seconds.
TEST(Ini, LargeTextsOfEveryShapeReadInLinearTime) {
  auto repeat = [](size_t count, auto line) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += line(std::to_string(i));
    return text;
  };
  struct Shape {
    const char* what;
    std::string text;
    size_t sections;
    std::string lastKey;  // of the last section; "" for none
    size_t lastValueSize;
  };
  const Shape shapes[] = {
      {"keys in one section", repeat(20000, [](const std::string& i) { return "k" + i + " = " + i + "\n"; }), 1,
       "k19999", 5},
      {"sections", repeat(30000, [](const std::string& i) { return "[s" + i + "]\n"; }), 30000, "", 0},
      {"sections of one key", repeat(25000, [](const std::string& i) { return "[s" + i + "]\nk=\n"; }), 25000, "k", 0},
      {"one key given again", repeat(30000, [](const std::string& i) { return "k = " + i + "\n"; }), 1, "k", 5},
      {"one section reopened", repeat(20000, [](const std::string& i) { return "[s]\nk" + i + "=\n"; }), 1, "k19999", 0},
      {"a long triple-quoted value", "k = \"\"\"" + repeat(80000, [](const std::string&) { return "a\r\n"; }) + "\"\"\"", 1,
       "k", 160000},
      {"a long run of escapes", "k = \"" + repeat(40000, [](const std::string&) { return "\\x41\\n"; }) + "\"", 1, "k",
       80000},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    ASSERT_GT(shape.text.size(), 200000u);
    const auto start = std::chrono::steady_clock::now();
    IniParse parse = ParseIni(shape.text);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_FALSE(parse.error.has_value()) << parse.error->message;
    ASSERT_EQ(parse.config.size(), shape.sections);
    const IniSection& last = std::prev(parse.config.end())->second;
    ASSERT_EQ(last.empty(), shape.lastKey.empty());
    if (last.empty()) continue;
    EXPECT_EQ(std::prev(last.end())->first, shape.lastKey);
    EXPECT_EQ(std::prev(last.end())->second.size(), shape.lastValueSize);
  }
}

TEST(Ini, ValuesOfMissingKeysAreEmpty) {
  Config config = ReadIni("name = The Grim Reaper\n[s]\nk = v\n", "levels/death/config.ini");
  EXPECT_EQ(config.value("", "name"), "The Grim Reaper");
  EXPECT_EQ(config.value("", "type"), "");
  EXPECT_EQ(config.value("nowhere", "name"), "");
  EXPECT_EQ(config.valueOr("s", "missing", "fallback"), "fallback");
  EXPECT_EQ(config.section("s").at("k"), "v");
  try {
    config.section("absent");
    FAIL() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "KeyError");
    EXPECT_EQ(e.message(), "key not found: absent");
  }
  EXPECT_EQ(IniErrorText("x.ini", {3, 7, "invalid escape sequence"}), "x.ini(3, 7) invalid escape sequence");
}

TEST(Ini, FilesAreReadOrRefusedWithTheirPath) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / PathFromUtf8("vondrel-ini-\xC3\xA4");
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "settings.ini";
  std::ofstream(file, std::ios::binary) << "[window]\r\nwidth = 800\r\nbroken \"\r\nheight = 600\r\n";
  Config config = ReadIniFile(file);
  EXPECT_EQ(render(config), "[window]\nwidth=800\n");

  std::filesystem::path missing = dir / "missing.ini";
  try {
    ReadIniFile(missing);
    FAIL() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "IOError");
    EXPECT_EQ(e.message(), "cannot open: " + PathToUtf8(missing));
  }
  // Linux opens a directory as a file and fails on the read; Windows fails on the open.
  try {
    ReadIniFile(dir);
    FAIL() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "IOError");
    EXPECT_TRUE(e.message() == "cannot read: " + PathToUtf8(dir) || e.message() == "cannot open: " + PathToUtf8(dir))
        << e.message();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vondrel
