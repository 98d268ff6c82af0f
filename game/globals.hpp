// The game's process-wide state: its input actions and their keys, the default material type with the
// one shared textureless instance, the game font, the game speed and the run's counters, and the view
// of every scene. initGlobals builds them once, at process start, before anything else of the game
// runs. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/fonttypes.hpp"
#include "core/matrix.hpp"
#include "input.hpp"
#include "material.hpp"
#include "mesh.hpp"

namespace quorvath {

// The actions the game reads the keyboard through; the name keys the action in the action map.
enum class InputAction : uint8_t {
  Quit,       // pause and resume a level; leave the credits
  Continue,   // launch the ball; dismiss a slide; leave the credits
  MenuUp,     // previous button
  MenuDown,   // next button
  MenuEnter,  // activate the highlighted button; dismiss a slide
  MoveLeft,   // move the board left
  MoveRight,  // move the board right
};
inline constexpr int INPUT_ACTION_COUNT = 7;

std::string_view toString(InputAction action);

// "default material": every game object and the enemy model. Filled by initGlobals.
extern vondrel::MaterialType DEFAULT_MATERIAL;
// "texturless material" (spelled so): DEFAULT_MATERIAL with the white texture, for every game mesh
// without a texture of its own.
extern vondrel::MaterialData TEXTURELESS;
// "Evil Empire.ttf" at 100 pixels line height.
extern vondrel::Font font;

// The game speed (0.1 to 2.0): multiplies the board's movement and the ball's flight, nothing else.
extern double difficulty;
extern int64_t missed;   // balls lost through the bottom in this run
extern int64_t bounced;  // board bounces in this run
extern bool hasReachedCredits;

// Maps the playfield (0..1 in x and y, y downwards) onto clip space.
inline constexpr vondrel::Mat4 VIEW = {{2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1}};

// Makes a flat game mesh drawable with TEXTURELESS: adds what it lacks of "texcoord_0" (0, 0) per
// vertex and "transparency" and "glow" (0 per instance), then sets the material.
void makeTextureless(vondrel::MeshObject& mesh);

// The three steps of initGlobals, in its order; apart so that tests can take only what they need.
void initMaterials();  // DEFAULT_MATERIAL, then TEXTURELESS (needs EMPTY_TEXTURE)
void loadFont();       // from the resource package "default"
void mapKeys();        // the default bindings into the action map

void initGlobals();

}  // namespace quorvath
