#include "core/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vondrel {
namespace {

// Runs body with the console handler writing into a temporary file, and returns what was written.
template <class Body>
std::string captureLog(Body body) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  AddConsoleLogger(f);
  body();
  RemoveConsoleLogger();
  std::string out;
  std::rewind(f);
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(Log, LinesAreLevelNameBlankMessage) {
  SetLogFilter(LogLevel::lvlAll);
  std::string out = captureLog([] {
    LogDebug("Created instance ", 3);
    LogInfo("info");
    Log(LogLevel::lvlNotice, "notice");
    LogWarn("font lacks ", 0x263a);
    LogError("error");
    Log(LogLevel::lvlFatal, "fatal");
  });
  EXPECT_EQ(out, "DEBUG Created instance 3\nINFO info\nNOTICE notice\nWARN font lacks 9786\nERROR error\nFATAL fatal\n");
}

TEST(Log, FilterAtWarningsDropsLowerLevels) {
  SetLogFilter(LogLevel::lvlWarn);
  int built = 0;
  auto expensive = [&] {
    ++built;
    return "x";
  };
  std::string out = captureLog([&] {
    if (LogEnabled(LogLevel::lvlDebug)) LogDebug(expensive());
    LogInfo("hidden");
    LogWarn("shown");
    LogError("also shown");
  });
  EXPECT_EQ(out, "WARN shown\nERROR also shown\n");
  EXPECT_EQ(built, 0);
  EXPECT_EQ(LevelEnumName(LogFilter()), "lvlWarn");
  SetLogFilter(LogLevel::lvlAll);
}

TEST(Log, NothingIsWrittenWithoutTheHandler) {
  RemoveConsoleLogger();
  EXPECT_FALSE(LogEnabled(LogLevel::lvlFatal));
  LogWarn("goes nowhere");  // must not crash
}

}  // namespace
}  // namespace vondrel
