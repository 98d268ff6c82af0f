// The console logger: each line is the level name, a blank and the message, written to standard
// output and flushed at once. One process-wide filter decides which levels are written; the engine's
// start-up sets it to warnings. Messages of filtered levels are never built.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/strformat.hpp"

namespace vondrel {

enum class LogLevel : uint8_t { lvlAll, lvlDebug, lvlInfo, lvlNotice, lvlWarn, lvlError, lvlFatal, lvlNone };

// "DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FATAL" (and "ALL"/"NONE" for the two bounds).
std::string_view LevelName(LogLevel level);
// The enumeration value's own name, e.g. "lvlWarn".
std::string_view LevelEnumName(LogLevel level);

void SetLogFilter(LogLevel level);
LogLevel LogFilter();

// Registers the one console handler (format "$levelname "); out is standard output unless a test
// redirects it. Before registration log lines go nowhere.
void AddConsoleLogger(std::FILE* out = stdout);
void RemoveConsoleLogger();

bool LogEnabled(LogLevel level);
void LogLine(LogLevel level, std::string_view message);

template <class... Parts>
void Log(LogLevel level, const Parts&... parts) {
  if (LogEnabled(level)) LogLine(level, Str(parts...));
}
template <class... Parts>
void LogDebug(const Parts&... parts) { Log(LogLevel::lvlDebug, parts...); }
template <class... Parts>
void LogInfo(const Parts&... parts) { Log(LogLevel::lvlInfo, parts...); }
template <class... Parts>
void LogWarn(const Parts&... parts) { Log(LogLevel::lvlWarn, parts...); }
template <class... Parts>
void LogError(const Parts&... parts) { Log(LogLevel::lvlError, parts...); }

}  // namespace vondrel
