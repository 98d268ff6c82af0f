// LoadSound, LoadSounds and PrefetchSounds: the mixer operations that read files from the resource
// table. Kept apart from the mixer so that a program using the mixer without them links without a
// resource table. Called from the game thread; the decoding tasks touch only the constant resource
// table and their own result, and the table of prefetched decodings belongs to the game thread.
#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "audio.hpp"
#include "resources.hpp"

namespace vondrel {

namespace {

// Decodings started ahead, by path, in the order they were started; each is taken once.
std::vector<std::pair<std::string, std::future<SoundData>>> prefetched;

std::future<SoundData> startDecoding(std::string_view path) {
  // A thread per file: decoding is the big cost of start-up and the files are independent.
  return std::async(std::launch::async, [file = std::string(path)] { return LoadAudio(file, "default"); });
}

// The decoding of path: a prefetched one when there is one, else a new one.
std::future<SoundData> takeDecoding(std::string_view path) {
  auto found =
      std::find_if(prefetched.begin(), prefetched.end(), [&](const auto& entry) { return entry.first == path; });
  if (found == prefetched.end()) return startDecoding(path);
  std::future<SoundData> decoding = std::move(found->second);
  prefetched.erase(found);
  return decoding;
}

}  // namespace

void PrefetchSounds(std::span<const std::string_view> paths) {
  for (std::string_view path : paths) prefetched.emplace_back(std::string(path), startDecoding(path));
}

void DropPrefetchedSounds() { prefetched.clear(); }

void LoadSound(Mixer& m, std::string_view name, std::string_view path) {
  assertSoundNameFree(m, name);
  // Decoding takes long and touches nothing of the mixer: the audio thread keeps mixing meanwhile.
  SoundData sound = takeDecoding(path).get();
  LoadSound(m, name, std::move(sound));
}

void LoadSounds(Mixer& m, std::span<const SoundFile> files) {
  std::vector<std::future<SoundData>> decodings;
  decodings.reserve(files.size());
  for (const SoundFile& file : files) decodings.push_back(takeDecoding(file.path));
  // Storing in the given order keeps what the caller sees the same as loading one after another: a
  // taken name is reported before that entry's decoding error, and nothing after the first failure lands.
  // Leaving early waits for the decodings still running (the futures' destructors).
  for (size_t i = 0; i < files.size(); ++i) {
    assertSoundNameFree(m, files[i].name);
    LoadSound(m, files[i].name, decodings[i].get());
  }
}

}  // namespace vondrel
