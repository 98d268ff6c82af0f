#include "core/ini.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string_view>
#include <vector>

#include "core/paths.hpp"
#include "support/colliding_keys.hpp"
#include "support/cpu_clock.hpp"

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
  // CPU seconds of each shape. The slowest ("sections of one key") measured 0.15-0.33 s unoptimised on
  // a busy machine, 0.21 s under AddressSanitizer; a table that searched its keys took 6-21 s for four
  // of the shapes.
  constexpr double SHAPE_LIMIT_SECONDS = 1.75;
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
    IniParse parse;
    EXPECT_LT(test::CpuSecondsOf([&] { parse = ParseIni(shape.text); }), SHAPE_LIMIT_SECONDS);
    EXPECT_FALSE(parse.error.has_value()) << parse.error->message;
    ASSERT_EQ(parse.config.size(), shape.sections);
    const IniSection& last = std::prev(parse.config.end())->second;
    ASSERT_EQ(last.empty(), shape.lastKey.empty());
    if (last.empty()) continue;
    EXPECT_EQ(std::prev(last.end())->first, shape.lastKey);
    EXPECT_EQ(std::prev(last.end())->second.size(), shape.lastValueSize);
  }
}

// Keys from a file cost the same whatever their hashes: keys that all share one hash of the table
// the reader used to have (where each insertion walked every key before it) read as fast as keys of
// the same length that do not.
TEST(Ini, KeysThatShareAHashReadAsFastAsOthers) {
  constexpr size_t COUNT = 8000;
  // Bytes that would end or split an ini key or section name are left out.
  const std::vector<std::string> colliding = test::CollidingKeys(COUNT, std::string_view("=:#;[]\n\r \t\0", 12));
  std::vector<std::string> plain;
  for (const std::string& key : colliding) plain.push_back(key.substr(0, 8) + "abcdefgh");
  test::ExpectOneHash(colliding);  // hostile for a hashed table: one hash for all
  struct Shape {
    const char* what;
    std::function<std::string(const std::string&)> line;
  };
  const Shape shapes[] = {
      {"keys", [](const std::string& key) { return key + " = 1\n"; }},
      {"sections", [](const std::string& key) { return "[" + key + "]\n"; }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::string hostile, ordinary;
    for (size_t i = 0; i < COUNT; ++i) {
      hostile += shape.line(colliding[i]);
      ordinary += shape.line(plain[i]);
    }
    // The fastest of up to three runs, so that a moment of contention weighs on neither; a run within
    // the limit ends the runs.
    auto cpuSeconds = [&](const std::string& text, double limit) {
      double best = 1e9;
      for (int run = 0; run < 3 && best >= limit; ++run) {
        IniParse parse;
        best = std::min(best, test::CpuSecondsOf([&] { parse = ParseIni(text); }));
        EXPECT_FALSE(parse.error.has_value()) << parse.error->message;
        const size_t entries = parse.config.size() == 1 ? parse.config.begin()->second.size() : parse.config.size();
        EXPECT_EQ(entries, COUNT);
      }
      return best;
    };
    // Windows counts a thread's time in clock ticks (15.6 ms; 10 ms under Wine), so either read may be a
    // tick off; the slack covers three ticks and stays far below what a table that walks colliding keys
    // takes.
    constexpr double SLACK_SECONDS = 0.05;
    const double ordinarySeconds = cpuSeconds(ordinary, 0);
    const double hostileSeconds = cpuSeconds(hostile, 5 * ordinarySeconds + SLACK_SECONDS);
    // Measured 0.02-0.03 s for both unoptimised (0.09 s under AddressSanitizer), the same within noise;
    // the table that hashed took 31-37 s for 20,000 such keys against 0.05 s for ordinary ones.
    EXPECT_LT(hostileSeconds, 5 * ordinarySeconds + SLACK_SECONDS) << "ordinary keys: " << ordinarySeconds << " s";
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
