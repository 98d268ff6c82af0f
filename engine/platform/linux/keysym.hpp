// X keysyms to Windows virtual-key codes, left and right keys told apart, so that the shared
// KeyTypeMap gives the same `Key` as on Windows. Linux backend only; no X header needed here.
#pragma once

#include <cstdint>

namespace vondrel {

// The virtual-key code Windows reports for the key that gives this keysym (keypad keysyms as
// Windows reports them with NumLock in the state the keysym implies: KP_Home is Home, KP_7 is
// the keypad's own code). 0 for keysyms without a code.
uint32_t VirtualKeyFromKeysym(uint64_t keysym);

}  // namespace vondrel
