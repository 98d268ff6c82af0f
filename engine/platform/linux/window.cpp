// Linux backend of the window: one Xlib window that gives the same Events as the Windows backend for
// the same user actions. Keys become Windows virtual-key codes (left/right resolved) and then `Key`s
// through the shared KeyTypeMap; auto-repeat gives repeated presses without releases; buttons 4 and
// 5 are the wheel; the window manager's close request destroys the window and gives Quit; unmapping
// and mapping are minimising and restoring; a size change that the program did not cause gives
// ResizedWindow once it has settled. Events caused by the program's own showing and full-screen calls
// are taken out of the queue by those calls, as Windows delivers them outside the pump.
//
// Leaves out: several windows, several monitors (full screen covers the X screen), window icons.
#include "platform/window.hpp"

#include <X11/XKBlib.h>     // Required for: XkbSetDetectableAutoRepeat, XkbKeysymToModifiers
#include <X11/Xatom.h>      // Required for: XA_ATOM, XA_CARDINAL
#include <X11/Xlib.h>       // Required for: the display, window and event calls
#include <X11/Xutil.h>      // Required for: XSizeHints, XClassHint, Xutf8TextListToTextProperty
#include <X11/cursorfont.h> // Required for: XC_left_ptr
#include <X11/keysym.h>     // Required for: XK_Num_Lock
#include <poll.h>           // Required for: poll (waiting for the window's own notifications)

#include <algorithm>
#include <chrono>
#include <string>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "platform/linux/keysym.hpp"
#include "platform/virtualkey_map.hpp"

namespace vondrel {

std::vector<Event> currentEvents;

namespace {

using Clock = std::chrono::steady_clock;

// A size change counts as finished once no other came for this long (X has no end-of-sizing message).
constexpr auto RESIZE_SETTLE_TIME = std::chrono::milliseconds(100);
// How long the program's own map and full-screen calls wait for their notifications.
constexpr auto MAP_WAIT = std::chrono::milliseconds(2000);
constexpr auto CONFIGURE_WAIT = std::chrono::milliseconds(500);

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netFrameExtents, motifWmHints, netWmState,
      netWmStateFullscreen, netSupported;
};

// The window module's state: one display connection and one window per process.
struct XWindowState {
  Display* display = nullptr;
  Window window = 0;
  Atoms atoms{};
  Cursor invisibleCursor = 0;
  Cursor defaultCursor = 0;
  Cursor currentCursor = 0;
  unsigned numLockMask = 0;
  bool classRegistered = false;     // a second CreateWindow fails, as on Windows
  bool detectableAutoRepeat = false;
  bool destroyed = false;           // Quit was given; the window is gone or going
  bool mapped = false;
  int width = 0, height = 0;        // the client size last seen (pixels)
  bool resizePending = false;       // a size change the program did not cause, not yet reported
  Clock::time_point lastResize{};
};

XWindowState state;

// A window that vanished (or any failed request) must not end the process: Xlib's default handler
// exits. The failure shows in the result of the call that checks one (Size).
int onXError(Display* display, XErrorEvent* error) {
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  LogDebug("X error ", static_cast<int>(error->error_code), " (", text, ") on request ",
           static_cast<int>(error->request_code));
  return 0;
}

void openDisplay() {
  if (state.display != nullptr) return;
  XInitThreads();  // the Vulkan driver talks over the same connection
  state.display = XOpenDisplay(nullptr);
  if (state.display == nullptr) RaiseException("Unable to open X display");
  XSetErrorHandler(onXError);
  Display* d = state.display;
  state.atoms = {
      XInternAtom(d, "WM_PROTOCOLS", False),     XInternAtom(d, "WM_DELETE_WINDOW", False),
      XInternAtom(d, "_NET_WM_NAME", False),     XInternAtom(d, "UTF8_STRING", False),
      XInternAtom(d, "_NET_FRAME_EXTENTS", False), XInternAtom(d, "_MOTIF_WM_HINTS", False),
      XInternAtom(d, "_NET_WM_STATE", False),    XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False),
      XInternAtom(d, "_NET_SUPPORTED", False),
  };
  state.numLockMask = XkbKeysymToModifiers(d, XK_Num_Lock);
}

// The window module's start-up work: the invisible 1x1 cursor and the arrow.
void createCursors() {
  if (state.defaultCursor != 0) return;
  Display* d = state.display;
  Window root = DefaultRootWindow(d);
  static const char zero[1] = {0};
  Pixmap blank = XCreateBitmapFromData(d, root, zero, 1, 1);
  XColor black{};
  state.invisibleCursor = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
  XFreePixmap(d, blank);
  state.defaultCursor = XCreateFontCursor(d, XC_left_ptr);
  state.currentCursor = state.defaultCursor;
}

bool isOwnStructureEvent(const XEvent& e) {
  switch (e.type) {
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case GravityNotify:
    case Expose: return e.xany.window == state.window;
    default: return false;
  }
}

Bool matchOwnStructureEvent(Display*, XEvent* e, XPointer) { return isOwnStructureEvent(*e) ? True : False; }

// Takes the notifications that the program's own request caused out of the queue (they never reach
// PendingEvents), until `done` holds or the wait runs out. Input events stay queued.
template <class Done>
void absorbOwnNotifications(Clock::duration wait, Done done) {
  Display* d = state.display;
  XSync(d, False);
  auto deadline = Clock::now() + wait;
  while (true) {
    XEvent e;
    while (XCheckIfEvent(d, &e, matchOwnStructureEvent, nullptr)) {
      if (e.type == ConfigureNotify) {
        state.width = e.xconfigure.width;
        state.height = e.xconfigure.height;
      } else if (e.type == MapNotify) {
        state.mapped = true;
      } else if (e.type == UnmapNotify) {
        state.mapped = false;
      }
    }
    if (done()) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left, 20)));
    XEventsQueued(d, QueuedAfterReading);
  }
}

bool windowManagerSupports(Atom property) {
  Display* d = state.display;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), state.atoms.netSupported, 0, 1024, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == property;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Asks a window manager that knows the full-screen state to add or remove it.
void requestFullscreenState(bool enable) {
  if (!windowManagerSupports(state.atoms.netWmStateFullscreen)) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = state.window;
  e.xclient.message_type = state.atoms.netWmState;
  e.xclient.format = 32;
  e.xclient.data.l[0] = enable ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  e.xclient.data.l[1] = static_cast<long>(state.atoms.netWmStateFullscreen);
  e.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(state.display, DefaultRootWindow(state.display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// The frame decorations of a window manager, removed in full screen (the borderless style).
void setDecorations(bool on) {
  Display* d = state.display;
  if (on) {
    XDeleteProperty(d, state.window, state.atoms.motifWmHints);
    return;
  }
  long hints[5] = {2, 0, 0, 0, 0};  // flags: decorations given; decorations: none
  XChangeProperty(d, state.window, state.atoms.motifWmHints, state.atoms.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}

void setTitle(std::string_view title) {
  Display* d = state.display;
  std::string text(title);
  char* list[1] = {text.data()};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(d, state.window, &property);
    XFree(property.value);
  }
  XChangeProperty(d, state.window, state.atoms.netWmName, state.atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// >>event translation, one handler per X event

void append(const Event& event) { currentEvents.push_back(event); }

Key keyOf(XKeyEvent& e) {
  KeySym sym = XLookupKeysym(&e, 0);
  // Keypad keys give their digits with NumLock on and their navigation keys without, as on Windows.
  if (IsKeypadKey(sym) && (e.state & state.numLockMask) != 0) {
    KeySym numeric = XLookupKeysym(&e, 1);
    if (numeric != NoSymbol) sym = numeric;
  }
  return KeyTypeMap[VirtualKeyFromKeysym(sym)];
}

// Without detectable auto-repeat the server sends a release and a press with one time stamp for
// every repeat: the release is dropped so that a held key only repeats its press.
bool isAutoRepeatRelease(const XKeyEvent& e) {
  if (state.detectableAutoRepeat || XEventsQueued(state.display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(state.display, &next);
  return next.type == KeyPress && next.xkey.keycode == e.keycode && next.xkey.time == e.time;
}

void onButton(const XButtonEvent& e, bool pressed) {
  MouseButton button = MouseButton::UnknownMouseButton;
  switch (e.button) {
    case Button1: button = MouseButton::LeftButton; break;
    case Button2: button = MouseButton::MiddleButton; break;
    case Button3: button = MouseButton::RightButton; break;
    case Button4:  // wheel away from the user
    case Button5:
      if (pressed) append(Event(EventType::MouseWheel, e.button == Button4 ? 1.0f : -1.0f));
      return;
    default: return;  // horizontal wheel and extra buttons make no event on Windows either
  }
  append(Event(pressed ? EventType::MousePressed : EventType::MouseReleased, button));
}

void onConfigure(const XConfigureEvent& e) {
  if (e.width == state.width && e.height == state.height) return;  // a move only
  state.width = e.width;
  state.height = e.height;
  state.resizePending = true;
  state.lastResize = Clock::now();
}

void onClose() {
  if (state.destroyed) return;
  // Windows destroys a closed window, and its destruction is what gives Quit.
  state.destroyed = true;
  XDestroyWindow(state.display, state.window);
  XFlush(state.display);
  append(Event(EventType::Quit));
}

void onEvent(XEvent& e) {
  if (e.xany.window != state.window) return;
  // After Quit the window is gone: its own unmap and destroy notifications are no user action, and
  // Windows gives nothing after the destruction either.
  if (state.destroyed) return;
  switch (e.type) {
    case KeyPress: append(Event(EventType::KeyPressed, keyOf(e.xkey))); break;
    case KeyRelease:
      if (!isAutoRepeatRelease(e.xkey)) append(Event(EventType::KeyReleased, keyOf(e.xkey)));
      break;
    case ButtonPress: onButton(e.xbutton, true); break;
    case ButtonRelease: onButton(e.xbutton, false); break;
    case MotionNotify: append(Event(EventType::MouseMoved, int64_t{e.xmotion.x}, int64_t{e.xmotion.y})); break;
    case FocusOut:
      if (e.xfocus.detail != NotifyInferior) append(Event(EventType::FocusLost));
      break;
    case ConfigureNotify: onConfigure(e.xconfigure); break;
    case UnmapNotify:
      state.mapped = false;
      append(Event(EventType::MinimizedWindow));
      break;
    case MapNotify:
      state.mapped = true;
      append(Event(EventType::RestoredWindow));
      break;
    case ClientMessage:
      if (e.xclient.message_type == state.atoms.wmProtocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == state.atoms.wmDeleteWindow)
        onClose();
      break;
    case DestroyNotify:
      if (!state.destroyed) {
        state.destroyed = true;
        append(Event(EventType::Quit));
      }
      break;
    default: break;
  }
}

}  // namespace

// >>public

void InitWindowModule() {
  // The cursors need the display connection, which CreateWindow opens.
}

NativeWindow CreateWindow(std::string_view title) {
  if (state.classRegistered) RaiseException("Unable to register window class");
  openDisplay();
  state.classRegistered = true;
  createCursors();
  Display* d = state.display;
  int screen = DefaultScreen(d);

  // Like CW_USEDEFAULT: three quarters of the screen; centred, as no window manager may place it.
  int width = DisplayWidth(d, screen) * 3 / 4;
  int height = DisplayHeight(d, screen) * 3 / 4;
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // Vulkan draws every pixel
  attributes.cursor = state.currentCursor;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          StructureNotifyMask | FocusChangeMask;
  state.window = XCreateWindow(d, RootWindow(d, screen), (DisplayWidth(d, screen) - width) / 2,
                               (DisplayHeight(d, screen) - height) / 2, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixmap | CWCursor | CWEventMask, &attributes);
  state.width = width;
  state.height = height;

  XClassHint classHint{const_cast<char*>("vondrel"), const_cast<char*>("EngineWindowClass")};
  XSetClassHint(d, state.window, &classHint);
  // Static gravity: positions name the client area, so the saved geometry comes back exactly.
  XSizeHints sizeHints{};
  sizeHints.flags = PPosition | PWinGravity;
  sizeHints.win_gravity = StaticGravity;
  XSetWMNormalHints(d, state.window, &sizeHints);
  XSetWMProtocols(d, state.window, &state.atoms.wmDeleteWindow, 1);
  setTitle(title);

  Bool supported = False;
  state.detectableAutoRepeat = XkbSetDetectableAutoRepeat(d, True, &supported) && supported;

  XMapWindow(d, state.window);
  absorbOwnNotifications(MAP_WAIT, [] { return state.mapped; });
  return NativeWindow{d, state.window, {}};
}

std::vector<Event> PendingEvents(const NativeWindow& window) {
  currentEvents.clear();
  auto* d = static_cast<Display*>(window.display);
  if (d == nullptr) return currentEvents;
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    onEvent(e);
  }
  if (state.resizePending && !state.destroyed && Clock::now() - state.lastResize >= RESIZE_SETTLE_TIME) {
    state.resizePending = false;
    append(Event(EventType::ResizedWindow));
  }
  return currentEvents;
}

Vec2I32 Size(const NativeWindow& window) {
  auto* d = static_cast<Display*>(window.display);
  XWindowAttributes attributes{};
  if (d == nullptr || XGetWindowAttributes(d, window.window, &attributes) == 0)
    RaiseWin32Error("GetWindowRect(window.hwnd, addr(rect))", 0);
  int width = attributes.width + 2 * attributes.border_width;
  int height = attributes.height + 2 * attributes.border_width;

  // A window manager's frame belongs to the outer rectangle, as on Windows.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window.window, state.atoms.netFrameExtents, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 4) {
    auto* extents = reinterpret_cast<long*>(data);  // left, right, top, bottom
    width += static_cast<int>(extents[0] + extents[1]);
    height += static_cast<int>(extents[2] + extents[3]);
  }
  if (data != nullptr) XFree(data);
  return {width, height};
}

void Fullscreen(NativeWindow& window, bool enable) {
  auto* d = static_cast<Display*>(window.display);
  if (d == nullptr || state.destroyed) return;
  Window w = window.window;
  if (enable) {
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // As on Windows: only when the placement and the monitor can be read does anything change.
    if (XGetWindowAttributes(d, w, &attributes) == 0 ||
        !XTranslateCoordinates(d, w, attributes.root, 0, 0, &x, &y, &child))
      return;
    window.placement = {x, y, static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height),
                        true};
    int screenWidth = WidthOfScreen(attributes.screen);
    int screenHeight = HeightOfScreen(attributes.screen);
    setDecorations(false);
    requestFullscreenState(true);
    XMoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(screenWidth), static_cast<unsigned>(screenHeight));
    absorbOwnNotifications(CONFIGURE_WAIT,
                           [&] { return state.width == screenWidth && state.height == screenHeight; });
  } else {
    setDecorations(true);
    requestFullscreenState(false);
    const SavedGeometry& saved = window.placement;
    if (saved.valid) {
      XMoveResizeWindow(d, w, saved.x, saved.y, saved.width, saved.height);
      absorbOwnNotifications(CONFIGURE_WAIT, [&] {
        return state.width == static_cast<int>(saved.width) && state.height == static_cast<int>(saved.height);
      });
    } else {
      XSync(d, False);
    }
  }
}

void SetTitle(const NativeWindow& window, std::string_view title) {
  if (window.display == nullptr) return;
  setTitle(title);
  XFlush(static_cast<Display*>(window.display));
}

void HideSystemCursor(const NativeWindow& window) {
  auto* d = static_cast<Display*>(window.display);
  if (d == nullptr) return;
  state.currentCursor = state.invisibleCursor;
  XDefineCursor(d, window.window, state.invisibleCursor);
  XFlush(d);
}

}  // namespace vondrel
