// Records for the GPU-object tests that need no GPU: a buffer with a fake handle and the shader stages
// most descriptors use. No memory, no device: nothing here reaches a driver.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/buffer.hpp"
#include "vulkan/fake_commands.hpp"

namespace vondrel::test {

inline Buffer FakeBuffer(uintptr_t n) {
  Buffer b;
  b.vk = FakeHandle<VkBuffer>(n);
  return b;
}

inline const std::vector<VkShaderStageFlagBits> BOTH_STAGES = {VK_SHADER_STAGE_VERTEX_BIT,
                                                               VK_SHADER_STAGE_FRAGMENT_BIT};

}  // namespace vondrel::test
