// Windows backend of the window: the Win32 calls of the window module and the window procedure, which
// hands every message to the portable translation (platform/window_messages) and does what it answers.
//
// Leaves out: several windows (the class is registered once, so a second window fails), icons,
// high-resolution awareness.
#include <windows.h>
#undef CreateWindow  // windows.h's macro would rename the engine's function

#include <cstring>
#include <string>

#include "core/errors.hpp"
#include "platform/window.hpp"
#include "platform/window_messages.hpp"

namespace vondrel {

static_assert(sizeof(WINDOWPLACEMENT) == sizeof(WindowPlacement) && sizeof(WINDOWPLACEMENT) == 44);
static_assert(sizeof(WNDCLASSEXW) == 80 && sizeof(MONITORINFO) == 40);

std::vector<Event> currentEvents;

namespace {

// The class name is fixed, so registering it a second time in the same process fails in
// CreateWindow.
constexpr const wchar_t* CLASS_NAME = L"EngineWindowClass";

// The two cursor handles are made once by InitWindowModule. currentCursor begins as the arrow,
// becomes the invisible one through HideSystemCursor, and is shown by windowProcedure on each
// client-area WM_SETCURSOR.
HCURSOR invisibleCursor = nullptr;
HCURSOR defaultCursor = nullptr;
HCURSOR currentCursor = nullptr;  // shown over the client area
// Lets CreateWindow run InitWindowModule itself when the caller skipped it, so currentCursor is
// never null at registration.
bool moduleStarted = false;

// Wraps MapVirtualKeyW as the plain function the portable translation expects, so that translation
// stays free of windows.h.
uint32_t mapVirtualKey(uint32_t code, uint32_t mapType) { return MapVirtualKeyW(code, mapType); }

// Every message is translated first. Answer returns the given result. SetCursor shows
// currentCursor and returns 1, which stops default processing from putting the class cursor back.
// Anything else goes to DefWindowProcW.
LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageAnswer answer = TranslateWindowMessage(message, wParam, lParam, mapVirtualKey, currentEvents);
  switch (answer.action) {
    case MessageAnswer::Action::Answer: return static_cast<LRESULT>(answer.result);
    case MessageAnswer::Action::SetCursor: SetCursor(currentCursor); return static_cast<LRESULT>(answer.result);
    case MessageAnswer::Action::DefaultProcess: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Two passes: the first call, with no buffer, returns the UTF-16 length of the given bytes, and
// the second fills a string of exactly that size. For example, "Ω" is 2 UTF-8 bytes and 1 UTF-16
// unit. An empty title returns early.
std::wstring toUtf16(std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

HWND hwndOf(const NativeWindow& window) { return static_cast<HWND>(window.hwnd); }

}  // namespace

// >>public

void InitWindowModule() {
  // A 1x1 cursor that shows nothing: the AND plane keeps the screen, the XOR plane changes nothing.
  static const BYTE andPlane[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static const BYTE xorPlane[4] = {0, 0, 0, 0};
  invisibleCursor = CreateCursor(nullptr, 0, 0, 1, 1, andPlane, xorPlane);
  defaultCursor = LoadCursorW(nullptr, IDC_ARROW);
  currentCursor = defaultCursor;
  moduleStarted = true;
}

NativeWindow CreateWindow(std::string_view title) {
  if (!moduleStarted) InitWindowModule();
  NativeWindow window;
  auto hinstance = GetModuleHandleW(nullptr);
  window.hinstance = hinstance;

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.style = 0;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = hinstance;
  // The class cursor is whatever currentCursor is at registration, the arrow unless
  // HideSystemCursor already ran.
  windowClass.hCursor = currentCursor;
  windowClass.lpszClassName = CLASS_NAME;
  if (RegisterClassExW(&windowClass) == 0) RaiseException("Unable to register window class");

  std::wstring wideTitle = toUtf16(title);
  window.hwnd = CreateWindowExW(0, CLASS_NAME, wideTitle.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hinstance, nullptr);
  // Get/SetWindowPlacement need the length field set; it is stored once here and carried along by
  // the memcpy in Fullscreen.
  window.placement.length = sizeof(WINDOWPLACEMENT);
  // What showing sends lands in currentEvents and is dropped by the next pump.
  ShowWindow(hwndOf(window), SW_SHOW);
  return window;
}

// Clears first, then dispatches. DispatchMessageW calls windowProcedure, which appends to
// currentEvents, and the list is returned by copy. Only messages for this window are removed.
std::vector<Event> PendingEvents(const NativeWindow& window) {
  currentEvents.clear();
  MSG message;
  while (PeekMessageW(&message, hwndOf(window), 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return currentEvents;
}

Vec2I32 Size(const NativeWindow& window) {
  RECT rect;
  BOOL ok = GetWindowRect(hwndOf(window), &rect);
  if (ok == 0) RaiseWin32Error("GetWindowRect(window.hwnd, addr(rect))", ok);
  return {static_cast<int32_t>(rect.right - rect.left), static_cast<int32_t>(rect.bottom - rect.top)};
}

// Entering saves the windowed placement, then clears the frame bits and covers the monitor.
// Leaving sets the frame bits, restores the saved placement, and then only refreshes the frame.
void Fullscreen(NativeWindow& window, bool enable) {
  HWND hwnd = hwndOf(window);
  auto style = static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_STYLE));
  WINDOWPLACEMENT placement;
  std::memcpy(&placement, &window.placement, sizeof placement);
  if (enable) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(MONITORINFO);
    // The placement is saved before the style changes, so leaving full screen gets the framed
    // geometry back. If either query fails, the style is left as it was.
    bool havePlacement = GetWindowPlacement(hwnd, &placement) != 0;
    std::memcpy(static_cast<void*>(&window.placement), &placement, sizeof placement);
    if (!havePlacement || GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor) == 0) return;
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(FullscreenStyle(style)));
    const RECT& r = monitor.rcMonitor;
    // For a 1920x1080 monitor at 0,0 this gives a position of 0,0 and a size of 1920x1080.
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_ENTER_FULLSCREEN);
  } else {
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WindowedStyle(style)));
    SetWindowPlacement(hwnd, &placement);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_LEAVE_FULLSCREEN);
  }
}

void SetTitle(const NativeWindow& window, std::string_view title) {
  std::wstring wideTitle = toUtf16(title);
  SetWindowTextW(hwndOf(window), wideTitle.c_str());
}

// The cursor is module state, so the window is not needed; calling SetCursor now hides it without
// waiting for the mouse to move.
void HideSystemCursor(const NativeWindow&) {
  currentCursor = invisibleCursor;
  SetCursor(invisibleCursor);
}

}  // namespace vondrel
