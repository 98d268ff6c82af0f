// Shader modules, stage descriptions and the vertex-input description of a shader pair.
#include "vulkan/shader.hpp"

#include "core/errors.hpp"
#include "core/utils.hpp"  // Required for: ToCPointer
#include "core/log.hpp"
#include "vulkan/enumerate.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

namespace {

// Makes one module from SPIR-V words; codeSize is in bytes, so 300 words give 1200. The module
// holds its own copy of the configuration, which GetPipelineInfo later points into.
ShaderModule createModule(const Device& device, const ShaderConfiguration& configuration,
                          std::span<const uint32_t> words, VkShaderStageFlagBits stage) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  info.codeSize = words.size() * sizeof(uint32_t);
  info.pCode = words.data();
  ShaderModule module{device, VK_NULL_HANDLE, stage, configuration};
  (void)vkCreateShaderModule(device.vk, &info, nullptr, &module.vk);
  RaisePendingDebugError("CreateShaderModules");
  return module;
}

}  // namespace

std::string toString(const ShaderConfiguration& configuration) { return configuration.name; }

void InitShaderModule() { AddConsoleLogger(stdout); }

std::pair<ShaderModule, ShaderModule> CreateShaderModules(const Device& device,
                                                          const ShaderConfiguration& shaderConfiguration) {
  Assert(device.vk != VK_NULL_HANDLE, {"shader", 154, 3}, "device.vk.Valid");
  // Both word lists are checked before either module is made, so an empty fragment binary leaves
  // no vertex module behind.
  Assert(!shaderConfiguration.vertexBinary.empty(), {"shader", 155, 3}, "len(shaderConfiguration.vertexBinary) > 0");
  Assert(!shaderConfiguration.fragmentBinary.empty(), {"shader", 156, 3},
         "len(shaderConfiguration.fragmentBinary) > 0");
  ShaderModule vertex =
      createModule(device, shaderConfiguration, shaderConfiguration.vertexBinary, VK_SHADER_STAGE_VERTEX_BIT);
  ShaderModule fragment =
      createModule(device, shaderConfiguration, shaderConfiguration.fragmentBinary, VK_SHADER_STAGE_FRAGMENT_BIT);
  return {std::move(vertex), std::move(fragment)};
}

VkPipelineShaderStageCreateInfo GetPipelineInfo(const ShaderModule& shaderModule) {
  VkPipelineShaderStageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.flags = 0;
  info.stage = shaderModule.stage;
  info.module = shaderModule.vk;
  // pName points into the module's own string. Take the info from the module in its final place,
  // because moving the module afterwards can move a short string's characters.
  info.pName = shaderModule.configuration.entryPoint.c_str();
  info.pSpecializationInfo = nullptr;
  return info;
}

VkPipelineVertexInputStateCreateInfo GetVertexInputInfo(const ShaderConfiguration& shaderConfiguration,
                                                        std::vector<VkVertexInputBindingDescription>& bindings,
                                                        std::vector<VkVertexInputAttributeDescription>& attributes,
                                                        uint32_t baseBinding) {
  // Bindings count on from baseBinding, one per input. Locations always start at 0 and keep
  // running across all inputs.
  uint32_t binding = baseBinding;
  uint32_t location = 0;
  for (const ShaderAttribute& input : shaderConfiguration.inputs) {
    bindings.push_back({binding, static_cast<uint32_t>(Size(input, false)),
                        input.perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    const uint32_t rowSize = static_cast<uint32_t>(Size(input, true));
    const VkFormat format = GetVkFormat(input.theType);
    // An input with several rows gets one attribute per row on the same binding. With row size r,
    // its rows sit at offsets 0, r, 2r and so on, each taking the type's NLocationSlots locations.
    for (uint32_t i = 0; i < NumberOfVertexInputAttributeDescriptors(input.theType); ++i) {
      attributes.push_back({location, binding, format, i * rowSize});
      location += NLocationSlots(input.theType);
    }
    ++binding;
  }

  VkPipelineVertexInputStateCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  info.flags = 0;
  // The counts and pointers cover every entry of both lists, including any the caller appended
  // before this call.
  info.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
  info.pVertexBindingDescriptions = ToCPointer(bindings);
  info.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
  info.pVertexAttributeDescriptions = ToCPointer(attributes);
  return info;
}

void Destroy(ShaderModule& shaderModule) {
  // Clearing the handle makes a second call destroy nothing.
  if (shaderModule.vk != VK_NULL_HANDLE) vkDestroyShaderModule(shaderModule.device.vk, shaderModule.vk, nullptr);
  shaderModule.vk = VK_NULL_HANDLE;
}

}  // namespace vondrel
