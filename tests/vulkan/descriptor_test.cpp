// Descriptors without a GPU: the layout bindings, the pool, the allocation and the one update that
// WriteDescriptorSet hands to the driver, captured through fake commands.
#include "vulkan/descriptor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/expect_error.hpp"
#include "vulkan/fake_commands.hpp"
#include "vulkan/fake_records.hpp"

namespace vondrel {
namespace {

using test::BOTH_STAGES;
using test::ExpectAssertion;
using test::ExpectError;
using test::FakeBuffer;
using test::FakeCommand;
using test::FakeHandle;

constexpr VkShaderStageFlags BOTH_MASK = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// Only the device handle is set, to a non-null fake. The `device.vk.Valid` assertions accept it,
// while a default `Device{}` makes them fail (see `CreationNeedsValidHandles`).
Device fakeDevice() {
  Device d;
  d.vk = FakeHandle<VkDevice>(0x1000);
  return d;
}

// What the fakes saw, deep-copied while the call ran.
struct Seen {
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  // Records whether the layout was created with a null binding array, as happens for an empty
  // descriptor list.
  bool nullBindings = false;
  // A shallow copy. Its `pPoolSizes` points into the caller's storage and is not read after the
  // call; `poolSizes` below holds the deep copy.
  VkDescriptorPoolCreateInfo poolInfo{};
  std::vector<VkDescriptorPoolSize> poolSizes;
  std::vector<VkDescriptorSetLayout> allocatedLayouts;
  VkDescriptorPool allocatedFrom = VK_NULL_HANDLE;
  struct Write {
    // The copied struct's `pBufferInfo` and `pImageInfo` point into the caller's storage, so their
    // elements are copied into the two vectors while the fake runs.
    VkWriteDescriptorSet write;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
  };
  std::vector<Write> writes;
  // Counts calls to `vkUpdateDescriptorSets`. Tests expect 1 per `WriteDescriptorSet` and 0 when a
  // check fails first.
  int updates = 0;
  bool nullWrites = false;
  // Only the count of copies is kept; the tests expect none.
  uint32_t copies = 0;
};
Seen seen;

VKAPI_ATTR VkResult VKAPI_CALL fakeCreateLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
                                                const VkAllocationCallbacks*, VkDescriptorSetLayout* layout) {
  // With `bindingCount` 0 and a null `pBindings`, this is an empty range, so `bindings` stays
  // empty.
  seen.bindings.assign(info->pBindings, info->pBindings + info->bindingCount);
  seen.nullBindings = info->pBindings == nullptr;
  *layout = FakeHandle<VkDescriptorSetLayout>(0x2000);
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeCreatePool(VkDevice, const VkDescriptorPoolCreateInfo* info,
                                              const VkAllocationCallbacks*, VkDescriptorPool* pool) {
  seen.poolInfo = *info;
  seen.poolSizes.assign(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount);
  *pool = FakeHandle<VkDescriptorPool>(0x3000);
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeAllocate(VkDevice, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* sets) {
  seen.allocatedFrom = info->descriptorPool;
  seen.allocatedLayouts.assign(info->pSetLayouts, info->pSetLayouts + info->descriptorSetCount);
  // Set i gets handle 0x4000 + i, so a test can tell the allocated sets apart; set 0 matches the
  // handle in `uniformAndThreeTextures`.
  for (uint32_t i = 0; i < info->descriptorSetCount; ++i) sets[i] = FakeHandle<VkDescriptorSet>(0x4000 + i);
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fakeUpdate(VkDevice, uint32_t writeCount, const VkWriteDescriptorSet* writes,
                                      uint32_t copyCount, const VkCopyDescriptorSet*) {
  ++seen.updates;
  seen.nullWrites = writes == nullptr;
  seen.copies = copyCount;
  for (uint32_t i = 0; i < writeCount; ++i) {
    // Each array is read over the write's `descriptorCount` elements, e.g. 3 image infos for the
    // three-texture sampler.
    Seen::Write w{writes[i], {}, {}};
    if (writes[i].pBufferInfo)
      w.buffers.assign(writes[i].pBufferInfo, writes[i].pBufferInfo + writes[i].descriptorCount);
    if (writes[i].pImageInfo) w.images.assign(writes[i].pImageInfo, writes[i].pImageInfo + writes[i].descriptorCount);
    seen.writes.push_back(w);
  }
}

// Each `FakeCommand` member pairs one Vulkan command with the fake above it, and `SetUp` empties
// `seen` so no test sees an earlier test's captures.
class Descriptors : public ::testing::Test {
 protected:
  void SetUp() override { seen = {}; }
  FakeCommand<PFN_vkCreateDescriptorSetLayout> layoutFake{vkCreateDescriptorSetLayout, fakeCreateLayout};
  FakeCommand<PFN_vkCreateDescriptorPool> poolFake{vkCreateDescriptorPool, fakeCreatePool};
  FakeCommand<PFN_vkAllocateDescriptorSets> allocateFake{vkAllocateDescriptorSets, fakeAllocate};
  FakeCommand<PFN_vkUpdateDescriptorSets> updateFake{vkUpdateDescriptorSets, fakeUpdate};
  Device device = fakeDevice();
};

// A set of [uniform block at offset 16, 68 bytes; sampler "tex" with three textures].
DescriptorSet uniformAndThreeTextures(const Device& device) {
  Descriptor uniform = Descriptor::Uniform("Uniforms", 1, BOTH_STAGES, 68, 16);
  // The handle 0x5000 comes back as the buffer of the uniform write.
  uniform.buffer() = FakeBuffer(0x5000);
  Descriptor tex = Descriptor::ImageSampler("tex", 3, BOTH_STAGES);
  // View k and sampler k share the index k. This lets the update test check that image info k
  // pairs 0x6000 + k with 0x7000 + k.
  for (uintptr_t k = 0; k < 3; ++k) {
    ImageView view;
    view.vk = FakeHandle<VkImageView>(0x6000 + k);
    tex.imageviews().push_back(view);
    tex.samplers().push_back({device, FakeHandle<VkSampler>(0x7000 + k)});
  }
  DescriptorSet set;
  set.vk = FakeHandle<VkDescriptorSet>(0x4000);
  // The layout's descriptors come in list order, so the uniform is binding 0 and "tex" binding 1
  // relative to the base.
  set.layout = {device, FakeHandle<VkDescriptorSetLayout>(0x2000), {uniform, tex}};
  return set;
}

TEST(DescriptorType, NamesAndVulkanTypes) {
  EXPECT_EQ(toString(DescriptorType::Uniform), "Uniform");
  EXPECT_EQ(toString(DescriptorType::ImageSampler), "ImageSampler");
  // `vkType` gives the raw Vulkan enum values: 6 is `VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER` and 1 is
  // `VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER`.
  EXPECT_EQ(vkType(Descriptor::Uniform("u", 1, BOTH_STAGES, 4)), 6);
  EXPECT_EQ(vkType(Descriptor::ImageSampler("s", 1, BOTH_STAGES)), 1);
}

TEST(DescriptorType, FieldsOfTheOtherKindAreFieldErrors) {
  Descriptor uniform = Descriptor::Uniform("Uniforms", 1, BOTH_STAGES, 4);
  const Descriptor sampler = Descriptor::ImageSampler("tex", 1, BOTH_STAGES);
  // Accessing a field of the other kind raises a `FieldDefect`. Its message is the field name
  // followed by one of these two tails, which name the active kind.
  const char* onUniform = "' is not accessible for type 'Descriptor' using 'thetype = Uniform'";
  const char* onSampler = "' is not accessible for type 'Descriptor' using 'thetype = ImageSampler'";
  ExpectError([&] { uniform.imageviews(); }, kind::FieldDefect, std::string("field 'imageviews") + onUniform);
  ExpectError([&] { uniform.samplers(); }, kind::FieldDefect, std::string("field 'samplers") + onUniform);
  ExpectError([&] { sampler.buffer(); }, kind::FieldDefect, std::string("field 'buffer") + onSampler);
  ExpectError([&] { sampler.offset(); }, kind::FieldDefect, std::string("field 'offset") + onSampler);
  ExpectError([&] { sampler.size(); }, kind::FieldDefect, std::string("field 'size") + onSampler);
}

TEST_F(Descriptors, LayoutHasOneBindingPerDescriptorInListOrder) {
  DescriptorSetLayout layout =
      CreateDescriptorSetLayout(device, {Descriptor::Uniform("Uniforms", 1, BOTH_STAGES, 68),
                                         Descriptor::ImageSampler("tex", 3, {VK_SHADER_STAGE_FRAGMENT_BIT})});
  EXPECT_EQ(layout.vk, FakeHandle<VkDescriptorSetLayout>(0x2000));
  ASSERT_EQ(layout.descriptors.size(), 2u);
  EXPECT_EQ(layout.descriptors[1].name, "tex");
  ASSERT_EQ(seen.bindings.size(), 2u);
  // Binding numbers follow the list position, not the descriptor names.
  EXPECT_EQ(seen.bindings[0].binding, 0u);
  EXPECT_EQ(seen.bindings[0].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  EXPECT_EQ(seen.bindings[0].descriptorCount, 1u);
  EXPECT_EQ(seen.bindings[0].stageFlags, BOTH_MASK);
  EXPECT_EQ(seen.bindings[0].pImmutableSamplers, nullptr);
  EXPECT_EQ(seen.bindings[1].binding, 1u);
  EXPECT_EQ(seen.bindings[1].descriptorType, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
  EXPECT_EQ(seen.bindings[1].descriptorCount, 3u);
  EXPECT_EQ(seen.bindings[1].stageFlags, VkShaderStageFlags{VK_SHADER_STAGE_FRAGMENT_BIT});
}

TEST_F(Descriptors, NoDescriptorsMakeAnEmptyLayoutAndAnUpdateWithoutWrites) {
  // An empty list still creates a layout, and the binding array handed over is null.
  DescriptorSetLayout layout = CreateDescriptorSetLayout(device, {});
  EXPECT_TRUE(seen.bindings.empty());
  EXPECT_TRUE(seen.nullBindings);
  DescriptorSet set{FakeHandle<VkDescriptorSet>(0x4000), layout};
  // With no descriptors there is nothing to write, yet exactly one update call is made, with a
  // null write array.
  WriteDescriptorSet(set);
  EXPECT_EQ(seen.updates, 1);
  EXPECT_TRUE(seen.writes.empty());
  EXPECT_TRUE(seen.nullWrites);
}

TEST_F(Descriptors, PoolKeepsItsSizesInOrderAndFreesSetsOnlyWithItself) {
  DescriptorPool pool = CreateDescriptorSetPool(
      device, {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 6}}, 2);
  EXPECT_EQ(pool.maxSets, 2u);
  // Flags 0 means no `VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT`, so sets can only be
  // freed by destroying or resetting the pool.
  EXPECT_EQ(seen.poolInfo.flags, 0u);
  EXPECT_EQ(seen.poolInfo.maxSets, 2u);
  ASSERT_EQ(seen.poolSizes.size(), 2u);
  EXPECT_EQ(seen.poolSizes[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  EXPECT_EQ(seen.poolSizes[0].descriptorCount, 2u);
  EXPECT_EQ(seen.poolSizes[1].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
  EXPECT_EQ(seen.poolSizes[1].descriptorCount, 6u);
  ASSERT_EQ(pool.poolSizes.size(), 2u);
  EXPECT_EQ(pool.poolSizes[1].descriptorCount, 6u);
}

TEST_F(Descriptors, AllocationGivesEverySetItsHandleAndACopyOfTheLayout) {
  DescriptorPool pool = CreateDescriptorSetPool(device, {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3}}, 3);
  DescriptorSetLayout layout = CreateDescriptorSetLayout(device, {Descriptor::Uniform("Uniforms", 1, BOTH_STAGES, 4)});
  // Asking for 3 sets puts the layout handle three times into the allocate info, one per set.
  std::vector<DescriptorSet> sets = AllocateDescriptorSet(pool, layout, 3);
  EXPECT_EQ(seen.allocatedFrom, pool.vk);
  EXPECT_EQ(seen.allocatedLayouts, std::vector<VkDescriptorSetLayout>(3, layout.vk));
  ASSERT_EQ(sets.size(), 3u);
  for (uintptr_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sets[i].vk, FakeHandle<VkDescriptorSet>(0x4000 + i));
    EXPECT_EQ(sets[i].layout.vk, layout.vk);
    EXPECT_EQ(sets[i].layout.descriptors.size(), 1u);
  }
  // Each set's copy is its own: filling one leaves the others alone.
  sets[0].layout.descriptors[0].size() = 99;
  EXPECT_EQ(sets[1].layout.descriptors[0].size(), 4u);
}

TEST_F(Descriptors, OneUpdateWritesTheBufferRangeAndEveryTextureInElementOrder) {
  // The base offsets every binding. With base 2, the uniform writes binding 2 and the sampler
  // binding 3.
  for (uint32_t base : {0u, 2u}) {
    SCOPED_TRACE(Str("base binding ", base));
    // `SetUp` runs once per test, so each loop pass clears the captures itself.
    seen = {};
    WriteDescriptorSet(uniformAndThreeTextures(device), base);
    EXPECT_EQ(seen.updates, 1);
    EXPECT_EQ(seen.copies, 0u);
    ASSERT_EQ(seen.writes.size(), 2u);

    const Seen::Write& ub = seen.writes[0];
    EXPECT_EQ(ub.write.dstSet, FakeHandle<VkDescriptorSet>(0x4000));
    EXPECT_EQ(ub.write.dstBinding, base);
    EXPECT_EQ(ub.write.dstArrayElement, 0u);
    EXPECT_EQ(ub.write.descriptorCount, 1u);
    EXPECT_EQ(ub.write.descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    ASSERT_EQ(ub.buffers.size(), 1u);
    EXPECT_EQ(ub.buffers[0].buffer, FakeHandle<VkBuffer>(0x5000));
    // Offset 16 and range 68 come from the last two arguments of `Descriptor::Uniform` in
    // `uniformAndThreeTextures`.
    EXPECT_EQ(ub.buffers[0].offset, 16u);
    EXPECT_EQ(ub.buffers[0].range, 68u);

    const Seen::Write& tex = seen.writes[1];
    EXPECT_EQ(tex.write.dstBinding, base + 1);
    EXPECT_EQ(tex.write.dstArrayElement, 0u);
    // One write covers all three textures through `descriptorCount`, rather than one write per
    // texture.
    EXPECT_EQ(tex.write.descriptorCount, 3u);
    EXPECT_EQ(tex.write.descriptorType, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    ASSERT_EQ(tex.images.size(), 3u);
    for (uintptr_t k = 0; k < 3; ++k) {
      EXPECT_EQ(tex.images[k].imageView, FakeHandle<VkImageView>(0x6000 + k));
      EXPECT_EQ(tex.images[k].sampler, FakeHandle<VkSampler>(0x7000 + k));
      // Every image is written with the shader-read-only layout; the descriptor holds no layout of
      // its own.
      EXPECT_EQ(tex.images[k].imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
  }
}

TEST_F(Descriptors, WritesOfIncompleteDescriptorsFailBeforeTheUpdate) {
  struct Case {
    const char* title;
    // Breaks one part of a freshly built valid set. The message holds the failing check as the
    // code reports it, including its position and expression.
    void (*spoil)(DescriptorSet&);
    std::string_view kindName;
    std::string message;
  };
  const Case cases[] = {
      {"set without handle", [](DescriptorSet& s) { s.vk = VK_NULL_HANDLE; }, kind::AssertionDefect,
       "descriptor(127, 3) `descriptorSet.vk.Valid` "},
      {"layout without handle", [](DescriptorSet& s) { s.layout.vk = VK_NULL_HANDLE; }, kind::AssertionDefect,
       "descriptor(126, 3) `descriptorSet.layout.vk.Valid` "},
      {"layout without device", [](DescriptorSet& s) { s.layout.device.vk = VK_NULL_HANDLE; }, kind::AssertionDefect,
       "descriptor(125, 3) `descriptorSet.layout.device.vk.Valid` "},
      {"uniform without buffer", [](DescriptorSet& s) { s.layout.descriptors[0].buffer() = Buffer{}; },
       kind::AssertionDefect, "descriptor(138, 7) `descriptor.buffer.vk.Valid` "},
      {"invalid image view", [](DescriptorSet& s) { s.layout.descriptors[1].imageviews()[1].vk = VK_NULL_HANDLE; },
       kind::AssertionDefect, "descriptor(156, 9) `descriptor.imageviews[img_i].vk.Valid` "},
      {"invalid sampler", [](DescriptorSet& s) { s.layout.descriptors[1].samplers()[2].vk = VK_NULL_HANDLE; },
       kind::AssertionDefect, "descriptor(157, 9) `descriptor.samplers[img_i].vk.Valid` "},
      {"fewer image views than the count", [](DescriptorSet& s) { s.layout.descriptors[1].imageviews().pop_back(); },
       kind::IndexDefect, "index 2 not in 0 .. 1"},
      {"no samplers", [](DescriptorSet& s) { s.layout.descriptors[1].samplers().clear(); }, kind::IndexDefect,
       "index out of bounds, the container is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    seen = {};
    DescriptorSet set = uniformAndThreeTextures(device);
    c.spoil(set);
    ExpectError([&] { WriteDescriptorSet(set); }, c.kindName, c.message);
    // No update call means every check runs before anything reaches the driver.
    EXPECT_EQ(seen.updates, 0);
  }
}

TEST_F(Descriptors, CreationNeedsValidHandles) {
  // A valid pool and layout; each case below spoils a copy of them.
  DescriptorPool pool = CreateDescriptorSetPool(device, {}, 1);
  DescriptorSetLayout layout = CreateDescriptorSetLayout(device, {});
  ExpectAssertion([] { CreateDescriptorSetLayout(Device{}, {}); }, "descriptor(46, 3) `device.vk.Valid` ");
  ExpectAssertion([] { CreateDescriptorSetPool(Device{}, {}, 1); }, "descriptor(74, 3) `device.vk.Valid` ");

  struct Case {
    void (*spoil)(DescriptorPool&, DescriptorSetLayout&);
    const char* message;
  };
  const Case allocation[] = {
      {[](DescriptorPool& p, DescriptorSetLayout&) { p.device.vk = VK_NULL_HANDLE; },
       "descriptor(103, 3) `pool.device.vk.Valid` "},
      {[](DescriptorPool& p, DescriptorSetLayout&) { p.vk = VK_NULL_HANDLE; }, "descriptor(104, 3) `pool.vk.Valid` "},
      {[](DescriptorPool&, DescriptorSetLayout& l) { l.device.vk = VK_NULL_HANDLE; },
       "descriptor(105, 3) `layout.device.vk.Valid` "},
      {[](DescriptorPool&, DescriptorSetLayout& l) { l.vk = VK_NULL_HANDLE; }, "descriptor(106, 3) `layout.vk.Valid` "},
  };
  for (const Case& c : allocation) {
    // Copies, so every case starts from valid handles and breaks exactly one.
    DescriptorPool p = pool;
    DescriptorSetLayout l = layout;
    c.spoil(p, l);
    ExpectAssertion([&] { AllocateDescriptorSet(p, l, 1); }, c.message);
  }

  // `Destroy` checks the device before the pool handle, so each of these two copies trips its own
  // assertion.
  DescriptorPool noDevice = pool;
  noDevice.device.vk = VK_NULL_HANDLE;
  ExpectAssertion([&] { Destroy(noDevice); }, "descriptor(97, 3) `pool.device.vk.Valid` ");
  DescriptorPool noPool = pool;
  noPool.vk = VK_NULL_HANDLE;
  ExpectAssertion([&] { Destroy(noPool); }, "descriptor(98, 3) `pool.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
