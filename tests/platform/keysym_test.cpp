// The Linux backend's keysym table: the same virtual-key codes (and so Keys) as Windows reports.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/linux/keysym.hpp"
#include "platform/virtualkey_map.hpp"

namespace vondrel {
namespace {

TEST(Keysym, GivesTheWindowsCodesAndKeys) {
  struct {
    uint64_t keysym;
    uint32_t code;
    Key key;
  } cases[] = {
      {XK_a, 0x41, Key::A},
      {XK_Z, 0x5A, Key::Z},
      {XK_7, 0x37, Key::Key7},
      {XK_Escape, 0x1B, Key::Escape},
      {XK_Return, 0x0D, Key::Enter},
      {XK_KP_Enter, 0x0D, Key::Enter},
      {XK_F12, 0x7B, Key::F12},
      {XK_Up, 0x26, Key::Up},
      {XK_Left, 0x25, Key::Left},
      {XK_Shift_L, 0xA0, Key::ShiftL},
      {XK_Shift_R, 0xA1, Key::ShiftR},
      {XK_Control_L, 0xA2, Key::CtrlL},
      {XK_Control_R, 0xA3, Key::CtrlR},
      {XK_Alt_L, 0xA4, Key::AltL},
      {XK_ISO_Level3_Shift, 0xA5, Key::AltR},
      {XK_Super_R, 0x5C, Key::SuperR},
      {XK_grave, 0xC0, Key::Backtick},
      {XK_equal, 0xBB, Key::Plus},
      {XK_minus, 0xBD, Key::Minus},
      {XK_apostrophe, 0xDE, Key::Apostrophe},
      {XK_ISO_Left_Tab, 0x09, Key::Tab},
      // Keypad: digits (NumLock on) have no member; without NumLock they are the navigation keys.
      {XK_KP_7, 0x67, Key::Unknown},
      {XK_KP_Home, 0x24, Key::Home},
      {XK_KP_Delete, 0x2E, Key::Delete},
      {XK_KP_Add, 0x6B, Key::Unknown},
      {XK_Pause, 0x13, Key::Unknown},
      {XK_eacute, 0, Key::Unknown},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.keysym));
    EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.code);
    EXPECT_EQ(KeyTypeMap[VirtualKeyFromKeysym(c.keysym)], c.key);
  }
}

}  // namespace
}  // namespace vondrel
