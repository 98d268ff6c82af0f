// Test seam for the GPU-object tests that need no GPU: the engine calls Vulkan through process-wide
// command pointers, so a test may point one at a recording fake for its own duration.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/vulkanapi.hpp"

namespace vondrel::test {

// Points a command at a fake until the end of the scope, then restores it.
template <class Pfn>
class FakeCommand {
 public:
  FakeCommand(Pfn& slot, Pfn fake) : slot_(slot), saved_(slot) { slot_ = fake; }
  ~FakeCommand() { slot_ = saved_; }
  FakeCommand(const FakeCommand&) = delete;
  FakeCommand& operator=(const FakeCommand&) = delete;

 private:
  Pfn& slot_;
  Pfn saved_;
};

// A non-null handle that no driver ever sees.
template <class Handle>
Handle FakeHandle(uintptr_t n) {
  if constexpr (std::is_pointer_v<Handle>)
    return reinterpret_cast<Handle>(n);
  else
    return static_cast<Handle>(n);
}

}  // namespace vondrel::test
