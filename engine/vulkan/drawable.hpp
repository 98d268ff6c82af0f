// The draw call of one mesh in a loaded scene: a Drawable says how many vertices or indices and
// instances to draw, where each input of each pipeline finds its data in the scene's two vertex
// buffers, and, for an indexed mesh, where its indices lie in the scene's index buffer. Draw records
// the vertex-buffer binds (one binding per input, as the pipelines lay them out), the index-buffer bind
// and the draw into a command buffer inside the render pass.
//
// Every mesh's data starts at offset 0 of its own bindings, so draws use first vertex, first index,
// vertex offset and first instance 0. Main thread only, while a frame is recorded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/gpu_types.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/buffer.hpp"

namespace vondrel {

// Where one input of a pipeline finds this mesh's data: its name, which vertex buffer holds it and the
// byte offset of the mesh's data in that buffer.
struct BufferOffset {
  std::string name;
  MemoryPerformanceHint performanceHint = MemoryPerformanceHint::PreferFastRead;
  uint64_t offset = 0;

  friend bool operator==(const BufferOffset&, const BufferOffset&) = default;
};

// A record tagged by indexed: indexType and indexBufferOffset exist only for an indexed drawable;
// reading them otherwise raises "FieldDefect".
class Drawable {
 public:
  std::string name;                                               // the mesh's
  int64_t elementCount = 0;                                       // vertices, or indices when indexed
  std::map<VkPipeline, std::vector<BufferOffset>> bufferOffsets;  // per pipeline, its inputs in binding order
  int64_t instanceCount = 0;

  Drawable() = default;  // not indexed
  static Drawable Indexed(VkIndexType indexType, uint64_t indexBufferOffset);

  bool indexed() const { return indexed_; }
  VkIndexType indexType() const;
  uint64_t indexBufferOffset() const;  // bytes into the scene's index buffer

 private:
  bool indexed_ = false;
  VkIndexType indexType_ = VK_INDEX_TYPE_UINT16;
  uint64_t indexBufferOffset_ = 0;
};

// "Drawable(<name>, elementCount: 6, instanceCount: 1, bufferOffsets: {<pipeline>: [(position,
// PreferFastRead, 0)]}, indexType: VK_INDEX_TYPE_UINT16, indexBufferOffset: 0)"; handles as numbers.
// For debug log lines.
std::string toString(const Drawable& drawable);

// The scene's vertex buffers by the memory wish they were made with.
using VertexBuffers = std::map<MemoryPerformanceHint, Buffer>;

// Binds the pipeline's inputs from binding 0 and records the draw. A pipeline without an entry or a
// hint without a buffer raises "KeyError"; an invalid buffer fails
// "drawable(34, 5) `vertexBuffers[performanceHint].vk.Valid` " or "drawable(47, 5) `indexBuffer.vk.Valid` ".
// indexBuffer is not read for a drawable that is not indexed.
void Draw(const Drawable& drawable, VkCommandBuffer commandBuffer, const VertexBuffers& vertexBuffers,
          const Buffer& indexBuffer, VkPipeline pipeline);

}  // namespace vondrel
