// The playback clock: when a look at a queued buffer must ask the device, how long to pause before the
// next look, and what the answers do to the clock; then the whole wait of the audio thread against a
// simulated device.
#include "platform/playback_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vondrel {
namespace {

constexpr uint32_t RATE = 44100;
constexpr int64_t MS = 1'000'000;

PlaybackClock Anchored(uint64_t played, bool trusted) {
  PlaybackClock clock = StartPlaybackClock(RATE, 1000 * MS);
  clock.anchorPlayed = played;
  clock.trusted = trusted;
  return clock;
}

TEST(PlaybackClock, PredictsAtTheNominalRateFromTheLastReport) {
  const PlaybackClock clock = Anchored(512, true);
  struct Case {
    int64_t after;  // nanoseconds since the report
    uint64_t played;
  };
  const Case cases[] = {
      {-5 * MS, 512},  // a clock reading older than the report predicts no progress
      {0, 512},
      {1 * MS, 512 + 44},
      {1000 * MS, 512 + RATE},
      {int64_t{100} * 3600 * 1000 * MS, 512 + uint64_t{100} * 3600 * RATE},  // no overflow after 100 hours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(PredictPlayed(clock, clock.anchorTime + c.after), c.played);
  }
}

TEST(PlaybackClock, AsksOnlyWhenABufferIsPredictedDoneOrTheClockIsUntrusted) {
  // The buffer ends at frame 768, 256 frames (5.8 ms) after the reported 512.
  struct Case {
    bool trusted;
    uint64_t end;
    int64_t after;
    BufferLook look;
  };
  const Case cases[] = {
      {true, 768, 1 * MS, BufferLook::Playing},
      {true, 768, 5 * MS, BufferLook::Playing},
      {true, 768, 6 * MS, BufferLook::AskDevice},
      {true, 512, 0, BufferLook::Done},  // reported played already: no question
      {false, 768, 0, BufferLook::AskDevice},
      {false, 256, 0, BufferLook::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trusted << " " << c.end << " " << c.after);
    const PlaybackClock clock = Anchored(512, c.trusted);
    EXPECT_EQ(LookAtBuffer(clock, c.end, clock.anchorTime + c.after), c.look);
  }
}

TEST(PlaybackClock, AReportAnchorsTheClockAndOnlyAConfirmingOneTrustsIt) {
  const PlaybackClock start = StartPlaybackClock(RATE, 7 * MS);
  EXPECT_FALSE(start.trusted);
  EXPECT_EQ(start.anchorPlayed, 0u);

  const PlaybackClock short_ = AfterReport(Anchored(512, true), 1010 * MS, 700, 768);
  EXPECT_EQ(short_.anchorTime, 1010 * MS);
  EXPECT_EQ(short_.anchorPlayed, 700u);
  EXPECT_FALSE(short_.trusted);

  const PlaybackClock confirmed = AfterReport(short_, 1011 * MS, 1024, 768);
  EXPECT_EQ(confirmed.anchorPlayed, 1024u);
  EXPECT_TRUE(confirmed.trusted);
  EXPECT_EQ(confirmed.framesPerSecond, RATE);
}

TEST(PlaybackClock, PausesUntilTheBufferIsPredictedDone) {
  // The buffer ends 256 frames after the reported 512: due 5,804,989 ns (rounded up) after the report.
  struct Case {
    bool trusted;
    uint64_t end;
    int64_t after;
    int64_t pause;
  };
  const Case cases[] = {
      {true, 768, 0, 5'804'989},
      {true, 768, 2 * MS, 3'804'989},
      {true, 768, 5 * MS, 1 * MS},  // never shorter than one look step
      {true, 768, 9 * MS, 1 * MS},  // overdue
      {true, 512, 0, 1 * MS},       // reported done already
      {false, 768, 0, 1 * MS},      // untrusted: look again soon
      {true, 512 + 10 * RATE, 0, 10'000 * MS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trusted << " " << c.end << " " << c.after);
    const PlaybackClock clock = Anchored(512, c.trusted);
    const int64_t now = clock.anchorTime + c.after;
    const int64_t pause = PauseBeforeLook(clock, c.end, now, 1 * MS);
    EXPECT_EQ(pause, c.pause);
    if (c.trusted && c.end > 512) {
      EXPECT_EQ(LookAtBuffer(clock, c.end, now + pause), BufferLook::AskDevice);
    }
  }
}

TEST(PlaybackClock, PlayedIsWrittenLessWhatTheRingStillHolds) {
  struct Case {
    uint64_t written, ring, room, played;
  };
  const Case cases[] = {
      {8192, 8192, 0, 0},        // all queued
      {9000, 8192, 256, 1064},   //
      {9000, 8192, 8192, 9000},  // ring empty
      {9000, 8192, 9000, 9000},  // more room than ring, as reported after an underrun
      {100, 8192, 0, 0},         // fewer frames written than the ring holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written << " " << c.room);
    EXPECT_EQ(PlayedFromRoom(c.written, c.ring, c.room), c.played);
  }
}

// A device that starts after a stall, plays at `speed` times the nominal rate and, like ALSA through
// the sound server, reports its position in whole periods of 256 frames.
struct SimulatedDevice {
  int64_t start;  // nanoseconds
  double speed;
  uint64_t written = 0;
  uint64_t Played(int64_t now) const {
    const double frames = std::max(0.0, static_cast<double>(now - start) * 1e-9 * RATE * speed);
    return std::min<uint64_t>(written, static_cast<uint64_t>(frames));
  }
  uint64_t Report(int64_t now) const { return Played(now) / 256 * 256; }
};

struct WaitFigures {
  double looksPerBuffer;  // after the first buffer: wakes of the thread
  double asksPerBuffer;   // after the first buffer: questions to the device
  double maxLateMs;       // how long a buffer waited after the device played past it
  uint64_t minQueued;     // frames the device had left at any look: 0 is an underrun
};

// The audio thread's wait with 32 buffers of 256 frames over two seconds: each look finds the buffers
// that are done and refills them at once, then pauses as the clock says, oversleeping by 0.1 ms.
WaitFigures Simulate(int64_t stall, double speed) {
  SimulatedDevice device{stall, speed};
  std::array<uint64_t, 32> ends{};
  for (uint64_t& end : ends) end = device.written += 256;
  PlaybackClock clock = StartPlaybackClock(RATE, 0);
  size_t current = 0;
  uint64_t looks = 0, asks = 0, buffers = 0, firstLooks = 0, firstAsks = 0;
  WaitFigures figures{0, 0, 0, UINT64_MAX};
  for (int64_t now = 0; now < 2000 * MS;) {
    ++looks;
    figures.minQueued = std::min(figures.minQueued, device.written - device.Played(now));
    for (;;) {
      const uint64_t end = ends[current];
      BufferLook look = LookAtBuffer(clock, end, now);
      if (look == BufferLook::AskDevice) {
        ++asks;
        const uint64_t played = device.Report(now);
        clock = AfterReport(clock, now, played, end);
        look = played >= end ? BufferLook::Done : BufferLook::Playing;
      }
      if (look == BufferLook::Playing) break;
      // Done: when did the device play past the buffer's end?
      const double playedAt = static_cast<double>(stall) + static_cast<double>(end) / (RATE * speed) * 1e9;
      if (buffers > 0) figures.maxLateMs = std::max(figures.maxLateMs, (static_cast<double>(now) - playedAt) / 1e6);
      if (buffers++ == 0) {
        firstLooks = looks;
        firstAsks = asks;
      }
      ends[current] = device.written += 256;
      current = (current + 1) % ends.size();
    }
    now += PauseBeforeLook(clock, ends[current], now, MS) + MS / 10;
  }
  figures.looksPerBuffer = static_cast<double>(looks - firstLooks) / static_cast<double>(buffers - 1);
  figures.asksPerBuffer = static_cast<double>(asks - firstAsks) / static_cast<double>(buffers - 1);
  return figures;
}

TEST(PlaybackClock, TheWaitWakesAndAsksAboutOncePerBufferAndNeverLetsTheDeviceRunDry) {
  struct Case {
    int64_t stall;
    double speed;
    double maxPerBuffer;  // looks and asks
  };
  // Looking every millisecond would cost about 5 looks per buffer, each asking the device.
  const Case cases[] = {
      {0, 1.0, 1.1},
      {300 * MS, 1.0, 1.1},  // a stream that stalls at its start: every look asks until it plays
      {0, 1.1, 1.1},
      {0, 0.9, 2.1},  // a slow device: a short report is asked again 1 ms later
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stall << " " << c.speed);
    const WaitFigures figures = Simulate(c.stall, c.speed);
    EXPECT_LE(figures.looksPerBuffer, c.maxPerBuffer);
    EXPECT_LE(figures.asksPerBuffer, c.maxPerBuffer);
    // Late by at most one buffer (5.8 ms) plus one look step, against a ring of 186 ms.
    EXPECT_LE(figures.maxLateMs, 5.8 + 1.1);
    EXPECT_GT(figures.minQueued, 0u);
  }
}

}  // namespace
}  // namespace vondrel
