// Errors of the engine and the game: one exception type that carries a kind name and a message, one
// raising helper per kind (so every message text has a single source), the assertion helper, and the
// top-level report that ends the program.
//
// Nothing in the engine handles these errors: they travel to the top of the program, where
// RunGuarded reports them and ends the process with exit code 1.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace vondrel {

// The kind names that the error reports show in brackets.
namespace kind {
inline constexpr std::string_view Exception = "Exception";
inline constexpr std::string_view AssertionDefect = "AssertionDefect";
inline constexpr std::string_view KeyError = "KeyError";
inline constexpr std::string_view IndexDefect = "IndexDefect";
inline constexpr std::string_view RangeDefect = "RangeDefect";
inline constexpr std::string_view OverflowDefect = "OverflowDefect";
inline constexpr std::string_view DivByZeroDefect = "DivByZeroDefect";
inline constexpr std::string_view FieldDefect = "FieldDefect";
inline constexpr std::string_view UnpackDefect = "UnpackDefect";
inline constexpr std::string_view ObjectConversionDefect = "ObjectConversionDefect";
inline constexpr std::string_view OSError = "OSError";
inline constexpr std::string_view IOError = "IOError";
inline constexpr std::string_view DbError = "DbError";
inline constexpr std::string_view LibraryError = "LibraryError";
inline constexpr std::string_view JsonError = "JsonError";
}  // namespace kind

class Error : public std::exception {
 public:
  Error(std::string_view kindName, std::string message) : kind_(kindName), message_(std::move(message)) {}

  const std::string& kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string kind_;
  std::string message_;
};

// >>raising helpers, one per kind and message form

[[noreturn]] void RaiseException(std::string message);                  // "Exception"
[[noreturn]] void RaiseKeyError();                                       // "key not found"
[[noreturn]] void RaiseKeyError(std::string_view key);                   // "key not found: <key>"
[[noreturn]] void RaiseIndexEmpty();                                     // the container is empty
[[noreturn]] void RaiseIndexError(int64_t index, int64_t low, int64_t high);  // "index 5 not in 0 .. 3"
[[noreturn]] void RaiseRangeError(std::string_view value, std::string_view low, std::string_view high);
[[noreturn]] void RaiseRangeError(int64_t value, int64_t low, int64_t high);
[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseDivByZero();
// "field 'radius' is not accessible for type 'Collider' using 'theType = Box'"
[[noreturn]] void RaiseFieldError(std::string_view field, std::string_view type, std::string_view tagField,
                                  std::string_view tagValue);
// The same for a boolean tag, which prints as 0 or 1: "... using 'indexed = 0'".
[[noreturn]] void RaiseFlagFieldError(std::string_view field, std::string_view type, std::string_view tagField,
                                      bool tagValue);
[[noreturn]] void RaiseUnpackError();
[[noreturn]] void RaiseObjectConversion();
[[noreturn]] void RaiseOSError(std::string message);
[[noreturn]] void RaiseIOError(std::string message);
[[noreturn]] void RaiseStreamReadError();                  // "IOError", "cannot read from stream"
[[noreturn]] void RaiseOpenError(std::string_view path);   // "IOError", "cannot open: <path>"
[[noreturn]] void RaiseReadError(std::string_view path);   // "IOError", "cannot read: <path>"
// "JsonError": malformed JSON text, a value of the wrong JSON kind for the read.
[[noreturn]] void RaiseJsonError(std::string message);
[[noreturn]] void RaiseDbError(std::string message);
// "DbError", "invalid table name: <name>": a table name that is no plain identifier.
[[noreturn]] void RaiseInvalidTableName(std::string_view name);
[[noreturn]] void RaiseLibraryError(std::string_view symbol);  // "could not find symbol: <symbol>"
[[noreturn]] void RaiseFontOpenError(std::string_view name);   // "Exception", "Unable to open font <name>"
[[noreturn]] void RaiseResourceNotFound(std::string_view path);  // "Exception", "Resource <path> not found"
// "Exception", "Unsupported audio file type: <path>"
[[noreturn]] void RaiseUnsupportedAudio(std::string_view path);
// "Win32 error: <call> returned <result>", kind "Exception".
[[noreturn]] void RaiseWin32Error(std::string_view call, int64_t result);
// "Vulkan error: <call> returned <result>", kind "Exception", for the few results the engine examines.
[[noreturn]] void RaiseVulkanError(std::string_view call, int64_t result);
// "Unable to create swapchain", kind "Exception": the window's surface yields no swapchain at start-up.
[[noreturn]] void RaiseNoSwapchain();
// "Surface format not supported: <format>", kind "Exception": the window's surface lacks the colour
// format the render pass and the swapchain draw in.
[[noreturn]] void RaiseNoSurfaceFormat(std::string_view format);
// "Windows multimedia error: <call> returned <result>", kind "Exception": the examined waveOut results.
[[noreturn]] void RaiseMultimediaError(std::string_view call, int64_t result);
// "ALSA error: <call> returned <result> (<reason>)", kind "Exception": the Linux sound output's failures.
[[noreturn]] void RaiseAlsaError(std::string_view call, int64_t result, std::string_view reason);

// >>assertions

// The location of an assertion as the messages print it: module name, line and column, all literals.
struct AssertLocation {
  const char* module;
  int line;
  int column;
};

// "module(line, col) `condition` explanation". The condition is the text the message shows, not
// necessarily the C++ expression that is tested. A blank always follows the closing backquote.
std::string AssertionText(AssertLocation at, std::string_view condition, std::string_view explanation = {});
[[noreturn]] void RaiseAssertion(AssertLocation at, std::string_view condition, std::string_view explanation = {});

inline void Assert(bool ok, AssertLocation at, std::string_view condition, std::string_view explanation = {}) {
  if (!ok) [[unlikely]]
    RaiseAssertion(at, condition, explanation);
}

// >>top-level report

inline constexpr size_t MAX_REPORT_LENGTH = 2000;

// "Error: unhandled exception: <message> [<kind>]\n" in at most MAX_REPORT_LENGTH bytes: a message too
// long to fit is cut (at a character boundary), never the kind or the line feed.
std::string ReportText(const Error& error);

// Shows the report (message box on Windows, standard error on Linux) and ends the process with code 1.
[[noreturn]] void ReportAndExit(const Error& error);

// Runs body; any error that reaches here ends the program with the report. Running out of memory
// writes "out of memory\n" to standard error instead. Returns the exit code of a normal end (0).
template <class Body>
int RunGuarded(Body&& body) noexcept;

[[noreturn]] void ReportOutOfMemory();
[[noreturn]] void ReportForeign(const std::exception& e);

template <class Body>
int RunGuarded(Body&& body) noexcept {
  try {
    body();
    return 0;
  } catch (const Error& e) {
    ReportAndExit(e);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
  } catch (const std::exception& e) {
    ReportForeign(e);
  }
}

}  // namespace vondrel
