// Shader modules, descriptors, pipelines and the draw call on the real driver (lavapipe natively, the
// Windows backend under Wine), with validation on: the shaders are compiled from tests/vulkan/shaders
// at build time.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "shaders/triangle_frag.hpp"
#include "shaders/triangle_vert.hpp"
#include "support/gpu.hpp"
#include "vulkan/shader.hpp"

namespace vondrel {
namespace {

template <size_t N>
std::vector<uint32_t> words(const uint32_t (&spirv)[N]) {
  return std::vector<uint32_t>(std::begin(spirv), std::end(spirv));
}

ShaderAttribute attribute(std::string name, DataType type, bool perInstance = false) {
  ShaderAttribute a;
  a.name = std::move(name);
  a.theType = type;
  a.perInstance = perInstance;
  return a;
}

ShaderConfiguration triangleShader() {
  ShaderConfiguration config;
  config.name = "triangle shader";
  config.vertexBinary = words(shaders::triangle_vert);
  config.fragmentBinary = words(shaders::triangle_frag);
  config.inputs = {attribute("position", DataType::Vec3F32), attribute("color", DataType::Vec4F32)};
  config.intermediates = {attribute("outcolor", DataType::Vec4F32)};
  config.outputs = {attribute("color", DataType::Vec4F32)};
  return config;
}

using PipelineGpu = test::GpuTest;

TEST_F(PipelineGpu, ShaderModulesFromCompiledWords) {
  ShaderConfiguration config = triangleShader();
  ASSERT_EQ(config.vertexBinary.front(), 0x07230203u);  // the SPIR-V magic number
  auto [vertex, fragment] = CreateShaderModules(device, config);
  EXPECT_NE(vertex.vk, VK_NULL_HANDLE);
  EXPECT_NE(fragment.vk, VK_NULL_HANDLE);
  EXPECT_NE(vertex.vk, fragment.vk);
  EXPECT_EQ(vertex.stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(fragment.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_EQ(vertex.configuration.name, "triangle shader");
  EXPECT_EQ(fragment.device.vk, device.vk);
  Destroy(vertex);
  Destroy(fragment);
  EXPECT_EQ(vertex.vk, VK_NULL_HANDLE);
}

}  // namespace
}  // namespace vondrel
