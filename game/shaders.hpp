// The game's material types and shader pairs, as constant data. The engine's renderer builds one
// pipeline per (material type, shader) pair; the game hands them over in the order background,
// default, panel, text, fading, which is the drawing order (there is no depth buffer).
//
// The interfaces below are what the GLSL sources in game/shaders/ declare: input locations, the one
// uniform block at set 0, binding 0 (std140 offsets listed per uniform) and the samplers at binding 1.
// The default material type itself is a global of the game (globals.hpp), built at start-up.
#pragma once

#include <vector>

#include "material.hpp"
#include "vulkan/renderpass.hpp"
#include "vulkan/shader.hpp"

namespace quorvath {

// "Background material": the level's wallpaper. A scene holds at most one instance of it: its values
// reach the shader as single uniforms, not arrays.
extern const vondrel::MaterialType BACKGROUND_MATERIAL;
// "Fading material": the full-screen fade rectangle.
extern const vondrel::MaterialType fadingMaterial;

// "default shader": for DEFAULT_MATERIAL; "baseTexture" is an array of 2, so a scene may hold at
// most two default-type material instances.
extern const vondrel::ShaderConfiguration defaultShader;
// "background shader": for BACKGROUND_MATERIAL.
extern const vondrel::ShaderConfiguration backgroundShader;
// "fading shader": for fadingMaterial; no uniforms, no samplers.
extern const vondrel::ShaderConfiguration fadingShader;

// The five pairs the game hands to InitRenderer, in drawing order: background, default, the engine's
// panel and text pairs, fading. Needs DEFAULT_MATERIAL, so call it after initGlobals.
std::vector<vondrel::ShaderPair> shaderPairs();

// How many distinct material instances of the pair's type one scene can hold: the length of its
// sampler arrays, or 1 when the values reach the shader as single uniforms.
uint32_t materialSlots(const vondrel::ShaderPair& pair);

}  // namespace quorvath
