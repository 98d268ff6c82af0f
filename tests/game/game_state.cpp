// The game state of tests and benchmarks.
#include "game_state.hpp"

#include "audio.hpp"
#include "core/imagetypes.hpp"
#include "core/random.hpp"
#include "game/globals.hpp"
#include "input.hpp"
#include "material.hpp"
#include "resources.hpp"

namespace quorvath::test {

using namespace vondrel;

namespace {

constexpr const char* TRACKS[] = {"effects", "board", "background"};
constexpr const char* SOUNDS[] = {"swing", "hit-01",    "roar2",    "hit_enemy_01", "hit_enemy_02",
                                  "fail",  "hit_board", "hit_wall", "board",        "wind"};

}  // namespace

// The static flag makes every call after the first return at once, so fixtures can call this at
// each SetUp.
void StartGameState() {
  static bool started = false;
  if (started) return;
  started = true;
  InitImageTypes();
  initMaterials();
  mapKeys();
  initAudioModule();
  // Every track starts at level 1.0.
  for (const char* track : TRACKS) AddTrack(*mixer, track, 1.0f);
  for (const char* sound : SOUNDS) {
    SoundData silence = NewSoundData();
    // Each sound is a single silent sample, so a Play call finds it and Plays can count it.
    silence->push_back({0, 0});
    LoadSound(*mixer, sound, silence);
  }
}

void ResetGameState() {
  // The mixer has to exist before StopAllSounds walks its tracks.
  StartGameState();
  input = InputState{};
  StopAllSounds();
  // Seed 1 makes random draws, such as the roar time, repeat from test to test.
  GlobalRandom() = Random(1);
  difficulty = 1.0;
  missed = 0;
  bounced = 0;
}

void Press(std::initializer_list<Key> keys) {
  std::vector<Event> events;
  // All the keys go into one event list, so they change in the same frame.
  for (Key key : keys) events.emplace_back(EventType::KeyPressed, key);
  UpdateInputs(events);
}

void Release(std::initializer_list<Key> keys) {
  std::vector<Event> events;
  for (Key key : keys) events.emplace_back(EventType::KeyReleased, key);
  UpdateInputs(events);
}

void NextFrame() { UpdateInputs({}); }

int Plays(std::string_view sound, std::string_view track) {
  const SoundData& data = mixer->sounds.at(sound);
  int count = 0;
  // A playback counts when it holds the very sound data loaded under that name. Entries leave only
  // when cleared, so the count covers the time since the last StopAllSounds; at throws for an
  // unknown sound or track.
  for (const auto& [id, playback] : mixer->tracks.at(track).playing) count += playback.sound == data;
  return count;
}

void StopAllSounds() {
  for (auto& entry : mixer->tracks) entry.second.playing.clear();
}

MeshObject ModelOf(const std::vector<Vec3f>& corners) {
  std::vector<SmallTriangle> triangles;
  // One to two leftover corners past the last full triple are ignored.
  for (size_t i = 0; i + 2 < corners.size(); i += 3)
    triangles.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
  Mesh mesh = NewMesh(corners, triangles, std::vector<Vec4f>(corners.size(), Vec4f{}), {}, Unit4, {Unit4}, InitMaterialData(EMPTY_MATERIAL, ""), true, "model");
  InitVertexAttribute(*mesh, "texcoord_0", Vec2f{0, 0});
  // The empty material used at creation is swapped for a DEFAULT_MATERIAL one with the built-in
  // empty texture.
  mesh->material = InitMaterialData(DEFAULT_MATERIAL, "model material", {{"baseTexture", InitDataList<Texture>({EMPTY_TEXTURE})}});
  return *mesh;
}

const std::vector<Level>& Levels() {
  static const std::vector<Level> levels = [] {
    // Levels may be asked for before any fixture runs, and loading a level needs the mixer for its
    // music.
    StartGameState();
    std::vector<Level> loaded;
    for (const ResourceEntry& entry : List("levels", "default")) loaded.push_back(loadLevel("levels/" + entry.name));
    return loaded;
  }();
  return levels;
}

}  // namespace quorvath::test
