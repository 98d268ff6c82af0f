// The portable part of the sound output: the waveOut error texts, the buffer headers, the index check
// and the wait for a done buffer.
#include "platform/audio_output.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

// Each nonzero result becomes an Exception whose text names the waveOut call and prints the raw
// result; zero passes.
TEST(SoundOutput, ExaminedResultsReportTheCallText) {
  struct Case {
    std::string_view call;
    // Unsigned, so the largest result prints as 4294967295 rather than -1.
    uint32_t result;
    std::string message;
  };
  // The texts written out here on purpose, not taken from the constants.
  const Case cases[] = {
      {waveout_call::Open, 32,  // a device that refuses the format
       "Windows multimedia error: waveOutOpen(addr result.handle, WAVE_MAPPER, addr format, DWORD_PTR(0),\n"
       "            DWORD_PTR(0), CALLBACK_NULL) returned 32"},
      {waveout_call::Open, 2,  // no device
       "Windows multimedia error: waveOutOpen(addr result.handle, WAVE_MAPPER, addr format, DWORD_PTR(0),\n"
       "            DWORD_PTR(0), CALLBACK_NULL) returned 2"},
      {waveout_call::PrepareAtOpen, 11,
       "Windows multimedia error: waveOutPrepareHeader(result.handle, addr result.buffers[i],\n"
       "                     UINT(sizeof(WAVEHDR))) returned 11"},
      {waveout_call::WriteAtOpen, 33,
       "Windows multimedia error: waveOutWrite(result.handle, addr result.buffers[i], UINT(sizeof(WAVEHDR))) "
       "returned 33"},
      {waveout_call::WriteLater, 4294967295u,
       "Windows multimedia error: waveOutWrite(soundDevice.handle, addr soundDevice.buffers[buffer],\n"
       "             UINT(sizeof(WAVEHDR))) returned 4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // ExpectError checks both the error kind and the full message.
    ExpectError([&] { CheckMultimediaResult(c.result, c.call); }, "Exception", c.message);
  }
  EXPECT_NO_THROW(CheckMultimediaResult(0, waveout_call::Open));
}

TEST(SoundOutput, AlsaFailuresNameTheCallAndReason) {
  // The message joins the call, the negative code and the reason in parentheses.
  ExpectError([] { RaiseAlsaError("snd_pcm_open(default)", -2, "No such file or directory"); }, "Exception",
              "ALSA error: snd_pcm_open(default) returned -2 (No such file or directory)");
}

TEST(SoundOutput, HeadersDescribeEachBufferInOrder) {
  std::vector<std::vector<Sample>> buffers = {std::vector<Sample>(256), std::vector<Sample>(3)};
  std::vector<SoundBufferHeader> headers = DescribeSoundBuffers(buffers);
  ASSERT_EQ(headers.size(), 2u);
  for (size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(i);
    // Each header points into its vector's storage, so the sample vectors must stay alive and
    // unresized while the headers are in use.
    EXPECT_EQ(headers[i].data, buffers[i].data());
    // The length is in bytes, at four per sample: 256 samples give 1024, and 3 give 12.
    EXPECT_EQ(headers[i].bufferLength, buffers[i].size() * 4);
    // A fresh header plays once and has every other field zeroed.
    EXPECT_EQ(headers[i].loops, 1u);
    EXPECT_EQ(headers[i].bytesRecorded, 0u);
    EXPECT_EQ(headers[i].user, 0u);
    EXPECT_EQ(headers[i].flags, 0u);
    EXPECT_EQ(headers[i].next, nullptr);
    EXPECT_EQ(headers[i].reserved, 0u);
  }

  std::vector<std::vector<Sample>> withEmpty = {std::vector<Sample>(256), {}};
  // Any empty buffer in the list is refused with the same text as indexing an empty container.
  ExpectError([&] { DescribeSoundBuffers(withEmpty); }, "IndexDefect",
              "index out of bounds, the container is empty");
}

TEST(SoundOutput, BufferIndexOutsideTheListIsAnIndexError) {
  std::vector<std::vector<Sample>> buffers(32, std::vector<Sample>(256));
  SoundDevice device;
  device.buffers = DescribeSoundBuffers(buffers);
  EXPECT_NO_THROW(CheckSoundBufferIndex(device, 31));
  // The message states the valid range up to the last index, 31 for 32 buffers.
  ExpectError([&] { CheckSoundBufferIndex(device, 32); }, "IndexDefect", "index 32 not in 0 .. 31");
  // A default device has no buffers, so even index 0 fails.
  ExpectError([] { CheckSoundBufferIndex(SoundDevice{}, 0); }, "IndexDefect",
              "index out of bounds, the container is empty");
}

TEST(SoundOutput, WaitPausesOnlyUntilTheBufferIsDone) {
  // A buffer already done costs no pause; otherwise one pause per look that finds it playing.
  for (int playingLooks : {0, 1, 3}) {
    SCOPED_TRACE(playingLooks);
    SoundBufferHeader header;
    int looks = 0;
    int pauses = 0;
    WaitUntilDone(
        [&] {
          // The header turns done on look number playingLooks. With 3, looks 0, 1 and 2 find it
          // playing and are each followed by one pause, and look 3 ends the wait.
          if (looks++ == playingLooks) header.flags |= SOUND_BUFFER_DONE;
          return HeaderDone(header);
        },
        [&] { ++pauses; });
    EXPECT_EQ(pauses, playingLooks);
  }
}

TEST(SoundOutput, AStopEndsTheWaitForABufferTheDeviceNeverFinishes) {
  struct Case {
    const char* what;
    int stopAfterPauses;  // -1: no stop
    int doneAfterPauses;  // -1: never done
    bool done;
    int pauses;
  };
  const Case cases[] = {
      {"stopped before the first look", 0, -1, false, 0},
      {"stopped while waiting", 2, -1, false, 2},
      {"done first", -1, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the first case the stop is set before the call, so the wait returns at once without a
    // pause.
    std::atomic<bool> stop = c.stopAfterPauses == 0;
    int pauses = 0;
    const bool done = WaitUntilDoneOrStopped(
        stop, [&] { return pauses == c.doneAfterPauses; },
        [&] {
          ++pauses;
          // The stop is raised from inside a pause, so the wait must check it after each pause.
          if (pauses == c.stopAfterPauses) stop = true;
          // A wait that missed the stop would never end.
          if (pauses > 100) throw std::runtime_error("the wait went on after the stop");
        });
    // done is true only when the buffer finished, and false when the stop ended the wait.
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(pauses, c.pauses);
  }
}

}  // namespace
}  // namespace vondrel
