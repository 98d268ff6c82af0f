// Test helper: an ALSA output that misbehaves on request. Linked into a test binary, its snd_pcm_open,
// snd_pcm_writei, snd_pcm_drop and snd_pcm_close come before the library's (a symbol the executable
// defines is found first) and pass every call on to the library until a fault is set. Linux only.
#pragma once

namespace vondrel::test {

enum class AlsaFault {
  None,
  OpenHangs,   // the open never returns, as a blocking open of a device that another program holds
  Busy,        // the device is held by another program: a blocking open never returns, a non-blocking
               // one answers -EBUSY; `count` refusals, then the device is free (-1: never)
  WriteHangs,  // after `count` more writes the output stops answering: writes, drops and closes never return
  RingFull,    // after `count` more writes the ring never has room again: writes answer -EAGAIN
  // The open waits until ReleaseAlsaOpen, then fails (-ENODEV): a failure at a moment the test chooses.
  OpenFailsOnRelease,
};

// Sets the fault for the calls from now on.
void SetAlsaFault(AlsaFault fault, int count = 0);

// Whether a call is hanging now (it never returns, or waits for ReleaseAlsaOpen).
bool AlsaCallHanging();

// Lets an open held by OpenFailsOnRelease fail.
void ReleaseAlsaOpen();

// How many opens the fault refused (Busy) or writes it answered -EAGAIN (RingFull).
int AlsaRefusals();

}  // namespace vondrel::test
