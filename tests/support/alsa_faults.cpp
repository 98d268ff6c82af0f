// The misbehaving ALSA output (see alsa_faults.hpp). A call that never returns sleeps until the process
// ends; the others reach the library's own function, looked up past this executable.
#include "support/alsa_faults.hpp"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vondrel::test {
namespace {

// State shared by the wrappers and the test: the fault, its countdown, whether a call is stuck,
// the number of refusals, and the release flag.
std::atomic<AlsaFault> fault = AlsaFault::None;
std::atomic<int> count = 0;
std::atomic<bool> hanging = false;
std::atomic<int> refusals = 0;
std::atomic<bool> openReleased = false;

template <class Function>
Function* library(const char* name) {
  // RTLD_NEXT finds the next definition after this executable, which is the ALSA library's, not
  // these wrappers.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

[[noreturn]] void hang() {
  // Set before sleeping, so AlsaCallHanging reports the hang while the call is stuck.
  hanging = true;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Whether the write the fault counts down to has come (counting this one).
bool countedDown() { return count.fetch_sub(1) <= 0; }

}  // namespace

void SetAlsaFault(AlsaFault newFault, int newCount) {
  // The count is stored before the fault, so a call that sees the new fault also sees its count.
  count = newCount;
  fault = newFault;
}

bool AlsaCallHanging() { return hanging; }

void ReleaseAlsaOpen() { openReleased = true; }

int AlsaRefusals() { return refusals; }

}  // namespace vondrel::test

using vondrel::test::AlsaFault;
namespace standin = vondrel::test;

extern "C" {

int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
  switch (standin::fault.load()) {
    case AlsaFault::OpenHangs:
      standin::hang();
    case AlsaFault::Busy:
      // A count of 0 means the device is free. A negative count is never decremented, so the
      // device refuses forever. A blocking open hangs instead of refusing.
      if (standin::count != 0) {
        if ((mode & SND_PCM_NONBLOCK) == 0) standin::hang();
        if (standin::count > 0) --standin::count;
        ++standin::refusals;
        return -EBUSY;
      }
      break;
    case AlsaFault::OpenFailsOnRelease:
      standin::hanging = true;
      while (!standin::openReleased) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      standin::hanging = false;
      return -ENODEV;
    default:
      break;
  }
  return standin::library<decltype(snd_pcm_open)>("snd_pcm_open")(pcm, name, stream, mode);
}

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
  switch (standin::fault.load()) {
    case AlsaFault::WriteHangs:
      // With a count of 2, fetch_sub returns 2 and then 1, so two writes pass; the third sees 0
      // and hangs.
      if (standin::countedDown()) standin::hang();
      break;
    case AlsaFault::RingFull:
      if (standin::countedDown()) {
        ++standin::refusals;
        return -EAGAIN;
      }
      break;
    default:
      break;
  }
  return standin::library<decltype(snd_pcm_writei)>("snd_pcm_writei")(pcm, buffer, size);
}

int snd_pcm_drop(snd_pcm_t* pcm) {
  // The count drops below zero only after the faulted write has come, so drop and close hang only
  // once the output has stopped.
  if (standin::fault == AlsaFault::WriteHangs && standin::count < 0) standin::hang();
  return standin::library<decltype(snd_pcm_drop)>("snd_pcm_drop")(pcm);
}

int snd_pcm_close(snd_pcm_t* pcm) {
  if (standin::fault == AlsaFault::WriteHangs && standin::count < 0) standin::hang();
  return standin::library<decltype(snd_pcm_close)>("snd_pcm_close")(pcm);
}

}  // extern "C"
