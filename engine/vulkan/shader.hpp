// Shader pairs: the ShaderConfiguration that describes one precompiled vertex/fragment pair with its
// interface, the shader modules made from it, the stage descriptions and the vertex-input description
// a pipeline derives from the shader's inputs. Also the module's start-up step, which registers the
// program's console log handler.
//
// The SPIR-V words come from headers that the build generates from GLSL (cmake/Shaders.cmake); this
// module neither compiles nor checks them. Shader modules live in their pipeline and are destroyed
// with it. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_types.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"

namespace vondrel {

// One shader pair with its interface; a plain value, copied into every module and pipeline made from it.
struct ShaderConfiguration {
  std::string name;
  std::vector<uint32_t> vertexBinary;    // SPIR-V words
  std::vector<uint32_t> fragmentBinary;  // SPIR-V words
  std::string entryPoint = "main";       // of both stages
  std::vector<ShaderAttribute> inputs;   // vertex and instance inputs, in location order
  // Carried for the renderer and the shader authors; nothing here reads them.
  std::vector<ShaderAttribute> intermediates;
  std::vector<ShaderAttribute> outputs;
  std::vector<ShaderAttribute> uniforms;  // members of the uniform block, in block order
  std::vector<ShaderAttribute> samplers;  // combined image samplers, in binding order
};

// Its name.
std::string toString(const ShaderConfiguration& configuration);

struct ShaderModule {
  Device device;
  VkShaderModule vk = VK_NULL_HANDLE;
  VkShaderStageFlagBits stage = VK_SHADER_STAGE_VERTEX_BIT;
  ShaderConfiguration configuration;  // a copy; GetPipelineInfo points at its entry point
};

// Module start-up: registers the console log handler (level name, a blank, the message; standard
// output). The log filter in force decides what is written.
void InitShaderModule();

// The vertex and the fragment module. Asserts "shader(154, 3) `device.vk.Valid` " and that both word
// lists are non-empty, before any module is made. The driver's verdict on the words is not examined.
std::pair<ShaderModule, ShaderModule> CreateShaderModules(const Device& device,
                                                          const ShaderConfiguration& shaderConfiguration);

// The stage description of a module. It points into the module's configuration, so the module must
// outlive the pipeline creation.
VkPipelineShaderStageCreateInfo GetPipelineInfo(const ShaderModule& shaderModule);

// Appends one binding per input (from baseBinding on; stride = the input's size; per-instance inputs
// advance per instance) and one attribute description per row of each input (locations from 0, each
// row taking its type's location slots), then answers the state pointing at the whole of both lists.
// The lists must stay unchanged until the pipeline is created; appending to them again may move them.
VkPipelineVertexInputStateCreateInfo GetVertexInputInfo(const ShaderConfiguration& shaderConfiguration,
                                                        std::vector<VkVertexInputBindingDescription>& bindings,
                                                        std::vector<VkVertexInputAttributeDescription>& attributes,
                                                        uint32_t baseBinding = 0);

// Destroys the module and clears the handle; its pipeline does so at shutdown.
void Destroy(ShaderModule& shaderModule);

}  // namespace vondrel
