// Window events: what the window procedure makes of key, mouse, focus, size and destroy messages, as
// plain values with a payload chosen by the event type. Reading a payload the type does not carry is
// a field error ("FieldDefect"), as is building an event with one.
//
// The keys and mouse buttons are enumerations of their own; how operating-system key codes become
// `Key`s lives in platform/virtualkey_map.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vondrel {

enum class EventType : uint8_t {
  Quit,             // the window was destroyed (closed)
  ResizedWindow,    // the user finished moving or sizing the window
  MinimizedWindow,  // the window was minimised
  RestoredWindow,   // the window was restored
  KeyPressed,       // a key went down (auto-repeat included)
  KeyReleased,      // a key went up
  MousePressed,     // a mouse button went down
  MouseReleased,    // a mouse button went up
  MouseMoved,       // the cursor moved over the client area
  MouseWheel,       // the vertical wheel turned
  // NOTE: not made by the original window procedure: without it a key held while another window
  // takes the focus never comes up, and the input state keeps it held.
  FocusLost,        // the window lost the keyboard focus
};
inline constexpr int EVENT_TYPE_COUNT = 11;

enum class MouseButton : uint8_t { UnknownMouseButton, LeftButton, MiddleButton, RightButton };
inline constexpr int MOUSE_BUTTON_COUNT = 4;

// Keyboard keys; 0 stands for every key without a member of its own.
enum class Key : uint8_t {
  Unknown,
  Escape,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Backtick,
  Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9, Key0,
  Minus,
  Plus,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Tab,
  CapsLock,
  ShiftL, ShiftR,
  CtrlL, CtrlR,
  SuperL, SuperR,
  AltL, AltR,
  Space,
  Enter,
  Backspace,
  LeftBracket, RightBracket,
  Semicolon,
  Apostrophe,
  Backslash,
  Comma,
  Period,
  Slash,
  Up, Down, Left, Right,
  PageUp, PageDown,
  Home, End,
  Insert, Delete,
  // Room for keys that no platform translation produces yet.
  Reserved84, Reserved85, Reserved86,
};
inline constexpr int KEY_COUNT = 87;
static_assert(static_cast<int>(Key::Delete) == 83 && static_cast<int>(Key::Reserved86) == KEY_COUNT - 1);

// The text form of each value is its name ("KeyPressed", "LeftButton", "CtrlR").
std::string_view toString(EventType value);
std::string_view toString(MouseButton value);
std::string_view toString(Key value);

// One window event. The payload fields are reachable only through the accessors, which check them
// against `eventType`.
class Event {
 public:
  EventType eventType = EventType::Quit;

  // A payload-free event: Quit, ResizedWindow, MinimizedWindow, RestoredWindow, FocusLost.
  explicit Event(EventType type = EventType::Quit);
  Event(EventType type, Key key);                  // KeyPressed, KeyReleased
  Event(EventType type, MouseButton button);       // MousePressed, MouseReleased
  Event(EventType type, int64_t x, int64_t y);     // MouseMoved, client-area pixels
  Event(EventType type, float amount);             // MouseWheel, notches away from the user

  Key key() const;
  MouseButton button() const;
  int64_t x() const;
  int64_t y() const;
  float amount() const;

  // Same type and same payload.
  friend bool operator==(const Event& a, const Event& b);

 private:
  Key key_ = Key::Unknown;
  MouseButton button_ = MouseButton::UnknownMouseButton;
  int64_t x_ = 0, y_ = 0;
  float amount_ = 0;
};

// "(eventType: KeyPressed, key: CtrlR)", "(eventType: MouseMoved, x: 3, y: -2)", "(eventType: Quit)".
std::string toString(const Event& event);
std::ostream& operator<<(std::ostream& out, const Event& event);
std::ostream& operator<<(std::ostream& out, EventType value);
std::ostream& operator<<(std::ostream& out, Key value);
std::ostream& operator<<(std::ostream& out, MouseButton value);

}  // namespace vondrel
