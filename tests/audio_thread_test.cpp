// The audio thread on a real output, each case in a child process of its own (the mixer and its thread
// are process-wide): the start on ALSA's null device (natively through ALSA_CONFIG_PATH, under Wine
// through the runner's default device, which is the same null device), the stop, which ends the thread
// and closes the output, and, natively, the end of the program with the report when the output cannot
// be opened (on Windows the report is a message box), and an output that misbehaves (a stand-in before
// ALSA): a busy device, a full ring, calls that never return.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "audio.hpp"
#include "support/log_capture.hpp"

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include "support/alsa_faults.hpp"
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

// Whether the sound output is open, judged by the system rather than by the device record: natively
// the file that ALSA's file plugin writes through is open in this process (counted against `before`,
// the count of such files before the output opened); on Windows waveOut still knows the handle.
#ifdef _WIN32
bool OutputOpen(void* handle, int) {
  MMTIME position{};
  position.wType = TIME_BYTES;
  return waveOutGetPosition(static_cast<HWAVEOUT>(handle), &position, sizeof(position)) == MMSYSERR_NOERROR;
}
int OpenOutputFiles() { return 0; }
#else
constexpr const char* OUTPUT_FILE = "/dev/null";
int OpenOutputFiles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == OUTPUT_FILE) ++count;
  }
  return count;
}
bool OutputOpen(void*, int before) { return OpenOutputFiles() > before; }
#endif

void* OpenDevice() {
  std::lock_guard hold(mixer->lock);
  return mixer->device.handle;
}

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

TEST(AudioThreadDeathTest, StopEndsTheThreadAndClosesTheOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The null device behind ALSA's file plugin, whose file is open exactly while the output is.
  AlsaConfig config("pcm.!default { type file slave { pcm { type null } } file \"/dev/null\" format raw }\n");
  EXPECT_EXIT(
      {
        config.Use();
        const int before = OpenOutputFiles();
        StartMixerThread();
        LoadSound(*mixer, "tone", [] {
          SoundData tone = NewSoundData();
          tone->assign(1000, Sample{100, -100});
          return tone;
        }());
        Play(*mixer, "tone", "", false, true, 1.0f);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (OpenDevice() == nullptr && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        void* const handle = OpenDevice();
        if (handle == nullptr || !OutputOpen(handle, before)) Finish(false, "the output never opened");
#ifdef _WIN32
        // A paused device keeps its buffers queued: the thread is left waiting for a buffer that never
        // finishes, which only the stop ends, and the close finds buffers still queued.
        waveOutPause(static_cast<HWAVEOUT>(handle));
#endif

        std::future<void> stopped = std::async(std::launch::async, StopMixerThread);
        if (stopped.wait_for(20s) != std::future_status::ready) Finish(false, "the audio thread did not end");
        if (audiothread != nullptr) Finish(false, "the audio thread is still there");
        if (OpenDevice() != nullptr || !mixer->device.buffers.empty()) Finish(false, "the device record is not empty");
        if (OutputOpen(handle, before)) Finish(false, "the output is still open");
        StopMixerThread();  // a second stop finds nothing to do
        Finish(true, "");
      },
      testing::ExitedWithCode(0), "");
}

// Waits (20 s at most) until ready() answers true, else ends the child with the reason.
template <class Ready>
void AwaitOrFinish(Ready ready, const char* reason) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) Finish(false, reason);
    std::this_thread::sleep_for(1ms);
  }
}

#ifndef _WIN32
TEST(AudioThreadDeathTest, AnOutputThatCannotBeOpenedEndsTheProgramWithTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AlsaConfig config("");  // defines no device at all
  const std::string report =
      "Error: unhandled exception: ALSA error: snd_pcm_open\\(default\\) returned -[0-9]+ \\(.+\\) "
      "\\[Exception\\]\n";
  EXPECT_EXIT(
      {
        config.Use();
        StartMixerThread();
        std::this_thread::sleep_for(20s);  // the audio thread ends the process long before
        Finish(false, "the audio thread did not end the program");
      },
      testing::ExitedWithCode(1), report + "$");
  // A failure after the stop was asked for is no failure: the program is ending anyway, so the stop
  // ends the thread and the program ends as it would have, with no report. The open fails only once
  // the main thread is inside StopMixerThread.
  EXPECT_EXIT(
      {
        test::SetAlsaFault(test::AlsaFault::OpenFailsOnRelease);
        StartMixerThread();
        AwaitOrFinish(test::AlsaCallHanging, "the open never began");
        std::future<void> stopped = std::async(std::launch::async, StopMixerThread);
        AwaitOrFinish([] { return mixer->stopping.load(); }, "the stop was never asked for");
        test::ReleaseAlsaOpen();
        if (stopped.wait_for(20s) != std::future_status::ready) Finish(false, "the stop did not return");
        Finish(audiothread == nullptr, "the audio thread is still there");
      },
      testing::ExitedWithCode(0), "^$");
}

// The ALSA stand-in misbehaves behind the null device.
constexpr const char* NULL_DEVICE = "pcm.!default { type null }\n";

// Stops the audio thread from another thread, so that a stop that never returned fails the child
// instead of hanging it.
void StopOrFinish() {
  std::future<void> stopped = std::async(std::launch::async, StopMixerThread);
  if (stopped.wait_for(20s) != std::future_status::ready) Finish(false, "the stop did not return");
  if (audiothread != nullptr) Finish(false, "the audio thread is still there");
}

TEST(AudioThreadDeathTest, ADeviceHeldByAnotherProgramIsWaitedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AlsaConfig config(NULL_DEVICE);
  EXPECT_EXIT(
      {
        config.Use();
        test::SetAlsaFault(test::AlsaFault::Busy, 3);
        StartMixerThread();
        AwaitOrFinish([] { return OpenDevice() != nullptr; }, "the output never opened");
        if (test::AlsaRefusals() != 3) Finish(false, "not opened after the third refusal");
        StopOrFinish();
        Finish(OpenDevice() == nullptr, "the output is still open");
      },
      testing::ExitedWithCode(0), "^$");
}

// An output that stops answering: every wait of ours for the device ends at the stop, so the thread is
// joined (no warning) and the output closed; a call into the device that never returns is waited for a
// second, then the program goes on without the thread and says so.
TEST(AudioThreadDeathTest, AStopEndsEveryWaitAndQuitGoesOnWithoutAThreadStuckInTheOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AlsaConfig config(NULL_DEVICE);
  struct Case {
    const char* what;
    test::AlsaFault fault;
    int count;
    bool stuck;  // inside a call that never returns
  };
  const Case cases[] = {
      {"a device that another program holds", test::AlsaFault::Busy, -1, false},
      {"a ring that never has room again", test::AlsaFault::RingFull, 40, false},  // 32 writes at open, 8 later
      {"an open that never returns", test::AlsaFault::OpenHangs, 0, true},
      {"a write that never returns", test::AlsaFault::WriteHangs, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          config.Use();
          test::SetAlsaFault(c.fault, c.count);
          StartMixerThread();
          if (c.stuck)
            AwaitOrFinish(test::AlsaCallHanging, "no call hung");
          else
            AwaitOrFinish([] { return test::AlsaRefusals() >= 3; }, "the fault never came");
          StopOrFinish();
          Finish(c.stuck || OpenDevice() == nullptr, "the output is still open");
        },
        testing::ExitedWithCode(0),
        c.stuck ? "^Warning: the sound output did not answer within 1 s; quitting without closing it\n$" : "^$");
  }
}
#endif

}  // namespace
}  // namespace vondrel
