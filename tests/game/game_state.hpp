// The state the game's pieces need without a window, for tests and benchmarks: built-in textures, the
// game's materials and keys, a mixer with the game's tracks and silent stand-ins for its sounds (no
// audio thread), the levels; helpers that feed key events frame by frame and count the sounds started.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "events.hpp"
#include "game/levels.hpp"
#include "mesh.hpp"

namespace quorvath::test {

// Once per process: image types, DEFAULT_MATERIAL and TEXTURELESS, the key bindings, the mixer with the
// tracks "effects", "board", "background" and every sound the game's pieces play (and "wind", which
// the screen flow starts over a won level).
void StartGameState();

// Back to a fresh state: no key held, no sound playing, seed 1, game speed 1, counters 0.
void ResetGameState();

// One frame in which the keys went down (and stay held).
void Press(std::initializer_list<vondrel::Key> keys);
// One frame in which the keys went up.
void Release(std::initializer_list<vondrel::Key> keys);
// One frame without events: nothing went down, held keys stay held.
void NextFrame();

// How many playbacks of the sound the track has started since the last reset.
int Plays(std::string_view sound, std::string_view track = "effects");
// Ends every playback of every track.
void StopAllSounds();

// A model mesh as the model reader makes it, with the given triangles (one Vec3f per corner,
// indexed), black "color", "texcoord_0" and a DEFAULT_MATERIAL-type material.
vondrel::MeshObject ModelOf(const std::vector<vondrel::Vec3f>& corners);

// Every level of the package "default", loaded once per process (the mixer takes each level's music
// only once) in the order of the directory listing.
const std::vector<Level>& Levels();

}  // namespace quorvath::test
