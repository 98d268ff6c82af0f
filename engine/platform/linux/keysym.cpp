// The keysym-to-virtual-key table of the Linux backend. The letters and digits come from the key's
// unshifted keysym (the backend asks Xlib for column 0), so 'a' and 'A' both give the code of A.
#include "platform/linux/keysym.hpp"

#include <X11/keysym.h>  // Required for: XK_* keysym values

#include "platform/virtualkey_map.hpp"

namespace vondrel {

uint32_t VirtualKeyFromKeysym(uint64_t keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint32_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint32_t>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint32_t>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<uint32_t>(vk::F1 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<uint32_t>(vk::Numpad0 + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_BackSpace: return vk::Back;
    case XK_Tab:
    case XK_ISO_Left_Tab: return vk::Tab;
    case XK_Return:
    case XK_KP_Enter: return vk::Return;  // Windows gives keypad Enter as Return plus the extended bit
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return vk::Capital;
    case XK_Escape: return vk::Escape;
    case XK_space:
    case XK_KP_Space: return vk::Space;
    case XK_Prior:
    case XK_KP_Prior: return vk::Prior;
    case XK_Next:
    case XK_KP_Next: return vk::Next;
    case XK_End:
    case XK_KP_End: return vk::End;
    case XK_Home:
    case XK_KP_Home: return vk::Home;
    case XK_Left:
    case XK_KP_Left: return vk::Left;
    case XK_Up:
    case XK_KP_Up: return vk::Up;
    case XK_Right:
    case XK_KP_Right: return vk::Right;
    case XK_Down:
    case XK_KP_Down: return vk::Down;
    case XK_KP_Begin: return 0x0C;  // VK_CLEAR
    case XK_Print: return 0x2C;
    case XK_Insert:
    case XK_KP_Insert: return vk::Insert;
    case XK_Delete:
    case XK_KP_Delete: return vk::Delete;
    case XK_Super_L: return vk::LWin;
    case XK_Super_R: return vk::RWin;
    case XK_Menu: return 0x5D;  // VK_APPS
    case XK_KP_Multiply: return vk::Multiply;
    case XK_KP_Add: return vk::Add;
    case XK_KP_Separator: return 0x6C;
    case XK_KP_Subtract: return vk::Subtract;
    case XK_KP_Decimal: return vk::Decimal;
    case XK_KP_Divide: return vk::Divide;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_Shift_L: return vk::LShift;
    case XK_Shift_R: return vk::RShift;
    case XK_Control_L: return vk::LControl;
    case XK_Control_R: return vk::RControl;
    case XK_Alt_L:
    case XK_Meta_L: return vk::LMenu;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return vk::RMenu;  // AltGr is the right Alt key on Windows
    case XK_semicolon: return vk::Oem1;
    case XK_equal:
    case XK_plus: return vk::OemPlus;
    case XK_comma: return vk::OemComma;
    case XK_minus: return vk::OemMinus;
    case XK_period: return vk::OemPeriod;
    case XK_slash: return vk::Oem2;
    case XK_grave: return vk::Oem3;
    case XK_bracketleft: return vk::Oem4;
    case XK_backslash: return vk::Oem5;
    case XK_bracketright: return vk::Oem6;
    case XK_apostrophe: return vk::Oem7;
    default: return 0;
  }
}

}  // namespace vondrel
