/*
 * Checks the error layer: each Raise helper throws an Error carrying a kind name and a message,
 * AssertionText and Assert build the text of a failed condition, ReportText formats an unhandled
 * error within MAX_REPORT_LENGTH bytes, and RunGuarded turns an escaping error into that report
 * and exit code 1. Each raiser is driven through a table of cases and must throw.
 */
#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vondrel {
namespace {

// One row per raiser: the kind and message the thrown Error must carry, and a call that should
// throw it.
struct RaiseCase {
  const char* kindName;
  const char* message;
  std::function<void()> raise;
};

TEST(Errors, EveryKindHasItsNameAndMessage) {
  // A Win32 failure has kind Exception, its message naming the call and the value it returned.
  const RaiseCase cases[] = {
      {"Exception", "Unable to load vulkan library", [] { RaiseException("Unable to load vulkan library"); }},
      {"KeyError", "key not found", [] { RaiseKeyError(); }},
      {"KeyError", "key not found: materials", [] { RaiseKeyError("materials"); }},
      {"IndexDefect", "index out of bounds, the container is empty", [] { RaiseIndexEmpty(); }},
      {"IndexDefect", "index 16 not in 0 .. 15", [] { RaiseIndexError(16, 0, 15); }},
      {"RangeDefect", "value out of range: 300 notin 0 .. 255", [] { RaiseRangeError(300, 0, 255); }},
      {"OverflowDefect", "over- or underflow", [] { RaiseOverflow(); }},
      {"DivByZeroDefect", "division by zero", [] { RaiseDivByZero(); }},
      {"FieldDefect", "field 'radius' is not accessible for type 'Collider' using 'theType = Box'",
       [] { RaiseFieldError("radius", "Collider", "theType", "Box"); }},
      {"UnpackDefect", "Can't obtain a value from a `none`", [] { RaiseUnpackError(); }},
      {"ObjectConversionDefect", "invalid object conversion", [] { RaiseObjectConversion(); }},
      {"OSError", "No such file", [] { RaiseOSError("No such file"); }},
      {"IOError", "cannot read from stream", [] { RaiseIOError("cannot read from stream"); }},
      {"DbError", "no such table: shelf", [] { RaiseDbError("no such table: shelf"); }},
      {"LibraryError", "could not find symbol: SteamAPI_InitFlat", [] { RaiseLibraryError("SteamAPI_InitFlat"); }},
      {"Exception", "Win32 error: GetWindowRect(window.hwnd, addr(rect)) returned 0",
       [] { RaiseWin32Error("GetWindowRect(window.hwnd, addr(rect))", 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.raise();
      // Reached only if raise returned without throwing.
      FAIL() << "nothing raised";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kindName);
      EXPECT_EQ(e.message(), c.message);
      // what() must give the same text as message(), so code catching the standard exception type
      // sees it too.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The condition is quoted in backquotes after module(line, column), a blank follows it even with
// no message, and an optional message comes after that blank.
TEST(Errors, AssertionTextKeepsTheBlankAfterTheCondition) {
  EXPECT_EQ(AssertionText({"buildconfig", 34, 1}, "not isAbsolute(CONFIGROOT)"),
            "buildconfig(34, 1) `not isAbsolute(CONFIGROOT)` ");
  EXPECT_EQ(AssertionText({"engine", 161, 3}, "engine.renderer.isSome",
                          "Renderer has not yet been initialized, call 'engine.InitRenderer' first"),
            "engine(161, 3) `engine.renderer.isSome` Renderer has not yet been initialized, call "
            "'engine.InitRenderer' first");

  // A true condition must not throw.
  Assert(true, {"color", 20, 3}, "never shown");
  try {
    Assert(false, {"color", 20, 3}, "s.len == 7", "bad colour");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "AssertionDefect");
    EXPECT_EQ(e.message(), "color(20, 3) `s.len == 7` bad colour");
  }
}

TEST(Errors, ReportFormatAndCut) {
  EXPECT_EQ(ReportText(Error("Exception", "Unable to create swapchain")),
            "Error: unhandled exception: Unable to create swapchain [Exception]\n");

  // The report is at most 2,000 characters: a long message is cut so that the kind and the line
  // feed still end it.
  std::string longMessage(3000, 'x');
  std::string text = ReportText(Error("KeyError", longMessage));
  ASSERT_EQ(text.size(), MAX_REPORT_LENGTH);
  // The fixed prefix is 28 bytes and the " [KeyError]" suffix with its line feed is 12, so the
  // message keeps MAX_REPORT_LENGTH - 40 x's.
  EXPECT_EQ(text, "Error: unhandled exception: " + std::string(MAX_REPORT_LENGTH - 28 - 12, 'x') + " [KeyError]\n");

  // The cut falls before a multi-byte character that would not fit whole.
  std::string accents = std::string(MAX_REPORT_LENGTH - 28 - 12 - 1, 'x') + "\xC3\xA9\xC3\xA9";
  // After MAX_REPORT_LENGTH - 41 x's only one byte is left, too few for a two-byte character, so
  // the report ends one byte short of the limit.
  EXPECT_EQ(ReportText(Error("KeyError", accents)),
            "Error: unhandled exception: " + std::string(MAX_REPORT_LENGTH - 28 - 12 - 1, 'x') + " [KeyError]\n");

  // A message that just fits is kept whole.
  std::string fits(MAX_REPORT_LENGTH - 28 - 13, 'y');
  // With the 13-byte " [Exception]" suffix and line feed, MAX_REPORT_LENGTH - 41 bytes of message
  // fill the report exactly.
  EXPECT_EQ(ReportText(Error("Exception", fits)).size(), MAX_REPORT_LENGTH);
  EXPECT_EQ(ReportText(Error("Exception", fits)).substr(MAX_REPORT_LENGTH - 13), " [Exception]\n");
}

#ifndef _WIN32  // on Windows the report is a message box, which would wait for a click
TEST(ErrorsDeathTest, UnhandledErrorReportsAndExitsWithOne) {
  // The report goes to standard error, is matched whole from start to end, and the process exits
  // with status 1.
  EXPECT_EXIT(RunGuarded([] { RaiseKeyError("speed"); }), testing::ExitedWithCode(1),
              "^Error: unhandled exception: key not found: speed \\[KeyError\\]\n$");
  // A std::bad_alloc prints only "out of memory" instead of a report; a body that throws nothing
  // returns 0.
  EXPECT_EXIT(RunGuarded([] { throw std::bad_alloc(); }), testing::ExitedWithCode(1), "^out of memory\n$");
  EXPECT_EQ(RunGuarded([] {}), 0);
}
#endif

}  // namespace
}  // namespace vondrel
