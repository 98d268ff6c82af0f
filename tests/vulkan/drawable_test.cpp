// The draw call without a GPU: the binds and draws Draw records, captured through fake commands, its
// lookup errors and assertions, and the drawable's text form and debug lines.
#include "vulkan/drawable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_error.hpp"
#include "support/log_capture.hpp"
#include "vulkan/fake_commands.hpp"
#include "vulkan/fake_records.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;
using test::ExpectError;
using test::FakeBuffer;
using test::FakeCommand;
using test::FakeHandle;

// Short names for the two hints that key the vertex buffers; each input of a drawable names a
// hint, and Draw binds the buffer stored under it.
constexpr auto READ = MemoryPerformanceHint::PreferFastRead;
constexpr auto WRITE = MemoryPerformanceHint::PreferFastWrite;

// The recorded commands as text, one per call.
std::vector<std::string> recorded;

// Prints a fake buffer handle as the integer it was made from, so FakeBuffer(100) appears as 100
// in the recorded text.
std::string handle(VkBuffer b) { return Str(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b))); }

// Records the first binding, then one buffer@offset pair per binding, as in "bindVertexBuffers 0
// 200@16 100@12 200@64".
VKAPI_ATTR void VKAPI_CALL fakeBindVertexBuffers(VkCommandBuffer, uint32_t first, uint32_t count,
                                                 const VkBuffer* buffers, const VkDeviceSize* offsets) {
  std::string call = Str("bindVertexBuffers ", first);
  for (uint32_t i = 0; i < count; ++i) call += Str(" ", handle(buffers[i]), "@", offsets[i]);
  recorded.push_back(call);
}
VKAPI_ATTR void VKAPI_CALL fakeBindIndexBuffer(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset,
                                               VkIndexType type) {
  // The index type is printed as its numeric enum value, so VK_INDEX_TYPE_UINT16 shows as "type
  // 0".
  recorded.push_back(Str("bindIndexBuffer ", handle(buffer), "@", offset, " type ", static_cast<int>(type)));
}
VKAPI_ATTR void VKAPI_CALL fakeDraw(VkCommandBuffer, uint32_t vertices, uint32_t instances, uint32_t firstVertex,
                                    uint32_t firstInstance) {
  recorded.push_back(Str("draw ", vertices, " ", instances, " ", firstVertex, " ", firstInstance));
}
VKAPI_ATTR void VKAPI_CALL fakeDrawIndexed(VkCommandBuffer, uint32_t indices, uint32_t instances, uint32_t firstIndex,
                                           int32_t vertexOffset, uint32_t firstInstance) {
  recorded.push_back(
      Str("drawIndexed ", indices, " ", instances, " ", firstIndex, " ", vertexOffset, " ", firstInstance));
}

// Each FakeCommand field swaps one global command pointer for a recorder when the fixture is built
// and restores it when the fixture is destroyed, so the fakes last exactly one test. SetUp empties
// the log because recorded is a global that outlives every fixture.
class DrawCall : public ::testing::Test {
 protected:
  void SetUp() override { recorded.clear(); }

  FakeCommand<PFN_vkCmdBindVertexBuffers> bindFake{vkCmdBindVertexBuffers, fakeBindVertexBuffers};
  FakeCommand<PFN_vkCmdBindIndexBuffer> indexFake{vkCmdBindIndexBuffer, fakeBindIndexBuffer};
  FakeCommand<PFN_vkCmdDraw> drawFake{vkCmdDraw, fakeDraw};
  FakeCommand<PFN_vkCmdDrawIndexed> drawIndexedFake{vkCmdDrawIndexed, fakeDrawIndexed};

  // Distinct small handle values keep pipelines and buffers apart in the text output; pipeline
  // 0x20 prints as 32 and otherPipeline 0x30 as 48.
  VkCommandBuffer commandBuffer = FakeHandle<VkCommandBuffer>(0x10);
  VkPipeline pipeline = FakeHandle<VkPipeline>(0x20);
  VkPipeline otherPipeline = FakeHandle<VkPipeline>(0x30);
  // Two buffers keyed by hint: buffer 100 serves fast-read inputs and buffer 200 serves fast-write
  // ones.
  VertexBuffers vertexBuffers = {{READ, FakeBuffer(100)}, {WRITE, FakeBuffer(200)}};
  Buffer indexBuffer = FakeBuffer(300);
};

TEST_F(DrawCall, RecordsTheBindsAndTheDrawOfEachKind) {
  struct Case {
    const char* title;
    Drawable drawable;
    std::vector<std::string> expected;
  };
  // 16-bit indices at an index-buffer offset of 48, which reappears as "300@48" in the index bind.
  Drawable indexed = Drawable::Indexed(VK_INDEX_TYPE_UINT16, 48);
  indexed.elementCount = 6;
  indexed.instanceCount = 1;
  indexed.bufferOffsets[pipeline] = {{"position", READ, 0}};
  // Never read: Draw looks up only the offsets of the pipeline it is given, so this 4 never shows
  // in the output.
  indexed.bufferOffsets[otherPipeline] = {{"position", READ, 4}};

  Drawable instanced;
  instanced.elementCount = 3;
  instanced.instanceCount = 100;
  instanced.bufferOffsets[pipeline] = {{"position", READ, 36}};

  Drawable mixed;
  mixed.elementCount = 3;
  mixed.instanceCount = 1;
  // Inputs are bound in the listed order, not grouped by buffer, so buffer 200 appears twice with
  // different offsets.
  mixed.bufferOffsets[pipeline] = {{"color", WRITE, 16}, {"position", READ, 12}, {"transform", WRITE, 64}};

  Drawable noInputs;
  noInputs.elementCount = 3;
  noInputs.instanceCount = 1;
  // An empty input list for the pipeline, which makes Draw skip the vertex bind and record only
  // the draw.
  noInputs.bufferOffsets[pipeline] = {};

  const Case cases[] = {
      {"indexed", indexed, {"bindVertexBuffers 0 100@0", "bindIndexBuffer 300@48 type 0", "drawIndexed 6 1 0 0 0"}},
      {"instanced, not indexed", instanced, {"bindVertexBuffers 0 100@36", "draw 3 100 0 0"}},
      {"inputs in the pipeline's order, buffers by hint",
       mixed,
       {"bindVertexBuffers 0 200@16 100@12 200@64", "draw 3 1 0 0"}},
      // Vulkan refuses a bind of no bindings.
      {"a shader without inputs", noInputs, {"draw 3 1 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    recorded.clear();
    // Every case draws with pipeline, so only that pipeline's offsets are used.
    Draw(c.drawable, commandBuffer, vertexBuffers, indexBuffer, pipeline);
    EXPECT_EQ(recorded, c.expected);
  }
}

// The key errors and the vertex-buffer assertion arise before any command is recorded, while the
// index-buffer check comes after the vertex bind, which is why one bind is left at the end.
TEST_F(DrawCall, LookupErrorsAndInvalidBuffersFailBeforeTheDraw) {
  Drawable d = Drawable::Indexed(VK_INDEX_TYPE_UINT32, 0);
  d.elementCount = 3;
  d.instanceCount = 1;
  d.bufferOffsets[pipeline] = {{"position", READ, 0}, {"color", WRITE, 0}};

  // d has no offsets for otherPipeline, so the lookup by its handle fails and the message prints
  // the handle as 48.
  ExpectError([&] { Draw(d, commandBuffer, vertexBuffers, indexBuffer, otherPipeline); }, kind::KeyError,
              "key not found: 48");
  VertexBuffers onlyRead = {{READ, FakeBuffer(100)}};
  // The color input asks for the fast-write buffer, which onlyRead lacks.
  ExpectError([&] { Draw(d, commandBuffer, onlyRead, indexBuffer, pipeline); }, kind::KeyError,
              "key not found: PreferFastWrite");
  VertexBuffers invalid = {{READ, FakeBuffer(100)}, {WRITE, Buffer{}}};
  ExpectAssertion([&] { Draw(d, commandBuffer, invalid, indexBuffer, pipeline); },
                  "drawable(34, 5) `vertexBuffers[performanceHint].vk.Valid` ");
  // Neither key error nor the vertex-buffer assertion left a command behind.
  EXPECT_TRUE(recorded.empty());
  ExpectAssertion([&] { Draw(d, commandBuffer, vertexBuffers, Buffer{}, pipeline); },
                  "drawable(47, 5) `indexBuffer.vk.Valid` ");
  // The vertex bind happened before the index buffer was checked, so exactly that one command is
  // recorded.
  EXPECT_EQ(recorded, std::vector<std::string>{"bindVertexBuffers 0 100@0 200@0"});

  // Not indexed: the index buffer is not read at all.
  Drawable plain;
  plain.elementCount = 3;
  plain.instanceCount = 1;
  plain.bufferOffsets[pipeline] = {};
  // An unset index buffer is accepted here because only the indexed path checks it.
  EXPECT_NO_THROW(Draw(plain, commandBuffer, vertexBuffers, Buffer{}, pipeline));
}

// The index type and offset are reachable only on a drawable made by Drawable::Indexed; on a
// default one, either accessor raises a field error that names the indexed discriminator and its
// value.
TEST(Drawable, IndexFieldsExistOnlyWhenIndexed) {
  Drawable d;
  EXPECT_FALSE(d.indexed());
  ExpectError([&] { d.indexType(); }, kind::FieldDefect,
              "field 'indexType' is not accessible for type 'Drawable' using 'indexed = 0'");
  ExpectError([&] { d.indexBufferOffset(); }, kind::FieldDefect,
              "field 'indexBufferOffset' is not accessible for type 'Drawable' using 'indexed = 0'");
  Drawable i = Drawable::Indexed(VK_INDEX_TYPE_UINT32, 12);
  EXPECT_TRUE(i.indexed());
  EXPECT_EQ(i.indexType(), VK_INDEX_TYPE_UINT32);
  EXPECT_EQ(i.indexBufferOffset(), 12u);
}

TEST_F(DrawCall, TextFormAndDebugLines) {
  Drawable plain;
  plain.name = "rect-3";
  plain.elementCount = 6;
  plain.instanceCount = 2;
  plain.bufferOffsets[pipeline] = {{"position", READ, 0}, {"transform", WRITE, 128}};
  // The text form gives name, counts and the offsets per pipeline handle; index fields are added
  // only for an indexed drawable, as the next case shows.
  EXPECT_EQ(toString(plain),
            "Drawable(rect-3, elementCount: 6, instanceCount: 2, bufferOffsets: {32: [(position, PreferFastRead, 0), "
            "(transform, PreferFastWrite, 128)]})");

  Drawable indexed = Drawable::Indexed(VK_INDEX_TYPE_UINT16, 24);
  indexed.name = "mesh-1";
  indexed.elementCount = 3;
  indexed.instanceCount = 1;
  EXPECT_EQ(toString(indexed),
            "Drawable(mesh-1, elementCount: 3, instanceCount: 1, bufferOffsets: {}, indexType: VK_INDEX_TYPE_UINT16, "
            "indexBufferOffset: 24)");

  // At debug level Draw logs the drawable with its pipeline, then the bound buffer handles and
  // their offsets, matched here character for character.
  std::string log =
      test::CaptureLog(LogLevel::lvlDebug, [&] { Draw(plain, commandBuffer, vertexBuffers, indexBuffer, pipeline); });
  EXPECT_EQ(log, "DEBUG Draw " + toString(plain) +
                     " with pipeline 32\n"
                     "DEBUG Binding buffers: [100, 200]with offsets [0, 128]\n");
  // At info level the same draw writes nothing, so both lines are debug-only.
  EXPECT_EQ(
      test::CaptureLog(LogLevel::lvlInfo, [&] { Draw(plain, commandBuffer, vertexBuffers, indexBuffer, pipeline); }),
      "");
}

}  // namespace
}  // namespace vondrel
