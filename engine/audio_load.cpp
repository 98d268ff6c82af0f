// LoadSound from the resource table: the one mixer operation that reads a file. Kept apart from the
// mixer so that a program using the mixer without it links without a resource table. Game thread only.
#include <utility>

#include "audio.hpp"
#include "resources.hpp"

namespace vondrel {

void LoadSound(Mixer& m, std::string_view name, std::string_view path) {
  assertSoundNameFree(m, name);
  // Decoding takes long and touches nothing of the mixer: the audio thread keeps mixing meanwhile.
  SoundData sound = LoadAudio(path, "default");
  LoadSound(m, name, std::move(sound));
}

}  // namespace vondrel
