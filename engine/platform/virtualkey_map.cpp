// The virtual-key table and the left/right resolution of modifier codes.
#include "platform/virtualkey_map.hpp"

namespace vondrel {

constinit const VirtualKeyTable KeyTypeMap{};
static_assert(VirtualKeyTable{}.size() == 85);

uint32_t ResolveLeftRight(uint64_t wParam, int64_t lParam, MapVirtualKeyFn mapVirtualKey) {
  auto code = static_cast<uint32_t>(wParam);
  bool extended = (lParam >> 24) & 1;
  switch (code) {
    case vk::Shift: {
      // Windows reports one code for both Shift keys; only the scan code tells them apart.
      auto scanCode = static_cast<uint32_t>((lParam >> 16) & 0xFF);
      return mapVirtualKey(scanCode, MAP_SCAN_CODE_TO_VK_EX);
    }
    case vk::Control: return extended ? vk::RControl : vk::LControl;
    case vk::Menu: return extended ? vk::RMenu : vk::LMenu;
    default: return code;
  }
}

}  // namespace vondrel
