// The engine's one window: opening it, pumping its events once per frame, its outer size, borderless
// full screen and back, its title and an invisible cursor. Each backend (windows/, linux/) implements
// these functions; what they share as pure logic lives in platform/window_messages.
//
// The handles are opaque so that no operating-system header reaches portable code: the Vulkan surface
// code casts them back (HINSTANCE/HWND on Windows, Display*/Window on Linux).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/vector.hpp"
#include "events.hpp"

namespace vondrel {

#ifdef _WIN32
// Layout of the Win32 WINDOWPLACEMENT record (44 bytes): the windowed placement saved while in full
// screen. The backend checks that the two agree.
struct WindowPlacement {
  uint32_t length = 0;
  uint32_t flags = 0;
  uint32_t showCmd = 0;
  int32_t minPosition[2] = {};
  int32_t maxPosition[2] = {};
  int32_t normalPosition[4] = {};  // left, top, right, bottom
};
static_assert(sizeof(WindowPlacement) == 44);

struct NativeWindow {
  void* hinstance = nullptr;  // HINSTANCE of the running executable
  void* hwnd = nullptr;       // HWND
  WindowPlacement placement;  // length 44 from creation on; filled on entering full screen
};
#else
// The windowed geometry saved while in full screen: the client area's position on the root window
// and its size, in pixels.
struct SavedGeometry {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool valid = false;
};

struct NativeWindow {
  void* display = nullptr;  // Display* of the connection the window was made on
  unsigned long window = 0; // Window (an XID)
  SavedGeometry placement;
};
#endif

// The events collected since the last PendingEvents, in arrival order. Main thread only: the window
// procedure appends to it, PendingEvents empties it first, so events made outside a pump (while the
// window is created, shown or switched to full screen) never reach a caller.
extern std::vector<Event> currentEvents;

// Window module start-up (once, before CreateWindow): the invisible and the default cursors. On Linux
// the cursors need the display, so they are made by CreateWindow when it opens it.
void InitWindowModule();

// Registers the window class and creates and shows the window with the UTF-8 title. A second call in
// one process fails with "Unable to register window class" (kind "Exception").
NativeWindow CreateWindow(std::string_view title);

// Pumps the window's waiting messages and returns the events they made (a copy of currentEvents).
std::vector<Event> PendingEvents(const NativeWindow& window);

// Width and height of the window's outer rectangle (frame included), in pixels.
Vec2I32 Size(const NativeWindow& window);

// Borderless full screen over the window's monitor (true), or back to the saved windowed placement
// (false). Keeps no flag of its own: the caller calls it on a change only.
void Fullscreen(NativeWindow& window, bool enable);

void SetTitle(const NativeWindow& window, std::string_view title);

// From now on the cursor over the client area is invisible; nothing brings the arrow back.
void HideSystemCursor(const NativeWindow& window);

}  // namespace vondrel
