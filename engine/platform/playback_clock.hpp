// When a queued buffer will be done, predicted from the monotonic clock, so that the audio thread of a
// backend whose device position is costly to read (ALSA through a sound server: a round trip per query)
// sleeps until a buffer is due and asks the device about once per buffer, instead of waking and asking
// every millisecond. Pure: the backend reads the clock and the device and carries out the answer.
// Audio thread only.
//
// The clock is anchored on the device's last report (frames played by a moment) and advances at the
// nominal rate. The device stays the judge: a buffer counts as done only by a report, and a report that
// falls short of a prediction (a stall at stream start, a device slower than nominal, an underrun) makes
// every later look ask again, 1 ms apart, until a report confirms a buffer.
//
// Leaves out: estimating the device's true rate.
#pragma once

#include <cstdint>

namespace vondrel {

struct PlaybackClock {
  uint32_t framesPerSecond = 0;
  int64_t anchorTime = 0;     // monotonic clock of the last report (nanoseconds)
  uint64_t anchorPlayed = 0;  // frames the device had played by then, counted from the stream's start
  bool trusted = false;       // false until a report confirms a buffer: then every look asks the device
};

// What a look at a buffer finds.
enum class BufferLook {
  Playing,    // predicted still playing: no need to ask
  Done,       // already reported played
  AskDevice,  // predicted done (or the clock is not trusted): the device must confirm
};

// A clock for a stream that starts playing at `now` at framesPerSecond; untrusted until its first report.
PlaybackClock StartPlaybackClock(uint32_t framesPerSecond, int64_t now);

// Frames the device is predicted to have played by `now`.
uint64_t PredictPlayed(const PlaybackClock& clock, int64_t now);

// The look at the buffer whose last frame is at stream position bufferEnd - 1.
BufferLook LookAtBuffer(const PlaybackClock& clock, uint64_t bufferEnd, int64_t now);

// The pause before the next look at the buffer (nanoseconds): until the buffer is predicted done, at
// least `shortest`; just `shortest` while the clock is untrusted.
int64_t PauseBeforeLook(const PlaybackClock& clock, uint64_t bufferEnd, int64_t now, int64_t shortest);

// The clock after the device reported `played` frames at `now` when asked about the buffer ending at
// bufferEnd: anchored on the report, trusted when the report confirms that buffer.
PlaybackClock AfterReport(const PlaybackClock& clock, int64_t now, uint64_t played, uint64_t bufferEnd);

// Frames played, from the frames written since the start and the room an ALSA-style ring of ringFrames
// reports (room >= ringFrames: nothing queued, as after an underrun).
uint64_t PlayedFromRoom(uint64_t written, uint64_t ringFrames, uint64_t room);

}  // namespace vondrel
