// Console log handler and the process-wide level filter.
#include "core/log.hpp"

#include <atomic>
#include <string>

namespace vondrel {

namespace {

// Process-wide minimum level. It starts at lvlAll, so every level except lvlNone passes until
// SetLogFilter narrows it. Relaxed ordering is enough because the filter guards no other data.
std::atomic<LogLevel> filter{LogLevel::lvlAll};
// Null means no handler is registered. The release stores in AddConsoleLogger and
// RemoveConsoleLogger pair with the acquire loads in LogEnabled and LogLine.
std::atomic<std::FILE*> console{nullptr};

// Indexed by the enumerator's underlying value, so the order must match LogLevel's declaration.
constexpr std::string_view NAMES[] = {"ALL", "DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FATAL", "NONE"};
constexpr std::string_view ENUM_NAMES[] = {"lvlAll",  "lvlDebug", "lvlInfo",  "lvlNotice",
                                           "lvlWarn", "lvlError", "lvlFatal", "lvlNone"};

}  // namespace

// For example, lvlWarn has value 4 and gives "WARN".
std::string_view LevelName(LogLevel level) { return NAMES[static_cast<size_t>(level)]; }
std::string_view LevelEnumName(LogLevel level) { return ENUM_NAMES[static_cast<size_t>(level)]; }

void SetLogFilter(LogLevel level) { filter.store(level, std::memory_order_relaxed); }
LogLevel LogFilter() { return filter.load(std::memory_order_relaxed); }

void AddConsoleLogger(std::FILE* out) { console.store(out, std::memory_order_release); }
void RemoveConsoleLogger() { console.store(nullptr, std::memory_order_release); }

bool LogEnabled(LogLevel level) {
  return level != LogLevel::lvlNone && level >= LogFilter() && console.load(std::memory_order_acquire) != nullptr;
}

void LogLine(LogLevel level, std::string_view message) {
  std::FILE* out = console.load(std::memory_order_acquire);
  // The handler is checked again, since it may be removed between LogEnabled and this call.
  if (out == nullptr || level == LogLevel::lvlNone || level < LogFilter()) return;
  std::string line;
  // The extra 8 covers the longest name, "NOTICE", plus the blank and the line feed.
  line.reserve(message.size() + 8);
  line += LevelName(level);
  line += ' ';
  line += message;
  line += '\n';
  // A failed write is ignored: logging must never end the program.
  (void)std::fwrite(line.data(), 1, line.size(), out);
  (void)std::fflush(out);
}

}  // namespace vondrel
