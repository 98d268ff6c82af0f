/*
 * Checks the Steam loader and wrappers against a fake library that counts its calls. A suite-wide
 * setup copies the complete and incomplete libraries into their own folders under the platform's
 * Steam file name, beside an empty folder. loadFake loads the complete copy through initSteam,
 * sets its answers through its exported FakeSteam_Configure, and keeps the counters returned by
 * FakeSteam_Record. Each test then calls TrySteamInit and the wrappers, comparing log text and
 * counters. Steam counts as available only after a successful TrySteamInit; a refusal is tried
 * again on the next call.
 */
#include "steam.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/log.hpp"
#include "core/paths.hpp"
#include "support/expect_error.hpp"
#include "support/fake_steam_api.h"
#include "support/log_capture.hpp"

namespace vondrel {
namespace {

namespace fs = std::filesystem;
using test::CaptureLog;
using test::ExpectError;

// Copies of the stand-in libraries (in a folder of this process: ctest runs the cases in parallel) under the platform's
// Steam file name, one folder each, plus an empty folder; made once, since a loaded library is never unloaded.
class SteamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A random suffix keeps test processes that run in parallel out of one another's folders.
    root = fs::temp_directory_path() / ("vondrel-steam-" + std::to_string(std::random_device{}()));
    std::error_code ec;
    fs::remove_all(root, ec);
    for (const char* dir : {"absent", "complete", "incomplete"}) fs::create_directories(root / dir);
    // The copy takes the platform's Steam file name, the same name the default path uses.
    fs::copy_file(ExecutableDir() / FAKE_STEAM_LIBRARY, root / "complete" / SteamLibraryFile());
    fs::copy_file(ExecutableDir() / FAKE_STEAM_INCOMPLETE_LIBRARY, root / "incomplete" / SteamLibraryFile());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root, ec);  // Windows keeps a loaded library's file
  }

  // Loads the complete stand-in and sets its answers.
  void loadFake(int initResult, const char* message, bool statsAnswer, bool fillBuffer = false) {
    initSteam(root / "complete" / SteamLibraryFile());
    ASSERT_NE(steamLibrary(), nullptr);
    // Both entry points are looked up in the loaded library, so the answers are set in the copy
    // the code under test uses.
    auto configure = reinterpret_cast<FakeSteamConfigureProc>(LibrarySymbol(steamLibrary(), "FakeSteam_Configure"));
    auto recordOf = reinterpret_cast<FakeSteamRecordProc>(LibrarySymbol(steamLibrary(), "FakeSteam_Record"));
    ASSERT_NE(configure, nullptr);
    ASSERT_NE(recordOf, nullptr);
    configure(initResult, message, fillBuffer, statsAnswer);
    // The counters live in the library's memory; the pointer stays usable because the library is
    // never unloaded.
    record = recordOf();
  }

  // What TrySteamInit logs with every level let through.
  static std::string logOfTrySteamInit() {
    return CaptureLog(LogLevel::lvlAll, [] { TrySteamInit(); });
  }

  static inline fs::path root;
  const FakeSteamRecord* record = nullptr;
};

TEST_F(SteamTest, AnAbsentLibraryIsNoErrorAndNothingIsCalled) {
#ifdef _WIN32
  EXPECT_EQ(SteamLibraryFile(), "steam_api.dll");
#else
  EXPECT_EQ(SteamLibraryFile(), "libsteam_api.so");
#endif
  // With no path given, the library is looked for in the executable's directory.
  EXPECT_EQ(SteamLibraryPath(), ExecutableDir() / SteamLibraryFile());

  initSteam(root / "absent" / SteamLibraryFile());
  EXPECT_EQ(steamLibrary(), nullptr);
  // With no library, TrySteamInit logs nothing, and every wrapper below returns false.
  EXPECT_EQ(logOfTrySteamInit(), "");
  EXPECT_FALSE(SteamAvailable());
  EXPECT_FALSE(SteamRequestCurrentStats());
  EXPECT_FALSE(SteamSetAchievement("ACH_WIN"));
  EXPECT_FALSE(SteamStoreStats());
  // Nothing is resolved from elsewhere in the process when no library is loaded.
  ExpectError([] { loadFunc<void (*)()>("FakeSteam_Record"); }, "LibraryError",
              "could not find symbol: FakeSteam_Record");
}

TEST_F(SteamTest, ASuccessfulInitialisationHappensOnceAndForwardsTheInterface) {
  loadFake(0, "Steam says hello", true);
  // Loading the library is not enough; Steam becomes available only once TrySteamInit succeeds.
  EXPECT_FALSE(SteamAvailable()) << "available before TrySteamInit";
  EXPECT_EQ(record->initCalls, 0);

  // Even a successful initialisation logs its message, at warning level.
  EXPECT_EQ(logOfTrySteamInit(), "WARN Steam says hello\n");
  EXPECT_TRUE(SteamAvailable());
  EXPECT_EQ(record->initCalls, 1);
  EXPECT_EQ(record->initBuffersZeroed, 1);
  EXPECT_EQ(record->userStatsCalls, 1);
  EXPECT_EQ(record->requestCalls, 1);
  EXPECT_EQ(record->requestsOnOwnInterface, 1);

  // A second call does nothing, not even the warning.
  EXPECT_EQ(logOfTrySteamInit(), "");
  EXPECT_EQ(record->initCalls, 1);

  // The wrappers reach the library only after the successful TrySteamInit above; the counters show
  // each call made once more.
  EXPECT_TRUE(SteamSetAchievement("ACH_WIN_ONE_GAME"));
  EXPECT_STREQ(record->lastAchievement, "ACH_WIN_ONE_GAME");
  EXPECT_TRUE(SteamStoreStats());
  EXPECT_TRUE(SteamRequestCurrentStats());
  EXPECT_EQ(record->storeCalls, 1);
  EXPECT_EQ(record->requestCalls, 2);
  EXPECT_EQ(record->requestsOnOwnInterface, 2);
  EXPECT_EQ(record->shutdownCalls + record->clearCalls, 0);
}

TEST_F(SteamTest, ARefusalLeavesSteamUnavailableAndIsTriedAgain) {
  struct Case {
    const char* what;
    int initResult;
    const char* message;
    bool statsAnswer;
    const char* log;
    // Zero when initialisation is refused, since no statistics interface is asked for; one when
    // only the statistics request is refused.
    int userStatsCalls;  // per attempt
  };
  const Case cases[] = {
      {"initialisation refused", 1, "no client running", true, "WARN no client running\n", 0},
      {"statistics request refused, no message", 0, nullptr, false, "WARN \n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadFake(c.initResult, c.message, c.statsAnswer);
    EXPECT_EQ(logOfTrySteamInit(), c.log);
    EXPECT_FALSE(SteamAvailable());
    // A refusal leaves initialisation to be tried again, so the second call repeats the attempt
    // and logs the same line.
    EXPECT_EQ(logOfTrySteamInit(), c.log);
    EXPECT_FALSE(SteamAvailable());
    EXPECT_EQ(record->initCalls, 2);
    EXPECT_EQ(record->initBuffersZeroed, 2);
    EXPECT_EQ(record->userStatsCalls, 2 * c.userStatsCalls);
  }
  // Without the interface nothing is forwarded.
  loadFake(1, nullptr, true);
  TrySteamInit();
  EXPECT_FALSE(SteamSetAchievement("ACH_WIN"));
  EXPECT_FALSE(SteamStoreStats());
  EXPECT_EQ(record->setCalls + record->storeCalls, 0);
}

TEST_F(SteamTest, AMessageFillingTheWholeBufferIsReadNoFurther) {
  loadFake(1, nullptr, true, /*fillBuffer=*/true);
  // The logged text stops at the buffer's size, FAKE_STEAM_MESSAGE_SIZE letters, and nothing past
  // the buffer is read.
  EXPECT_EQ(logOfTrySteamInit(), "WARN " + std::string(FAKE_STEAM_MESSAGE_SIZE, 'x') + "\n");
}

TEST_F(SteamTest, AMissingEntryPointIsALibraryError) {
  // The incomplete library lacks one entry point; loading it raises LibraryError naming the
  // symbol, and Steam stays unavailable.
  ExpectError([] { initSteam(root / "incomplete" / SteamLibraryFile()); }, "LibraryError",
              "could not find symbol: SteamAPI_ISteamUserStats_ClearAchievement");
  EXPECT_FALSE(SteamAvailable());
}

}  // namespace
}  // namespace vondrel
