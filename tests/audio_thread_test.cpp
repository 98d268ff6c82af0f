// The audio thread on a real output, each case in a child process because the thread runs until its
// process ends: the start on ALSA's null device (natively through ALSA_CONFIG_PATH, under Wine through
// the runner's default device, which is the same null device) and, natively, the end of the program
// with the report when the output cannot be opened (on Windows the report is a message box).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "audio.hpp"
#include "support/log_capture.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vondrel {
namespace {

using namespace std::chrono_literals;

// An ALSA configuration file holding only `text`, removed again by the parent process.
class AlsaConfig {
 public:
  explicit AlsaConfig(const std::string& text) {
#ifndef _WIN32
    path_ = testing::TempDir() + "vondrel-asound-" + std::to_string(getpid()) + ".conf";
    std::ofstream(path_) << text;
#endif
    (void)text;
  }
  ~AlsaConfig() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // In the child: ALSA reads its configuration at the first open, which comes after this.
  void Use() const {
#ifndef _WIN32
    setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
#endif
  }

 private:
  std::string path_;
};

bool PlayingOn(const char* track) {
  std::lock_guard hold(mixer->lock);
  return !mixer->tracks.at(track).playing.empty();
}

// Ends the child with code 0 when ok, else with the reason on standard error.
[[noreturn]] void Finish(bool ok, const char* reason) {
  if (!ok) std::fprintf(stderr, "%s\n", reason);
  std::fflush(nullptr);
  std::_Exit(ok ? 0 : 3);
}

TEST(AudioThreadDeathTest, StartsThenMixesOnTheDefaultOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AlsaConfig config("pcm.!default { type null }\n");
  EXPECT_EXIT(
      {
        config.Use();
        const std::string log = test::CaptureLog(LogLevel::lvlDebug, [] { StartMixerThread(); });
        if (log != "DEBUG Created audio thread\n" || audiothread == nullptr) Finish(false, log.c_str());
        if (GetLevel(*mixer, "") != 1.0f || mixer->level != 1.0f) Finish(false, "not in the initial state");

        SoundData ramp = NewSoundData();
        ramp->assign(300, Sample{100, -100});
        LoadSound(*mixer, "ramp", ramp);
        AddTrack(*mixer, "fx", 1.0f);
        Play(*mixer, "ramp", "fx", false, false, 1.0f);
        // The null device keeps no time: it takes every buffer at once and the thread goes at the clock's pace.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (PlayingOn("fx") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        Finish(!PlayingOn("fx"), "the sound never finished");
      },
      testing::ExitedWithCode(0), "");
}

#ifndef _WIN32
TEST(AudioThreadDeathTest, AnOutputThatCannotBeOpenedEndsTheProgramWithTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AlsaConfig config("");  // defines no device at all
  EXPECT_EXIT(
      {
        config.Use();
        StartMixerThread();
        std::this_thread::sleep_for(20s);  // the audio thread ends the process long before
        Finish(false, "the audio thread did not end the program");
      },
      testing::ExitedWithCode(1),
      "Error: unhandled exception: ALSA error: snd_pcm_open\\(default\\) returned -[0-9]+ \\(.+\\) "
      "\\[Exception\\]\n");
}
#endif

}  // namespace
}  // namespace vondrel
