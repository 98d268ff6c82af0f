// Error kinds, message texts and the top-level report.
#include "core/errors.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/os.hpp"

namespace vondrel {

namespace {

// Every raising helper below goes through here: the kind name and the message travel together in
// one Error, which RunGuarded later catches and reports.
[[noreturn]] void raise(std::string_view kindName, std::string message) { throw Error(kindName, std::move(message)); }

}  // namespace

void RaiseException(std::string message) { raise(kind::Exception, std::move(message)); }

void RaiseKeyError() { raise(kind::KeyError, "key not found"); }

void RaiseKeyError(std::string_view key) { raise(kind::KeyError, "key not found: " + std::string(key)); }

void RaiseIndexEmpty() { raise(kind::IndexDefect, "index out of bounds, the container is empty"); }

// The index and both bounds print as plain signed decimals, exactly as passed.
void RaiseIndexError(int64_t index, int64_t low, int64_t high) {
  raise(kind::IndexDefect,
        "index " + std::to_string(index) + " not in " + std::to_string(low) + " .. " + std::to_string(high));
}

// The message writes "notin" as one word, so a range report and an index report ("not in") differ
// in their text as well as in their kind.
void RaiseRangeError(std::string_view value, std::string_view low, std::string_view high) {
  raise(kind::RangeDefect, "value out of range: " + std::string(value) + " notin " + std::string(low) + " .. " +
                               std::string(high));
}

// The integer form only turns the three numbers into decimal text and reuses the text form, so
// both produce the same message.
void RaiseRangeError(int64_t value, int64_t low, int64_t high) {
  RaiseRangeError(std::to_string(value), std::to_string(low), std::to_string(high));
}

void RaiseOverflow() { raise(kind::OverflowDefect, "over- or underflow"); }

void RaiseDivByZero() { raise(kind::DivByZeroDefect, "division by zero"); }

// The field, type and tag value are each quoted in single quotes; the tag pair is joined with " =
// " inside the last quotes.
void RaiseFieldError(std::string_view field, std::string_view type, std::string_view tagField,
                     std::string_view tagValue) {
  std::string m = "field '";
  m.append(field).append("' is not accessible for type '").append(type).append("' using '");
  m.append(tagField).append(" = ").append(tagValue).append("'");
  raise(kind::FieldDefect, std::move(m));
}

// The boolean is passed on as the text "1" or "0", never "true" or "false".
void RaiseFlagFieldError(std::string_view field, std::string_view type, std::string_view tagField, bool tagValue) {
  RaiseFieldError(field, type, tagField, tagValue ? std::string_view("1") : std::string_view("0"));
}

void RaiseUnpackError() { raise(kind::UnpackDefect, "Can't obtain a value from a `none`"); }

void RaiseObjectConversion() { raise(kind::ObjectConversionDefect, "invalid object conversion"); }

void RaiseOSError(std::string message) { raise(kind::OSError, std::move(message)); }

void RaiseIOError(std::string message) { raise(kind::IOError, std::move(message)); }

void RaiseStreamReadError() { raise(kind::IOError, "cannot read from stream"); }

void RaiseOpenError(std::string_view path) { raise(kind::IOError, "cannot open: " + std::string(path)); }

void RaiseReadError(std::string_view path) { raise(kind::IOError, "cannot read: " + std::string(path)); }

void RaiseJsonError(std::string message) { raise(kind::JsonError, std::move(message)); }

void RaiseDbError(std::string message) { raise(kind::DbError, std::move(message)); }

void RaiseInvalidTableName(std::string_view name) {
  raise(kind::DbError, "invalid table name: " + std::string(name));
}

void RaiseLibraryError(std::string_view symbol) {
  raise(kind::LibraryError, "could not find symbol: " + std::string(symbol));
}

void RaiseFontOpenError(std::string_view name) { raise(kind::Exception, "Unable to open font " + std::string(name)); }

void RaiseResourceNotFound(std::string_view path) {
  raise(kind::Exception, "Resource " + std::string(path) + " not found");
}

void RaiseUnsupportedAudio(std::string_view path) {
  raise(kind::Exception, "Unsupported audio file type: " + std::string(path));
}

// The result prints as a signed decimal, so a negative Vulkan or Win32 code keeps its minus sign.
void RaiseWin32Error(std::string_view call, int64_t result) {
  raise(kind::Exception, "Win32 error: " + std::string(call) + " returned " + std::to_string(result));
}

void RaiseVulkanError(std::string_view call, int64_t result) {
  raise(kind::Exception, "Vulkan error: " + std::string(call) + " returned " + std::to_string(result));
}

void RaiseNoSwapchain() { raise(kind::Exception, "Unable to create swapchain"); }

void RaiseNoSurfaceFormat(std::string_view format) {
  raise(kind::Exception, "Surface format not supported: " + std::string(format));
}

void RaiseMultimediaError(std::string_view call, int64_t result) {
  raise(kind::Exception, "Windows multimedia error: " + std::string(call) + " returned " + std::to_string(result));
}

void RaiseAlsaError(std::string_view call, int64_t result, std::string_view reason) {
  raise(kind::Exception,
        "ALSA error: " + std::string(call) + " returned " + std::to_string(result) + " (" + std::string(reason) + ")");
}

// With location {"dynamic_arrays", 258, 3}, condition "i < value.len" and no explanation, this
// gives "dynamic_arrays(258, 3) `i < value.len` ", with the trailing blank left in.
std::string AssertionText(AssertLocation at, std::string_view condition, std::string_view explanation) {
  std::string m = at.module;
  m += '(';
  m += std::to_string(at.line);
  m += ", ";
  m += std::to_string(at.column);
  m += ") `";
  m += condition;
  m += "` ";
  m += explanation;
  return m;
}

void RaiseAssertion(AssertLocation at, std::string_view condition, std::string_view explanation) {
  raise(kind::AssertionDefect, AssertionText(at, condition, explanation));
}

// The prefix is 28 bytes. For kind "IOError" the suffix " [IOError]\n" is 11 bytes, so room is
// 2000 − 28 − 11 = 1961, and a 3000-byte message keeps at most its first 1961 bytes.
std::string ReportText(const Error& error) {
  constexpr std::string_view prefix = "Error: unhandled exception: ";
  std::string suffix = " [" + error.kind() + "]\n";
  std::string_view message = error.message();
  // The message gives way, so the report always ends with its kind and line feed.
  size_t room = MAX_REPORT_LENGTH > prefix.size() + suffix.size() ? MAX_REPORT_LENGTH - prefix.size() - suffix.size() : 0;
  if (message.size() > room) {
    // message[cut] is the first byte to drop, and it is in range because the message is longer
    // than room. If it is a continuation byte, its character began earlier, so the loop backs up
    // to that character's lead byte and drops the whole character. The message can shrink to
    // empty.
    size_t cut = room;
    // Never split a UTF-8 sequence: back up over its continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    message = message.substr(0, cut);
  }
  std::string text(prefix);
  text += message;
  text += suffix;
  return text;
}

// std::_Exit does not flush the C streams, so pending output is written first and is not lost.
void ReportAndExit(const Error& error) {
  std::fflush(nullptr);
  os::ShowFatalReport(ReportText(error));
  // No static destructors: other threads (the audio thread) may still be running.
  std::_Exit(1);
}

// This path writes a string literal with fputs and builds no std::string, so it needs no further
// memory. It flushes stderr itself before _Exit.
void ReportOutOfMemory() {
  std::fflush(nullptr);
  std::fputs("out of memory\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// An exception that is not an Error is reported with kind "Exception" and its what() text as the
// message.
void ReportForeign(const std::exception& e) { ReportAndExit(Error(kind::Exception, e.what())); }

}  // namespace vondrel
