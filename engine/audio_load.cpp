// LoadSound and LoadSounds from the resource table: the mixer operations that read files. Kept apart from
// the mixer so that a program using the mixer without them links without a resource table. Called from
// the game thread; LoadSounds' decoding tasks touch only the constant resource table and their own result.
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "audio.hpp"
#include "resources.hpp"

namespace vondrel {

void LoadSound(Mixer& m, std::string_view name, std::string_view path) {
  assertSoundNameFree(m, name);
  // Decoding takes long and touches nothing of the mixer: the audio thread keeps mixing meanwhile.
  SoundData sound = LoadAudio(path, "default");
  LoadSound(m, name, std::move(sound));
}

namespace {

// One file's decoding: the sound, or the error that ended it.
struct Decoded {
  std::optional<SoundData> sound;
  std::exception_ptr error;
};

}  // namespace

void LoadSounds(Mixer& m, std::span<const SoundFile> files) {
  // Decoding is the big cost of start-up and each file is independent, so each gets its own thread.
  std::vector<Decoded> results(files.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
      tasks.emplace_back([&result = results[i], path = files[i].path] {
        try {
          result.sound = LoadAudio(path, "default");
        } catch (...) {
          result.error = std::current_exception();
        }
      });
  }  // joins every task
  // Storing in the given order keeps what the caller sees the same as loading one after another: a
  // taken name is reported before that entry's decoding error, and nothing after the first failure lands.
  for (size_t i = 0; i < files.size(); ++i) {
    assertSoundNameFree(m, files[i].name);
    if (results[i].error) std::rethrow_exception(results[i].error);
    LoadSound(m, files[i].name, std::move(*results[i].sound));
  }
}

}  // namespace vondrel
