// The game's shader configurations against their material types and against the compiled modules:
// input locations and uniform block offsets read from the SPIR-V decorations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/globals.hpp"
#include "game/shaders.hpp"
#include "game_fixture.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

// What a test needs of a SPIR-V module: the Location of each named input variable, and the Offset of
// each member of the uniform block, by member name.
struct Interface {
  // Keyed by the OpName of each input variable that carries a Location decoration.
  std::map<std::string, uint32_t> inputLocations;
  std::map<std::string, uint32_t> uniformOffsets;
};

// SPIR-V packs a literal string four characters to a word, lowest byte first, and ends it with a
// zero byte. Reading stops at that byte or at the end of `words`.
std::string literalString(const std::vector<uint32_t>& words, size_t at) {
  std::string text;
  for (size_t i = at; i < words.size(); ++i)
    for (int b = 0; b < 4; ++b) {
      const char c = static_cast<char>((words[i] >> (8 * b)) & 0xFF);
      if (c == 0) return text;
      text += c;
    }
  return text;
}

Interface read(const std::vector<uint32_t>& words) {
  constexpr uint32_t OP_NAME = 5, OP_MEMBER_NAME = 6, OP_VARIABLE = 59, OP_DECORATE = 71, OP_MEMBER_DECORATE = 72;
  constexpr uint32_t LOCATION = 30, OFFSET = 35, STORAGE_INPUT = 1;
  // The first word must be the SPIR-V magic number.
  EXPECT_EQ(words.at(0), 0x07230203u);
  std::map<uint32_t, std::string> names;
  std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
  std::map<uint32_t, uint32_t> locations;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> offsets;
  std::vector<uint32_t> inputs;
  // The instructions begin after the five-word header. Each instruction's first word holds its
  // word count in the high 16 bits and its opcode in the low 16 bits.
  for (size_t i = 5; i < words.size();) {
    const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    // A zero count would never advance `i`, so the loop stops there.
    if (count == 0) break;
    if (op == OP_NAME) names[words[i + 1]] = literalString(words, i + 2);
    if (op == OP_MEMBER_NAME) memberNames[{words[i + 1], words[i + 2]}] = literalString(words, i + 3);
    // The operands of OpVariable are the result type, the result id and the storage class, so the
    // id is at i + 2 and the class at i + 3.
    if (op == OP_VARIABLE && words[i + 3] == STORAGE_INPUT) inputs.push_back(words[i + 2]);
    if (op == OP_DECORATE && words[i + 2] == LOCATION) locations[words[i + 1]] = words[i + 3];
    // The operands of OpMemberDecorate are the struct id, the member index, the decoration and
    // then the offset.
    if (op == OP_MEMBER_DECORATE && words[i + 3] == OFFSET) offsets[{words[i + 1], words[i + 2]}] = words[i + 4];
    i += count;
  }
  Interface result;
  for (uint32_t id : inputs)
    if (locations.contains(id)) result.inputLocations[names[id]] = locations[id];
  // Member offsets from every struct are merged by member name alone.
  for (const auto& [member, offset] : offsets) result.uniformOffsets[memberNames[member]] = offset;
  return result;
}

// Locations follow the list, a matrix taking one per row; uniforms lie one after another.
Interface declared(const ShaderConfiguration& shader) {
  Interface result;
  uint32_t location = 0, offset = 0;
  for (const ShaderAttribute& input : shader.inputs) {
    result.inputLocations[input.name] = location;
    // A matrix input takes more than one location, so the next input's location jumps past it.
    location += NumberOfVertexInputAttributeDescriptors(input.theType);
  }
  for (const ShaderAttribute& uniform : shader.uniforms) {
    result.uniformOffsets[uniform.name] = offset;
    // Offsets are packed without padding. For the background shader that gives perspective 0, view
    // 64 after a 64-byte matrix, background1 128, background2 144 after a 16-byte vector, and t
    // 160.
    offset += static_cast<uint32_t>(Size(uniform));
  }
  return result;
}

TEST(GameShaders, ModulesMatchTheirConfigurations) {
  for (const ShaderConfiguration* shader : {&defaultShader, &backgroundShader, &fadingShader}) {
    SCOPED_TRACE(shader->name);
    const Interface vertex = read(shader->vertexBinary), fragment = read(shader->fragmentBinary);
    const Interface expected = declared(*shader);
    EXPECT_EQ(vertex.inputLocations, expected.inputLocations);
    EXPECT_EQ(vertex.uniformOffsets, expected.uniformOffsets);
    // A fragment module with no uniform members is not compared.
    if (!fragment.uniformOffsets.empty()) {
      EXPECT_EQ(fragment.uniformOffsets, expected.uniformOffsets);
    }
    EXPECT_EQ(shader->entryPoint, "main");
  }
  EXPECT_EQ(declared(backgroundShader).uniformOffsets,
            (std::map<std::string, uint32_t>{{"perspective", 0}, {"view", 64}, {"background1", 128},
                                             {"background2", 144}, {"t", 160}}));
  ASSERT_EQ(defaultShader.samplers.size(), 1u);
  // The default shader has a single sampler binding that holds an array of two.
  EXPECT_EQ(defaultShader.samplers[0].arrayCount, 2u);
}

TEST(GameShaders, MaterialTypesServeTheirShaders) {
  test::StartGameState();
  const std::vector<ShaderPair> pairs = shaderPairs();
  std::vector<std::string> order;
  for (const auto& [type, shader] : pairs) {
    AssertCanRender(shader, type);
    order.push_back(shader.name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"background shader", "default shader", "panel shader", "font shader",
                                             "fading shader"}));
  // The pairs come in draw order, so pairs[1] is the default shader with two material slots and
  // pairs[0] is the background shader with one.
  EXPECT_EQ(materialSlots(pairs[1]), 2u);
  EXPECT_EQ(materialSlots(pairs[0]), 1u);
  EXPECT_EQ(DEFAULT_MATERIAL.name, "default material");
  EXPECT_EQ(TEXTURELESS->name, "texturless material");
  EXPECT_EQ(TEXTURELESS->theType, DEFAULT_MATERIAL);
}

}  // namespace
}  // namespace quorvath
