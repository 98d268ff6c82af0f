// Memory, buffers, command buffers and sync on the real driver, validation on. lavapipe's one memory
// type is host-visible and coherent, so the staging and flush paths run under the test switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <numeric>
#include <vector>

#include "support/expect_error.hpp"
#include "support/gpu.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/memory.hpp"
#include "vulkan/syncing.hpp"

namespace vondrel {
namespace {

// Runs on the real device that GpuTest provides; every buffer made with make is released in
// TearDown.
class GpuMemory : public test::GpuTest {
 protected:
  // The switches are reset so a test that sets them cannot change the memory later tests get, and
  // the buffers go before the base class tears down the rest.
  void TearDown() override {
    memoryTestSwitches = {};
    for (Buffer& b : buffers) Destroy(b);
    GpuTest::TearDown();
  }

  // A buffer destroyed at the end of the test.
  Buffer& make(uint64_t size, std::vector<VkBufferUsageFlagBits> usage, bool requireMappable, bool preferVRAM = false,
               bool preferAutoFlush = true) {
    // The returned reference points into the deque, so it stays usable for the rest of the test.
    buffers.push_back(CreateBuffer(device, size, std::move(usage), requireMappable, preferVRAM, preferAutoFlush));
    return buffers.back();
  }

  // The buffer's bytes, copied into a mapped buffer on the GPU.
  std::vector<uint8_t> readBack(const Buffer& src) {
    // The destination is always mappable with auto-flush, so its bytes can be read straight from
    // memory().data. This relies on Copy having finished on the queue when it returns.
    Buffer dst = CreateBuffer(device, src.size, {VK_BUFFER_USAGE_TRANSFER_DST_BIT}, true, false, true);
    Copy(src, dst, queue);
    const uint8_t* data = static_cast<const uint8_t*>(dst.memory().data);
    // The bytes are copied out before the temporary destination is destroyed.
    std::vector<uint8_t> bytes(data, data + src.size);
    Destroy(dst);
    return bytes;
  }

  static std::vector<uint8_t> pattern(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    // Consecutive values from first, wrapping past 255: pattern(4, 254) gives 254, 255, 0, 1.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
  }

  // Unlike a vector, push_back on a deque never moves existing elements.
  std::deque<Buffer> buffers;  // references to its elements stay valid
};

TEST_F(GpuMemory, PropertiesListEveryTypeWithItsHeap) {
  MemoryProperties properties = GetMemoryProperties(gpu);
  ASSERT_FALSE(properties.heaps.empty());
  ASSERT_FALSE(properties.types.empty());
  for (size_t i = 0; i < properties.types.size(); ++i) {
    const MemoryType& t = properties.types[i];
    // Each type's index equals its position, and its heap entry is a copy of the matching heap.
    EXPECT_EQ(t.index, i);
    ASSERT_LT(t.heap.index, properties.heaps.size());
    EXPECT_EQ(t.heap.size, properties.heaps[t.heap.index].size);
  }
  // A buffer may always live in a host-visible, coherent type.
  bool mappableCoherent = false;
  for (const MemoryType& t : properties.types)
    mappableCoherent |=
        HasFlag(t, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) && HasFlag(t, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  // lavapipe's single type satisfies this, which the switch tests depend on.
  EXPECT_TRUE(mappableCoherent);
}

TEST_F(GpuMemory, MappedBufferIsWrittenDirectly) {
  Buffer& buffer = make(64, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true);
  ASSERT_TRUE(buffer.memoryAllocated());
  const DeviceMemory& memory = buffer.memory();
  EXPECT_TRUE(memory.canMap);
  // Coherent memory needs no flushing after a write.
  EXPECT_FALSE(memory.needsFlushing);
  ASSERT_NE(memory.data, nullptr);
  EXPECT_GE(memory.size, buffer.size);
  // A mappable wish adds no transfer usage.
  EXPECT_EQ(buffer.usage.size(), 2u);

  std::vector<uint8_t> bytes = pattern(16, 1);
  // 48 + 16 = 64, exactly the buffer's size, so the boundary case passes.
  SetData(buffer, queue, bytes.data(), 16, 48);  // ends exactly at the buffer's end
  const uint8_t* mapped = static_cast<const uint8_t*>(memory.data);
  EXPECT_EQ(std::vector<uint8_t>(mapped + 48, mapped + 64), bytes);
  // ... and the GPU sees the same bytes.
  std::vector<uint8_t> seen = readBack(buffer);
  EXPECT_EQ(std::vector<uint8_t>(seen.begin() + 48, seen.end()), bytes);

  // 49 + 16 = 65 exceeds 64, and the bounds assertion fires.
  test::ExpectAssertion([&] { SetData(buffer, queue, bytes.data(), 16, 49); },
                        "buffer(133, 3) `bufferOffset + size <= dst.size` ");
}

TEST_F(GpuMemory, UnmappableBufferIsFilledThroughStaging) {
  // Hides host visibility, so the buffer gets memory it cannot map; TearDown resets the switch.
  memoryTestSwitches.notMappable = true;
  // The arguments ask for no mapping, prefer VRAM and do not ask for auto-flush.
  Buffer& buffer = make(256, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, false, true, false);
  EXPECT_FALSE(buffer.memory().canMap);
  EXPECT_EQ(buffer.memory().data, nullptr);
  // An unmappable buffer gets TRANSFER_DST appended, so a staging copy can write into it.
  EXPECT_EQ(buffer.usage.back(), VK_BUFFER_USAGE_TRANSFER_DST_BIT);

  std::vector<uint8_t> head = pattern(100, 0);
  std::vector<uint8_t> tail = pattern(56, 200);
  SetData(buffer, queue, head.data(), head.size());
  // 200 + 56 = 256 reaches the end; bytes 100 to 199 are never written and not checked.
  SetData(buffer, queue, tail.data(), tail.size(), 200);  // ends exactly at the buffer's end
  std::vector<uint8_t> seen = readBack(buffer);
  EXPECT_EQ(std::vector<uint8_t>(seen.begin(), seen.begin() + 100), head);
  EXPECT_EQ(std::vector<uint8_t>(seen.begin() + 200, seen.end()), tail);
}

TEST_F(GpuMemory, NonCoherentMemoryIsFlushed) {
  memoryTestSwitches.notCoherent = true;
  Buffer& buffer = make(32, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true);
  // With coherence hidden, the mapped memory reports that writes must be flushed.
  ASSERT_TRUE(buffer.memory().needsFlushing);
  std::vector<uint8_t> bytes = pattern(32, 7);
  SetData(buffer, queue, bytes.data(), bytes.size());
  EXPECT_EQ(readBack(buffer), bytes);
  // Both switches: the staging buffer itself is flushed before the copy.
  memoryTestSwitches.notMappable = true;
  Buffer& staged = make(32, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, false);
  SetData(staged, queue, bytes.data(), bytes.size());
  EXPECT_EQ(readBack(staged), bytes);

  // Clearing the flag shows that Flush checks the recorded flag, not the memory's real properties.
  buffer.memory().needsFlushing = false;
  test::ExpectAssertion([&] { Flush(buffer.memory(), 0, VK_WHOLE_SIZE); }, "memory(105, 3) `memory.needsFlushing` ");
}

TEST_F(GpuMemory, CopyChecksItsBuffers) {
  Buffer& src = make(32, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true);
  Buffer& dst = make(64, {VK_BUFFER_USAGE_TRANSFER_DST_BIT}, true);
  Buffer& noSrc = make(16, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true);
  Buffer& noDst = make(64, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true);
  std::vector<uint8_t> bytes = pattern(32, 3);
  SetData(src, queue, bytes.data(), bytes.size());
  // Offset 32 plus the 32-byte source is 64, filling the destination's second half.
  Copy(src, dst, queue, 32);  // fills the destination to its end
  const uint8_t* out = static_cast<const uint8_t*>(dst.memory().data);
  EXPECT_EQ(std::vector<uint8_t>(out + 32, out + 64), bytes);

  struct Case {
    const Buffer* src;
    const Buffer* dst;
    uint64_t offset;
    const char* message;
  };
  const Case cases[] = {
      {&src, &dst, 33, "buffer(105, 3) `src.size + dstOffset <= dst.size` "},
      {&src, &dst, UINT64_MAX - 8, "buffer(105, 3) `src.size + dstOffset <= dst.size` "},
      {&noSrc, &dst, 0, "buffer(106, 3) `VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage` "},
      {&src, &noDst, 0, "buffer(107, 3) `VK_BUFFER_USAGE_TRANSFER_DST_BIT in dst.usage` "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::ExpectAssertion([&] { Copy(*c.src, *c.dst, queue, c.offset); }, c.message);
  }
}

TEST_F(GpuMemory, CopyBetweenDevicesIsRefused) {
  // A second device on the same GPU, whose buffer the fixture's device and queue must not copy.
  Device other = CreateDevice(instance, gpu, {}, FilterForGraphicsPresentationQueues(gpu));
  Buffer src = CreateBuffer(other, 16, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true, false, true);
  Buffer& dst = make(16, {VK_BUFFER_USAGE_TRANSFER_DST_BIT}, true);
  test::ExpectAssertion([&] { Copy(src, dst, queue); }, "buffer(104, 3) `src.device == dst.device` ");
  // This buffer is not in the fixture's list, so it is destroyed here, before its device.
  Destroy(src);
  DestroyDevice(other);
}

TEST_F(GpuMemory, CreateAndDestroy) {
  // Zero-byte buffers and zero-byte allocations are both refused by assertion.
  test::ExpectAssertion([&] { CreateBuffer(device, 0, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, false, true); },
                        "buffer(77, 3) `size > 0` ");
  MemoryType type = GetMemoryProperties(gpu).types[0];
  test::ExpectAssertion([&] { Allocate(device, 0, type); }, "memory(70, 3) `size > 0` ");

  Buffer buffer = CreateBuffer(device, 8, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, false, true);
  ASSERT_NE(buffer.vk, VK_NULL_HANDLE);
  Destroy(buffer);
  EXPECT_EQ(buffer.vk, VK_NULL_HANDLE);
  EXPECT_FALSE(buffer.memoryAllocated());
  // The first Destroy cleared the handle and the memory, so a second call has nothing to destroy.
  Destroy(buffer);  // a second time: nothing left to destroy
}

TEST_F(GpuMemory, CommandPoolsAndBarriers) {
  CommandBufferPool pool = CreateCommandBufferPool(device, queue.family, 3);
  ASSERT_NE(pool.vk, VK_NULL_HANDLE);
  // The pool allocates exactly the requested three command buffers, each with a non-null handle.
  ASSERT_EQ(pool.buffers.size(), 3u);
  for (VkCommandBuffer b : pool.buffers) EXPECT_NE(b, VK_NULL_HANDLE);
  EXPECT_EQ(pool.family.index, queue.family.index);
  Destroy(pool);
  EXPECT_EQ(pool.vk, VK_NULL_HANDLE);

  Buffer& buffer = make(64, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, false);
  WithSingleUseCommandBuffer(device, queue, [&](VkCommandBuffer commandBuffer) {
    // Empty lists pass null arrays.
    PipelineBarrier(commandBuffer, std::vector{VK_PIPELINE_STAGE_TRANSFER_BIT},
                    std::vector{VK_PIPELINE_STAGE_VERTEX_INPUT_BIT});
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer.vk;
    barrier.size = VK_WHOLE_SIZE;
    // Empty braces leave out memory barriers; the single buffer barrier covers the whole buffer
    // from transfer writes to vertex reads.
    PipelineBarrier(commandBuffer, std::vector{VK_PIPELINE_STAGE_TRANSFER_BIT},
                    std::vector{VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT}, {},
                    std::vector{barrier});
  });
}

TEST_F(GpuMemory, SingleUseCommandBufferCleansUpWhenRecordingFails) {
  // The pool is destroyed although the block raised: the validation layer would report it at teardown.
  test::ExpectError(
      [&] { WithSingleUseCommandBuffer(device, queue, [](VkCommandBuffer) { RaiseException("recording failed"); }); },
      "Exception", "recording failed");
  // The device is valid here, so it is the queue's handle check that fails.
  test::ExpectAssertion([&] { WithSingleUseCommandBuffer(device, Queue{}, [](VkCommandBuffer) {}); },
                        "commandbuffer(60, 5) `queue.vk.Valid` ");
}

TEST_F(GpuMemory, FencesStartSignalledAndRunTheirAwaitAction) {
  int awaited = 0;
  // The action runs on each Await, so the counter shows how many waits completed.
  Fence fence = CreateFence(device, [&] { ++awaited; });
  EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_SUCCESS);
  // The fence starts signalled, so Await returns at once and still runs the action.
  Await(fence);  // returns at once
  EXPECT_EQ(awaited, 1);

  Reset(fence);
  // After Reset the fence is unsignalled until a submission signals it.
  EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_NOT_READY);

  // Two submissions ordered by a semaphore; the second signals the fence.
  Semaphore semaphore = CreateSemaphore(device);
  ASSERT_NE(semaphore.vk, VK_NULL_HANDLE);
  VkSubmitInfo signal{};
  signal.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  signal.signalSemaphoreCount = 1;
  signal.pSignalSemaphores = &semaphore.vk;
  // This empty submission only signals the semaphore and has no fence.
  ASSERT_EQ(vkQueueSubmit(queue.vk, 1, &signal, VK_NULL_HANDLE), VK_SUCCESS);
  VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  VkSubmitInfo wait{};
  wait.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  wait.waitSemaphoreCount = 1;
  wait.pWaitSemaphores = &semaphore.vk;
  // A wait stage mask must accompany each waited semaphore.
  wait.pWaitDstStageMask = &stage;
  ASSERT_EQ(vkQueueSubmit(queue.vk, 1, &wait, fence.vk), VK_SUCCESS);
  Await(fence);
  EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_SUCCESS);
  // The second Await ran the action again.
  EXPECT_EQ(awaited, 2);

  Fence plain = CreateFence(device);
  Await(plain);  // no action to run
  Destroy(plain);
  Destroy(fence);
  Destroy(semaphore);
  EXPECT_EQ(fence.vk, VK_NULL_HANDLE);
  EXPECT_EQ(semaphore.vk, VK_NULL_HANDLE);
  // Destroy cleared the fence's handle while its device stays valid, so Await fails on the fence's
  // own handle check.
  test::ExpectAssertion([&] { Await(fence); }, "syncing(31, 3) `fence.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
