// The pure part of the Windows window procedure and of full-screen switching: which Event a window
// message makes and what Windows is answered, and the window-style arithmetic. Portable, so that it
// is tested on any platform; the Windows backend calls it with the real MapVirtualKeyW.
#pragma once

#include <cstdint>
#include <vector>

#include "events.hpp"
#include "platform/virtualkey_map.hpp"

namespace vondrel {

// The messages the window procedure handles.
namespace wm {
inline constexpr uint32_t Destroy = 0x0002, Size = 0x0005, KillFocus = 0x0008, SetCursor = 0x0020,
                          KeyDown = 0x0100, KeyUp = 0x0101, SysKeyDown = 0x0104, SysKeyUp = 0x0105,
                          MouseMove = 0x0200, LButtonDown = 0x0201, LButtonUp = 0x0202, RButtonDown = 0x0204,
                          RButtonUp = 0x0205, MButtonDown = 0x0207, MButtonUp = 0x0208, MouseWheel = 0x020A,
                          ExitSizeMove = 0x0214;
}  // namespace wm

inline constexpr uint64_t SIZE_TYPE_RESTORED = 0, SIZE_TYPE_MINIMIZED = 1, SIZE_TYPE_MAXIMIZED = 2;
inline constexpr int64_t HIT_TEST_CLIENT = 1;
inline constexpr float WHEEL_NOTCH = 120.0f;

// What the window procedure does after the translation.
struct MessageAnswer {
  enum class Action : uint8_t {
    Answer,          // return `result` to Windows
    SetCursor,       // show the current cursor, then return `result` (1)
    DefaultProcess,  // hand the message to DefWindowProcW
  };
  Action action = Action::DefaultProcess;
  int64_t result = 0;

  friend bool operator==(const MessageAnswer&, const MessageAnswer&) = default;
};

// Translates one window message: appends its Event (if it makes one) to `events` and says what to
// answer. mapVirtualKey stands for MapVirtualKeyW (only the Shift key needs it).
MessageAnswer TranslateWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam, MapVirtualKeyFn mapVirtualKey,
                                     std::vector<Event>& events);

// >>full-screen style arithmetic

inline constexpr uint32_t WS_OVERLAPPEDWINDOW_BITS = 0x00CF0000;
inline constexpr uint32_t SWP_ENTER_FULLSCREEN = 0x0220;  // SWP_NOOWNERZORDER | SWP_FRAMECHANGED
inline constexpr uint32_t SWP_LEAVE_FULLSCREEN = 0x0227;  // ... | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER

// The style of the borderless full-screen window: the windowed frame bits cleared.
constexpr uint32_t FullscreenStyle(uint32_t style) { return style & ~WS_OVERLAPPEDWINDOW_BITS; }
// The style of the windowed window: the frame bits set.
constexpr uint32_t WindowedStyle(uint32_t style) { return style | WS_OVERLAPPEDWINDOW_BITS; }

}  // namespace vondrel
