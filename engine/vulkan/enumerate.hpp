// The two-call enumeration of Vulkan (ask for the count with a null array, size the list, ask again),
// written once, and the pointer array of a name list that a create info takes. The other direction
// (a fixed-size name field to text) and the array pointer of a list are CleanString and ToCPointer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/vulkanapi.hpp"

namespace vondrel {

// call(uint32_t* count, T* items) is one Vulkan enumeration; its result code, where it has one, is not
// examined except for VK_INCOMPLETE, which means the list grew between the two calls: ask again.
template <class T, class Call>
std::vector<T> Enumerate(Call call) {
  std::vector<T> items;
  for (;;) {
    uint32_t count = 0;
    call(&count, nullptr);
    items.resize(count);
    if (count == 0) return items;
    if constexpr (std::is_void_v<decltype(call(&count, items.data()))>) {
      call(&count, items.data());
      items.resize(count);
      return items;
    } else {
      VkResult result = call(&count, items.data());
      items.resize(count);
      if (result != VK_INCOMPLETE) return items;
    }
  }
}

// The C strings of names, for a create info; valid while names lives and is unchanged.
inline std::vector<const char*> CStringPointers(std::span<const std::string> names) {
  std::vector<const char*> pointers;
  pointers.reserve(names.size());
  for (const std::string& name : names) pointers.push_back(name.c_str());
  return pointers;
}

}  // namespace vondrel
