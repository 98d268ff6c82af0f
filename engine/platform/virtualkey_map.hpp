// Windows virtual-key codes and the table that turns them into `Key`s. Portable: the Windows window
// procedure looks its codes up here, and the Linux backend first turns an X keysym into the same
// code, left/right already resolved, so both platforms give the same `Key` for the same key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "events.hpp"

namespace vondrel {

// The virtual-key codes the engine names. Letters and digits are their ASCII capitals and digits.
namespace vk {
inline constexpr uint32_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
                          Capital = 0x14, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23,
                          Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D,
                          Delete = 0x2E, LWin = 0x5B, RWin = 0x5C, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B,
                          Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, LShift = 0xA0,
                          RShift = 0xA1, LControl = 0xA2, RControl = 0xA3, LMenu = 0xA4, RMenu = 0xA5,
                          Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE,
                          Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE;
}  // namespace vk

// The constant table from virtual-key code to `Key` (85 entries); a code without an entry is
// `Unknown`. The generic Shift and Control codes map to the left keys, but the window procedure
// resolves them to the left/right codes before the lookup.
class VirtualKeyTable {
 public:
  struct Entry {
    uint32_t code;
    Key key;
  };

  constexpr VirtualKeyTable();

  constexpr Key get(uint64_t code) const { return code < byCode_.size() ? byCode_[code] : Key::Unknown; }
  constexpr Key operator[](uint64_t code) const { return get(code); }
  constexpr bool contains(uint64_t code) const { return code < byCode_.size() && byCode_[code] != Key::Unknown; }
  constexpr size_t size() const { return count_; }

 private:
  std::array<Key, 256> byCode_{};
  size_t count_ = 0;
};

extern const VirtualKeyTable KeyTypeMap;

// Signature of MapVirtualKeyW, handed in so the translation stays testable without Windows.
using MapVirtualKeyFn = uint32_t (*)(uint32_t code, uint32_t mapType);
inline constexpr uint32_t MAP_SCAN_CODE_TO_VK_EX = 3;

// Replaces the generic Shift, Control and Alt codes of a key message by their left/right codes:
// Shift through the scan code (bits 16-23 of lParam) and mapVirtualKey, Control and Alt through the
// extended-key bit (bit 24). Any other code is returned unchanged.
uint32_t ResolveLeftRight(uint64_t wParam, int64_t lParam, MapVirtualKeyFn mapVirtualKey);

// >>table contents

constexpr VirtualKeyTable::VirtualKeyTable() {
  auto put = [this](uint32_t code, Key key) {
    byCode_[code] = key;
    ++count_;
  };
  put(vk::Back, Key::Backspace);
  put(vk::Tab, Key::Tab);
  put(vk::Return, Key::Enter);
  put(vk::Shift, Key::ShiftL);
  put(vk::Control, Key::CtrlL);
  put(vk::Capital, Key::CapsLock);
  put(vk::Escape, Key::Escape);
  put(vk::Space, Key::Space);
  put(vk::Prior, Key::PageUp);
  put(vk::Next, Key::PageDown);
  put(vk::End, Key::End);
  put(vk::Home, Key::Home);
  put(vk::Left, Key::Left);
  put(vk::Up, Key::Up);
  put(vk::Right, Key::Right);
  put(vk::Down, Key::Down);
  put(vk::Insert, Key::Insert);
  put(vk::Delete, Key::Delete);
  put('0', Key::Key0);
  for (uint32_t i = 1; i <= 9; ++i) put('0' + i, static_cast<Key>(static_cast<int>(Key::Key1) + i - 1));
  for (uint32_t i = 0; i < 26; ++i) put('A' + i, static_cast<Key>(static_cast<int>(Key::A) + i));
  put(vk::LWin, Key::SuperL);
  put(vk::RWin, Key::SuperR);
  for (uint32_t i = 0; i < 12; ++i) put(vk::F1 + i, static_cast<Key>(static_cast<int>(Key::F1) + i));
  put(vk::LShift, Key::ShiftL);
  put(vk::RShift, Key::ShiftR);
  put(vk::LControl, Key::CtrlL);
  put(vk::RControl, Key::CtrlR);
  put(vk::LMenu, Key::AltL);
  put(vk::RMenu, Key::AltR);
  put(vk::Oem1, Key::Semicolon);
  put(vk::OemPlus, Key::Plus);
  put(vk::OemComma, Key::Comma);
  put(vk::OemMinus, Key::Minus);
  put(vk::OemPeriod, Key::Period);
  put(vk::Oem2, Key::Slash);
  put(vk::Oem3, Key::Backtick);
  put(vk::Oem4, Key::LeftBracket);
  put(vk::Oem5, Key::Backslash);
  put(vk::Oem6, Key::RightBracket);
  put(vk::Oem7, Key::Apostrophe);
}

}  // namespace vondrel
