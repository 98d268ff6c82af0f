/*
 * Checks the log's text and level filtering through CaptureLog, which collects output at a given
 * threshold while the lambda runs. Each line reads as the level's name, a blank and the message,
 * and a message's arguments are joined without separators. Once the console handler is removed,
 * nothing is enabled.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

#include <cstdio>
#include <string>

namespace vondrel {
namespace {

using test::CaptureLog;

TEST(Log, LinesAreLevelNameBlankMessage) {
  std::string out = CaptureLog(LogLevel::lvlAll, [] {
    LogDebug("Created instance ", 3);
    LogInfo("info");
    Log(LogLevel::lvlNotice, "notice");
    // Integer arguments are written in decimal, so 0x263a appears below as 9786.
    LogWarn("font lacks ", 0x263a);
    LogError("error");
    Log(LogLevel::lvlFatal, "fatal");
  });
  EXPECT_EQ(out, "DEBUG Created instance 3\nINFO info\nNOTICE notice\nWARN font lacks 9786\nERROR error\nFATAL fatal\n");
}

TEST(Log, FilterAtWarningsDropsLowerLevels) {
  int built = 0;
  auto expensive = [&] {
    ++built;
    return "x";
  };
  std::string out = CaptureLog(LogLevel::lvlWarn, [&] {
    // Guarding with LogEnabled keeps expensive() from running when debug is filtered out, which is
    // why built stays 0.
    if (LogEnabled(LogLevel::lvlDebug)) LogDebug(expensive());
    LogInfo("hidden");
    LogWarn("shown");
    LogError("also shown");
  });
  EXPECT_EQ(out, "WARN shown\nERROR also shown\n");
  EXPECT_EQ(built, 0);
  EXPECT_EQ(LevelEnumName(LogLevel::lvlWarn), "lvlWarn");
}

TEST(Log, NothingIsWrittenWithoutTheHandler) {
  RemoveConsoleLogger();
  // With no handler left, even the highest level reports disabled.
  EXPECT_FALSE(LogEnabled(LogLevel::lvlFatal));
  LogWarn("goes nowhere");  // must not crash
}

}  // namespace
}  // namespace vondrel
