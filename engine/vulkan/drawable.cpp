// The draw call of one mesh.
#include "vulkan/drawable.hpp"

#include <type_traits>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/strformat.hpp"

namespace vondrel {

namespace {

// Vulkan handles are pointers on some platforms and 64-bit integers on others. The constexpr
// branch turns either kind into a number for log text. listText also passes VkDeviceSize offsets
// through here, and those take the integer branch.
template <class Handle>
uint64_t handleNumber(Handle handle) {
  if constexpr (std::is_pointer_v<Handle>)
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  else
    return static_cast<uint64_t>(handle);
}

// Any value other than the three listed, VK_INDEX_TYPE_NONE_KHR included, is written as
// "VK_INDEX_TYPE_NONE_KHR".
std::string_view indexTypeName(VkIndexType type) {
  switch (type) {
    case VK_INDEX_TYPE_UINT16:
      return "VK_INDEX_TYPE_UINT16";
    case VK_INDEX_TYPE_UINT32:
      return "VK_INDEX_TYPE_UINT32";
    case VK_INDEX_TYPE_UINT8_EXT:
      return "VK_INDEX_TYPE_UINT8_EXT";
    default:
      return "VK_INDEX_TYPE_NONE_KHR";
  }
}

// Writes "[a, b]" with each item passed through handleNumber. An empty list gives "[]".
template <class T>
std::string listText(const std::vector<T>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += Str(handleNumber(items[i]));
  }
  return text + "]";
}

}  // namespace

// The only way to get an indexed Drawable. Name, counts and bufferOffsets are still filled in by
// the caller afterwards.
Drawable Drawable::Indexed(VkIndexType indexType, uint64_t indexBufferOffset) {
  Drawable d;
  d.indexed_ = true;
  d.indexType_ = indexType;
  d.indexBufferOffset_ = indexBufferOffset;
  return d;
}

// Both accessors raise for a drawable that is not indexed, rather than returning the default index
// type or offset.
VkIndexType Drawable::indexType() const {
  if (!indexed_) RaiseFlagFieldError("indexType", "Drawable", "indexed", false);
  return indexType_;
}

uint64_t Drawable::indexBufferOffset() const {
  if (!indexed_) RaiseFlagFieldError("indexBufferOffset", "Drawable", "indexed", false);
  return indexBufferOffset_;
}

// Right after the opening brace offsets has size 1, so "> 1" puts a separator only between
// pipeline entries. One pipeline with one input gives "{<handle>: [(position, PreferFastRead,
// 0)]}".
std::string toString(const Drawable& drawable) {
  std::string offsets = "{";
  for (const auto& [pipeline, inputs] : drawable.bufferOffsets) {
    if (offsets.size() > 1) offsets += ", ";
    offsets += Str(handleNumber(pipeline), ": [");
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (i > 0) offsets += ", ";
      offsets += Str("(", inputs[i].name, ", ", toString(inputs[i].performanceHint), ", ", inputs[i].offset, ")");
    }
    offsets += "]";
  }
  offsets += "}";
  std::string text = Str("Drawable(", drawable.name, ", elementCount: ", drawable.elementCount,
                         ", instanceCount: ", drawable.instanceCount, ", bufferOffsets: ", offsets);
  // The index fields are appended only for an indexed drawable, because reading them otherwise
  // raises.
  if (drawable.indexed())
    text += Str(", indexType: ", indexTypeName(drawable.indexType()),
                ", indexBufferOffset: ", drawable.indexBufferOffset());
  return text + ")";
}

void Draw(const Drawable& drawable, VkCommandBuffer commandBuffer, const VertexBuffers& vertexBuffers,
          const Buffer& indexBuffer, VkPipeline pipeline) {
  // The level is checked once, so toString and listText build their strings only when debug lines
  // are really written.
  const bool debug = LogEnabled(LogLevel::lvlDebug);
  if (debug) LogDebug("Draw ", toString(drawable), " with pipeline ", handleNumber(pipeline));

  // Every pipeline that draws this mesh needs its own entry, because binding layouts differ from
  // pipeline to pipeline.
  auto entry = drawable.bufferOffsets.find(pipeline);
  if (entry == drawable.bufferOffsets.end()) RaiseKeyError(Str(handleNumber(pipeline)));
  const std::vector<BufferOffset>& inputs = entry->second;

  // Reused from draw to draw, so recording a frame does not allocate.
  thread_local std::vector<VkBuffer> buffers;
  thread_local std::vector<VkDeviceSize> offsets;
  // The vectors are cleared rather than shrunk, so capacity from earlier draws is kept.
  buffers.clear();
  offsets.clear();
  // Input i goes to binding i. For inputs (position, PreferFastRead, 0) and (normal, another hint,
  // 96), two buffers are bound, with offsets 0 and 96.
  for (const BufferOffset& input : inputs) {
    auto buffer = vertexBuffers.find(input.performanceHint);
    if (buffer == vertexBuffers.end()) RaiseKeyError(toString(input.performanceHint));
    Assert(buffer->second.vk != VK_NULL_HANDLE, {"drawable", 34, 5}, "vertexBuffers[performanceHint].vk.Valid");
    buffers.push_back(buffer->second.vk);
    offsets.push_back(input.offset);
  }
  if (debug) LogDebug("Binding buffers: ", listText(buffers), "with offsets ", listText(offsets));

  // Vulkan refuses a bind of no bindings; a shader without inputs needs none.
  if (!buffers.empty())
    vkCmdBindVertexBuffers(commandBuffer, 0, static_cast<uint32_t>(buffers.size()), buffers.data(), offsets.data());
  // The int64 counts are narrowed to uint32. First vertex and first instance are 0.
  if (!drawable.indexed()) {
    vkCmdDraw(commandBuffer, static_cast<uint32_t>(drawable.elementCount),
              static_cast<uint32_t>(drawable.instanceCount), 0, 0);
  } else {
    // The index buffer is checked only on this branch, so a non-indexed draw may pass an empty
    // Buffer.
    Assert(indexBuffer.vk != VK_NULL_HANDLE, {"drawable", 47, 5}, "indexBuffer.vk.Valid");
    vkCmdBindIndexBuffer(commandBuffer, indexBuffer.vk, drawable.indexBufferOffset(), drawable.indexType());
    vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(drawable.elementCount),
                     static_cast<uint32_t>(drawable.instanceCount), 0, 0, 0);
  }
}

}  // namespace vondrel
