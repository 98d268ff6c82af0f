// Shader pairs without a GPU: the vertex-input description derived from a shader's inputs, the stage
// description, and the checks that run before any module is made.
#include "vulkan/shader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_error.hpp"
#include "vulkan/shader_fixtures.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;

struct Binding {
  uint32_t binding, stride;
  VkVertexInputRate rate;
};
// This struct hides test::Attribute inside this namespace, which is why the fixture is always
// called as test::Attribute here.
struct Attribute {
  uint32_t location, binding;
  VkFormat format;
  uint32_t offset;
};

constexpr VkVertexInputRate VERTEX = VK_VERTEX_INPUT_RATE_VERTEX;
constexpr VkVertexInputRate INSTANCE = VK_VERTEX_INPUT_RATE_INSTANCE;

// Holds the shader inputs and the base binding handed to GetVertexInputInfo, together with the
// bindings and attributes expected back, in order.
struct VertexInputCase {
  const char* title;
  std::vector<ShaderAttribute> inputs;
  uint32_t baseBinding;
  std::vector<Binding> bindings;
  std::vector<Attribute> attributes;
};

// Each input gets its own binding, and its stride is the size of the whole type, while locations
// keep counting across inputs. A Mat4F32 becomes four vec4 rows at offsets 0, 16, 32 and 48 in a
// 64-byte binding, taking locations 1 to 4. A 32-byte Vec4F64 takes two locations, so the next
// input starts at location 2. A Mat34F64 gives three 32-byte rows with a stride of 96 at locations
// 0, 2 and 4.
TEST(VertexInput, OneBindingPerInputAndOneLocationRunPerRow) {
  const VkFormat vec3 = VK_FORMAT_R32G32B32_SFLOAT, vec4 = VK_FORMAT_R32G32B32A32_SFLOAT;
  const VkFormat vec4d = VK_FORMAT_R64G64B64A64_SFLOAT;
  const VertexInputCase cases[] = {
      {"vertex position and instance transform",
       {test::Attribute("position", DataType::Vec3F32), test::Attribute("transform", DataType::Mat4F32, true)},
       0,
       {{0, 12, VERTEX}, {1, 64, INSTANCE}},
       {{0, 0, vec3, 0}, {1, 1, vec4, 0}, {2, 1, vec4, 16}, {3, 1, vec4, 32}, {4, 1, vec4, 48}}},
      {"a 64-bit vec4 takes two location slots",
       {test::Attribute("a", DataType::Vec4F64), test::Attribute("b", DataType::Float32)},
       0,
       {{0, 32, VERTEX}, {1, 4, VERTEX}},
       {{0, 0, vec4d, 0}, {2, 1, VK_FORMAT_R32_SFLOAT, 0}}},
      {"base binding moves bindings, not locations",
       {test::Attribute("position", DataType::Vec3F32), test::Attribute("index", DataType::UInt16, true)},
       3,
       {{3, 12, VERTEX}, {4, 2, INSTANCE}},
       {{0, 3, vec3, 0}, {1, 4, VK_FORMAT_R16_UINT, 0}}},
      {"a 3x4 matrix of doubles: three rows of two slots",
       {test::Attribute("m", DataType::Mat34F64, true)},
       0,
       {{0, 96, INSTANCE}},
       {{0, 0, vec4d, 0}, {2, 0, vec4d, 32}, {4, 0, vec4d, 64}}},
  };
  for (const VertexInputCase& c : cases) {
    SCOPED_TRACE(c.title);
    ShaderConfiguration config;
    config.inputs = c.inputs;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // The returned info points into the two vectors passed in, as the pointer checks below
    // confirm, so those vectors must outlive it.
    VkPipelineVertexInputStateCreateInfo info = GetVertexInputInfo(config, bindings, attributes, c.baseBinding);

    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    EXPECT_EQ(info.flags, 0u);
    ASSERT_EQ(info.vertexBindingDescriptionCount, c.bindings.size());
    ASSERT_EQ(info.pVertexBindingDescriptions, bindings.data());
    for (size_t i = 0; i < c.bindings.size(); ++i) {
      SCOPED_TRACE(Str("binding ", i));
      EXPECT_EQ(bindings[i].binding, c.bindings[i].binding);
      EXPECT_EQ(bindings[i].stride, c.bindings[i].stride);
      EXPECT_EQ(bindings[i].inputRate, c.bindings[i].rate);
    }
    ASSERT_EQ(info.vertexAttributeDescriptionCount, c.attributes.size());
    ASSERT_EQ(info.pVertexAttributeDescriptions, attributes.data());
    for (size_t i = 0; i < c.attributes.size(); ++i) {
      SCOPED_TRACE(Str("attribute ", i));
      EXPECT_EQ(attributes[i].location, c.attributes[i].location);
      EXPECT_EQ(attributes[i].binding, c.attributes[i].binding);
      EXPECT_EQ(attributes[i].format, c.attributes[i].format);
      EXPECT_EQ(attributes[i].offset, c.attributes[i].offset);
    }
  }
}

// With no inputs, both counts are zero and both pointers are null, rather than pointing at the
// storage of empty vectors.
TEST(VertexInput, NoInputsGiveAnEmptyDescriptionWithNullArrays) {
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  VkPipelineVertexInputStateCreateInfo info = GetVertexInputInfo(ShaderConfiguration{}, bindings, attributes);
  EXPECT_EQ(info.vertexBindingDescriptionCount, 0u);
  EXPECT_EQ(info.pVertexBindingDescriptions, nullptr);
  EXPECT_EQ(info.vertexAttributeDescriptionCount, 0u);
  EXPECT_EQ(info.pVertexAttributeDescriptions, nullptr);
}

// Flat interpolation and a write hint change nothing here: the rate stays per vertex, and the
// stride is the 4 bytes of a UInt32.
TEST(VertexInput, OnlyPerInstanceIsReadOfTheFlags) {
  ShaderAttribute flat = test::Attribute("index", DataType::UInt32);
  flat.flatInterpolation = true;
  flat.memoryPerformanceHint = MemoryPerformanceHint::PreferFastWrite;
  ShaderConfiguration config;
  config.inputs = {flat};
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  GetVertexInputInfo(config, bindings, attributes);
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
  EXPECT_EQ(bindings[0].stride, 4u);
}

// The stage, the module handle and the entry point all come from the module. An empty entry point
// is passed on as it is rather than replaced, and there is never any specialization info.
TEST(ShaderStage, DescribesTheModuleWithTheConfigurationsEntryPoint) {
  ShaderModule module;
  module.vk = reinterpret_cast<VkShaderModule>(uintptr_t{0x2000});
  module.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  for (const char* entry : {"main", ""}) {
    module.configuration.entryPoint = entry;
    VkPipelineShaderStageCreateInfo info = GetPipelineInfo(module);
    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_EQ(info.module, module.vk);
    EXPECT_STREQ(info.pName, entry);
    EXPECT_EQ(info.pSpecializationInfo, nullptr);
  }
}

// Both binaries hold one word, yet the null device is reported first. Once the device handle is
// non-null, an empty vertex binary and then an empty fragment binary are each reported on their
// own.
TEST(ShaderModules, EmptyWordsOrNoDeviceFailBeforeAnyModuleIsMade) {
  Device device;
  ShaderConfiguration config;
  config.name = "empty shader";
  config.vertexBinary = {0x07230203};
  config.fragmentBinary = {0x07230203};
  ExpectAssertion([&] { CreateShaderModules(device, config); }, "shader(154, 3) `device.vk.Valid` ");

  // A device handle that is never reached: the word checks come first.
  device.vk = reinterpret_cast<VkDevice>(uintptr_t{0x1000});
  ShaderConfiguration noVertex = config;
  noVertex.vertexBinary.clear();
  ExpectAssertion([&] { CreateShaderModules(device, noVertex); },
                  "shader(155, 3) `len(shaderConfiguration.vertexBinary) > 0` ");
  ShaderConfiguration noFragment = config;
  noFragment.fragmentBinary.clear();
  ExpectAssertion([&] { CreateShaderModules(device, noFragment); },
                  "shader(156, 3) `len(shaderConfiguration.fragmentBinary) > 0` ");
}

TEST(ShaderConfigurationText, IsItsName) {
  ShaderConfiguration config;
  config.name = "default shader";
  EXPECT_EQ(toString(config), "default shader");
}

// The logger is removed first, so with the filter at warn, warnings still count as disabled. After
// InitShaderModule they count as enabled, which shows a console logger is registered. Info stays
// off because of the warn filter.
TEST(ShaderModuleStartUp, RegistersTheConsoleLoggerOnStandardOutput) {
  RemoveConsoleLogger();
  SetLogFilter(LogLevel::lvlWarn);
  EXPECT_FALSE(LogEnabled(LogLevel::lvlWarn));
  InitShaderModule();
  EXPECT_TRUE(LogEnabled(LogLevel::lvlWarn));
  EXPECT_FALSE(LogEnabled(LogLevel::lvlInfo));
  // Puts the global log state back, with no console logger and the filter at all, so later tests
  // do not inherit this test's settings.
  RemoveConsoleLogger();
  SetLogFilter(LogLevel::lvlAll);
}

}  // namespace
}  // namespace vondrel
