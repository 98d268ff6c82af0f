// GPU memory, buffers, command pools and sync without a GPU: the memory-type choice on synthetic
// devices, the test switches, text forms, and the checks that run before any driver call.
#include "vulkan/memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/expect_error.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/syncing.hpp"

namespace vondrel {
namespace {

constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

MemoryType type(uint32_t index, uint64_t heapSize, VkMemoryPropertyFlags flags, uint32_t heapIndex = 0) {
  MemoryType t;
  t.heap = {heapSize, (flags & DL) ? MemoryHeapBits(VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) : MemoryHeapBits(0), heapIndex};
  t.flags = MemoryPropertyBits(flags);
  t.index = index;
  return t;
}

// lavapipe: one 2 GiB heap with one type that has everything.
const std::vector<MemoryType> LAVAPIPE = {type(0, 2147483648ull, DL | HV | HC | CACHED)};

// A discrete GPU: 8 GB of VRAM, a 256 MB window of it the CPU can see, 16 GB of system memory.
const std::vector<MemoryType> DISCRETE = {
    type(0, 8000000000ull, DL, 0),
    type(1, 16000000000ull, HV | HC, 1),
    type(2, 256000000ull, DL | HV | HC, 2),
    type(3, 16000000000ull, HV | HC | CACHED, 1),
};

struct Wishes {
  bool requireMappable, preferVRAM, preferAutoFlush;
};

struct ChoiceCase {
  const char* name;
  std::vector<MemoryType> types;
  Wishes wishes;
  uint32_t expected;  // memory type index
};

TEST(SelectBestMemoryType, ScoresHeapMegabytesBelowTheWishedProperties) {
  const ChoiceCase cases[] = {
      // A mappable wish never yields a type the CPU cannot see, however large its heap.
      {"mappable beats a bigger heap",
       {type(0, 24000000000ull, DL), type(1, 8000000000ull, HV | HC)},
       {true, false, false},
       1},
      // 8000 + 500 against 256 + 500 + 100: heap size counts one point per megabyte.
      {"plain VRAM beats the small shared window",
       {type(0, 8000000000ull, DL), type(1, 256000000ull, HV | HC | DL)},
       {false, true, true},
       0},
      // 256 + 1000 + 500 + 100 = 1856 against 1000 + 1000 + 100 = 2100.
      {"all wishes, bigger host heap wins",
       {type(0, 256000000ull, HV | HC | DL), type(1, 1000000000ull, HV | HC)},
       {true, true, true},
       1},
      {"equal scores keep the earlier type",
       {type(0, 1000000ull, HV), type(1, 1000000ull, HV)},
       {true, false, false},
       0},
      {"no wishes: largest heap", {type(0, 1000000ull, HV), type(1, 2000000ull, DL)}, {false, false, false}, 1},
      {"mappable skips a leading device-local type", {type(0, 0, DL), type(1, 0, HV)}, {true, false, false}, 1},
      // A zero score never beats the starting best of 0: the first candidate stays.
      {"all scores zero", {type(0, 0, DL), type(1, 0, HV)}, {false, false, false}, 0},
      // 1000.00001 is kept as the float32 best 1000.0, which 1000.000005 then beats.
      {"best is held as float32", {type(0, 1000000010ull, 0), type(1, 1000000005ull, 0)}, {false, false, false}, 1},
      {"lavapipe, staging wishes", LAVAPIPE, {true, false, true}, 0},
      {"lavapipe, image wishes", LAVAPIPE, {false, true, false}, 0},
      {"discrete, staging wishes", DISCRETE, {true, false, true}, 1},
      {"discrete, mappable VRAM wishes", DISCRETE, {true, true, true}, 1},
      // A system heap twice the size of the VRAM outweighs the 500 points of the VRAM wish.
      {"discrete, image wishes", DISCRETE, {false, true, false}, 1},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryType chosen =
        SelectBestMemoryType(c.types, c.wishes.requireMappable, c.wishes.preferVRAM, c.wishes.preferAutoFlush);
    EXPECT_EQ(chosen.index, c.expected);
  }
}

TEST(SelectBestMemoryType, FailsWithoutCandidates) {
  test::ExpectAssertion([] { SelectBestMemoryType({}, false, true, false); }, "memory(37, 3) `types.len > 0` ");
  // Only device-local types allowed but a mappable one required: an error, never a read past the list.
  std::vector<MemoryType> vramOnly = {type(0, 8000000000ull, DL)};
  test::ExpectError([&] { SelectBestMemoryType(vramOnly, true, false, true); }, "IndexDefect",
                    "index out of bounds, the container is empty");
}

TEST(MemoryTypes, AllowedTypesFollowTheRequirementBits) {
  std::vector<MemoryType> allowed = AllowedMemoryTypes(DISCRETE, 0b1010);
  ASSERT_EQ(allowed.size(), 2u);
  EXPECT_EQ(allowed[0].index, 1u);
  EXPECT_EQ(allowed[1].index, 3u);
  EXPECT_TRUE(AllowedMemoryTypes(DISCRETE, 0).empty());
  EXPECT_EQ(MemoryPropertyBits(DL | HC), (std::vector<VkMemoryPropertyFlagBits>{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                                                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT}));
}

// Flushes cover the written bytes in whole atoms, never past the allocation's end (which Vulkan
// accepts as the end of a range that is not whole atoms).
TEST(FlushRange, WidensToWholeAtomsWithinTheAllocation) {
  const struct {
    uint64_t offset, size, atom, allocation;
    MappedRange range;
  } cases[] = {
      {0, 32, 64, 256, {0, 64}},     {70, 10, 64, 256, {64, 64}},   {60, 10, 64, 256, {0, 128}},
      {200, 56, 64, 256, {192, 64}}, {260, 10, 64, 300, {256, 44}}, {0, 300, 64, 300, {0, 300}},
      {5, 3, 1, 256, {5, 3}},        {5, 3, 0, 256, {5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " + " << c.size << ", atom " << c.atom);
    EXPECT_EQ(FlushRange(c.offset, c.size, c.atom, c.allocation), c.range);
  }
}

TEST(MemoryTypes, TextForm) {
  EXPECT_EQ(toString(LAVAPIPE[0]),
            "Memorytype [VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "
            "VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, VK_MEMORY_PROPERTY_HOST_CACHED_BIT] (heap size: 2147483648, "
            "heap flags: [VK_MEMORY_HEAP_DEVICE_LOCAL_BIT])");
  EXPECT_EQ(toString(type(1, 5, 0)), "Memorytype [] (heap size: 5, heap flags: [])");
}

// The switches turn lavapipe's one type into what a discrete GPU offers a non-mappable wish.
TEST(MemoryTestSwitches, HideHostVisibilityAndCoherence) {
  struct Case {
    MemoryTestSwitches switches;
    bool requireMappable;
    bool hostVisible, hostCoherent;
  };
  const Case cases[] = {
      {{false, false}, false, true, true}, {{true, false}, false, false, true},
      {{true, false}, true, true, true},  // staging buffers stay mappable
      {{false, true}, true, true, false},  {{true, true}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.switches.notMappable << c.switches.notCoherent << c.requireMappable);
    memoryTestSwitches = c.switches;
    std::vector<MemoryType> seen = ApplyMemoryTestSwitches(LAVAPIPE, c.requireMappable);
    memoryTestSwitches = {};
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(HasFlag(seen[0], VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), c.hostVisible);
    EXPECT_EQ(HasFlag(seen[0], VK_MEMORY_PROPERTY_HOST_COHERENT_BIT), c.hostCoherent);
    EXPECT_TRUE(HasFlag(seen[0], VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
  }
}

TEST(Buffer, MemoryExistsOnlyWhileAllocated) {
  Buffer buffer;
  buffer.size = 64;
  buffer.usage = {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_DST_BIT};
  EXPECT_FALSE(buffer.memoryAllocated());
  test::ExpectError([&] { (void)buffer.memory(); }, "FieldDefect",
                    "field 'memory' is not accessible for type 'Buffer' using 'memoryAllocated = 0'");
  EXPECT_EQ(toString(buffer),
            "Buffer(vk: 0, size: 64, usage: [VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_DST_BIT])");
}

TEST(Buffer, SetDataRefusesWritesPastTheEndBeforeTouchingAnything) {
  Buffer buffer;  // no memory, no device: the bounds check must come first
  buffer.size = 16;
  uint8_t bytes[17] = {};
  const char* message = "buffer(133, 3) `bufferOffset + size <= dst.size` ";
  test::ExpectAssertion([&] { SetData(buffer, Queue{}, bytes, 17); }, message);
  test::ExpectAssertion([&] { SetData(buffer, Queue{}, bytes, 1, 16); }, message);
  // An offset so large that offset + size wraps around must not pass.
  test::ExpectAssertion([&] { SetData(buffer, Queue{}, bytes, 2, UINT64_MAX); }, message);
  // Nothing to write: no memory needed.
  SetData(buffer, Queue{}, bytes, 0, 16);
}

TEST(Destroy, OfRecordsWithoutHandlesDoesNothing) {
  Buffer buffer;
  DeviceMemory memory;
  CommandBufferPool pool;
  Fence fence;
  Semaphore semaphore;
  Destroy(buffer);
  Free(memory);
  Destroy(pool);
  Destroy(fence);
  Destroy(semaphore);
  EXPECT_EQ(buffer.vk, VK_NULL_HANDLE);
  EXPECT_FALSE(buffer.memoryAllocated());
}

TEST(Handles, OperationsAssertTheirHandles) {
  test::ExpectAssertion([] { Await(Fence{}); }, "syncing(30, 3) `fence.device.vk.Valid` ");
  test::ExpectAssertion([] { CreateBuffer(Device{}, 16, {}, true, false, true); }, "buffer(76, 3) `device.vk.Valid` ");
  test::ExpectAssertion([] { WithSingleUseCommandBuffer(Device{}, Queue{}, [](VkCommandBuffer) {}); },
                        "commandbuffer(59, 5) `device.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
