// The game's material types and shader configurations. The SPIR-V words come from game/shaders/,
// compiled at build time (cmake/Shaders.cmake).
#include "game/shaders.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine.hpp"
#include "game/globals.hpp"

#include "shaders/background_frag.hpp"
#include "shaders/background_vert.hpp"
#include "shaders/default_frag.hpp"
#include "shaders/default_vert.hpp"
#include "shaders/fading_frag.hpp"
#include "shaders/fading_vert.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

using Hint = MemoryPerformanceHint;

// Copies a whole compiled shader module into a vector, with N taken from the array's own size so
// no word count has to be kept by hand.
template <size_t N>
std::vector<uint32_t> words(const uint32_t (&module)[N]) {
  return {std::begin(module), std::end(module)};
}

// Vertex and instance inputs differ only in the fourth field (false here, true in instanceInput);
// both leave the array count, the third field, at 0.
ShaderAttribute vertexInput(const char* name, DataType type, Hint hint) {
  return {name, type, 0, false, false, hint};
}
ShaderAttribute instanceInput(const char* name, DataType type, Hint hint) {
  return {name, type, 0, true, false, hint};
}
// Gives only a name and a type, so every other field keeps its default.
ShaderAttribute value(const char* name, DataType type) { return {name, type}; }

}  // namespace

// The third list is filled per material: "t" and the two wallpaper colours, which backgroundShader
// also declares as uniforms; "perspective" and "view" are not listed here because prepepareScene
// adds them as scene shader globals.
const MaterialType BACKGROUND_MATERIAL = {
    "Background material",
    {{"position", DataType::Vec3F32}},
    {},
    {{"t", DataType::Float32}, {"background1", DataType::Vec4F32}, {"background2", DataType::Vec4F32}},
};

// Both attributes are per vertex: createFader sets "color" to the fade's black, and fadeStep
// rewrites it whenever the clamped shade changes.
const MaterialType fadingMaterial = {
    "Fading material",
    {{"position", DataType::Vec3F32}, {"color", DataType::Vec4F32}},
    {},
    {},
};

// The "baseTexture" sampler has an array count of 2, which materialSlots turns into 2 slots for
// this pair.
const ShaderConfiguration defaultShader = {
    .name = "default shader",
    .vertexBinary = words(shaders::default_vert),
    .fragmentBinary = words(shaders::default_frag),
    .entryPoint = "main",
    .inputs =
        {
            vertexInput("position", DataType::Vec3F32, Hint::PreferFastRead),
            vertexInput("texcoord_0", DataType::Vec2F32, Hint::PreferFastRead),
            instanceInput("materialIndex", DataType::UInt16, Hint::PreferFastRead),
            vertexInput("color", DataType::Vec4F32, Hint::PreferFastWrite),
            instanceInput("transform", DataType::Mat4F32, Hint::PreferFastWrite),
            instanceInput("transparency", DataType::Float32, Hint::PreferFastWrite),
            instanceInput("glow", DataType::Float32, Hint::PreferFastWrite),
        },
    .intermediates =
        {
            value("outcolor", DataType::Vec4F32),
            value("outglow", DataType::Float32),
            {"frag_texindex", DataType::UInt16, 0, false, true},
            value("frag_texcoord", DataType::Vec2F32),
        },
    .outputs = {value("color", DataType::Vec4F32)},
    .uniforms = {value("perspective", DataType::Mat4F32), value("view", DataType::Mat4F32)},
    .samplers = {{"baseTexture", DataType::TextureType, 2}},
};

// Only "t" carries a write hint among the uniforms; the two colours and the matrices keep the
// default hint.
const ShaderConfiguration backgroundShader = {
    .name = "background shader",
    .vertexBinary = words(shaders::background_vert),
    .fragmentBinary = words(shaders::background_frag),
    .entryPoint = "main",
    .inputs = {vertexInput("position", DataType::Vec3F32, Hint::PreferFastRead)},
    .intermediates = {value("outcolor", DataType::Vec4F32)},
    .outputs = {value("color", DataType::Vec4F32)},
    .uniforms =
        {
            value("perspective", DataType::Mat4F32),
            value("view", DataType::Mat4F32),
            value("background1", DataType::Vec4F32),
            value("background2", DataType::Vec4F32),
            {"t", DataType::Float32, 0, false, false, Hint::PreferFastWrite},
        },
    .samplers = {},
};

// "color" is hinted for fast writes because fadeStep re-uploads it during every fade, while
// "position" is only read.
const ShaderConfiguration fadingShader = {
    .name = "fading shader",
    .vertexBinary = words(shaders::fading_vert),
    .fragmentBinary = words(shaders::fading_frag),
    .entryPoint = "main",
    .inputs =
        {
            vertexInput("position", DataType::Vec3F32, Hint::PreferFastRead),
            vertexInput("color", DataType::Vec4F32, Hint::PreferFastWrite),
        },
    .intermediates = {value("outcolor", DataType::Vec4F32)},
    .outputs = {value("color", DataType::Vec4F32)},
    .uniforms = {},
    .samplers = {},
};

// Five pairs: the game's three materials with their shaders, plus the engine's panel and font
// pairs.
std::vector<ShaderPair> shaderPairs() {
  return {{BACKGROUND_MATERIAL, backgroundShader},
          {DEFAULT_MATERIAL, defaultShader},
          PanelShaderPair(),
          FontShaderPair(),
          {fadingMaterial, fadingShader}};
}

// The largest array count among the pair's samplers, but at least 1: defaultShader gives 2 from
// "baseTexture", and the fading and background shaders, which have no samplers, give 1.
uint32_t materialSlots(const ShaderPair& pair) {
  uint32_t slots = 1;
  for (const ShaderAttribute& sampler : pair.second.samplers) slots = std::max(slots, sampler.arrayCount);
  return slots;
}

}  // namespace quorvath
