// The predicted playback position (see playback_clock.hpp). Pure; audio thread.
#include "platform/playback_clock.hpp"

#include <algorithm>

namespace vondrel {

namespace {

constexpr int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;

}  // namespace

PlaybackClock StartPlaybackClock(uint32_t framesPerSecond, int64_t now) {
  PlaybackClock clock;
  clock.framesPerSecond = framesPerSecond;
  clock.anchorTime = now;
  return clock;
}

uint64_t PredictPlayed(const PlaybackClock& clock, int64_t now) {
  // A `now` earlier than the anchor counts as no time elapsed, so the prediction never falls below
  // anchorPlayed.
  const auto elapsed = static_cast<uint64_t>(std::max<int64_t>(now - clock.anchorTime, 0));
  const uint64_t seconds = elapsed / NANOSECONDS_PER_SECOND;
  // Worked example: at 48000 frames per second and 2.5 s elapsed, seconds 2 and rest 500000000
  // give 96000 + 24000 = 120000 frames past the anchor.
  const uint64_t rest = elapsed % NANOSECONDS_PER_SECOND;
  // Split so that the product cannot overflow however long ago the report was.
  return clock.anchorPlayed + seconds * clock.framesPerSecond + rest * clock.framesPerSecond / NANOSECONDS_PER_SECOND;
}

BufferLook LookAtBuffer(const PlaybackClock& clock, uint64_t bufferEnd, int64_t now) {
  // Checked before trust, so a buffer the last report already covered is Done even on an untrusted
  // clock.
  if (bufferEnd <= clock.anchorPlayed) return BufferLook::Done;
  if (!clock.trusted || PredictPlayed(clock, now) >= bufferEnd) return BufferLook::AskDevice;
  return BufferLook::Playing;
}

int64_t PauseBeforeLook(const PlaybackClock& clock, uint64_t bufferEnd, int64_t now, int64_t shortest) {
  // The zero-rate test keeps the divisions below defined.
  if (!clock.trusted || bufferEnd <= clock.anchorPlayed || clock.framesPerSecond == 0) return shortest;
  const uint64_t frames = bufferEnd - clock.anchorPlayed;
  const uint64_t seconds = frames / clock.framesPerSecond;
  const uint64_t rest = frames % clock.framesPerSecond;
  // Rounded up, so that the prediction has reached the buffer's end when the pause is over.
  const auto due =
      static_cast<int64_t>(seconds * NANOSECONDS_PER_SECOND +
                           (rest * NANOSECONDS_PER_SECOND + clock.framesPerSecond - 1) / clock.framesPerSecond);
  // Measured from the anchor; a due time already past falls back to `shortest`.
  return std::max(clock.anchorTime + due - now, shortest);
}

PlaybackClock AfterReport(const PlaybackClock& clock, int64_t now, uint64_t played, uint64_t bufferEnd) {
  PlaybackClock next = clock;
  next.anchorTime = now;
  next.anchorPlayed = played;
  next.trusted = played >= bufferEnd;
  return next;
}

uint64_t PlayedFromRoom(uint64_t written, uint64_t ringFrames, uint64_t room) {
  // Worked example: written 10000, ring 4096, room 1000 leave 3096 queued and 6904 played; the min
  // keeps the result from wrapping below zero.
  const uint64_t queued = room >= ringFrames ? 0 : ringFrames - room;
  return written - std::min(queued, written);
}

}  // namespace vondrel
