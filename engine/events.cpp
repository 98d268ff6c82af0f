// Names, payload checks and text forms of window events.
#include "events.hpp"

#include <array>
#include <ostream>

#include "core/errors.hpp"
#include "core/strformat.hpp"

namespace vondrel {

namespace {

// Indexed by the numeric value of EventType, so the order must match the enum's declaration.
constexpr std::array<std::string_view, EVENT_TYPE_COUNT> EVENT_TYPE_NAMES = {
    "Quit",         "ResizedWindow", "MinimizedWindow", "RestoredWindow", "KeyPressed", "KeyReleased",
    "MousePressed", "MouseReleased", "MouseMoved",      "MouseWheel",     "FocusLost",
};

// Indexed by the numeric value of MouseButton, so the order must match the enum's declaration.
constexpr std::array<std::string_view, MOUSE_BUTTON_COUNT> MOUSE_BUTTON_NAMES = {
    "UnknownMouseButton", "LeftButton", "MiddleButton", "RightButton"};

// Indexed by the numeric value of Key; the entry count must equal KEY_COUNT, which the array type
// enforces at compile time.
constexpr std::array<std::string_view, KEY_COUNT> KEY_NAMES = {
    "Unknown",   "Escape",     "F1",          "F2",           "F3",         "F4",        "F5",
    "F6",        "F7",         "F8",          "F9",           "F10",        "F11",       "F12",
    "Backtick",  "Key1",       "Key2",        "Key3",         "Key4",       "Key5",      "Key6",
    "Key7",      "Key8",       "Key9",        "Key0",         "Minus",      "Plus",      "A",
    "B",         "C",          "D",           "E",            "F",          "G",         "H",
    "I",         "J",          "K",           "L",            "M",          "N",         "O",
    "P",         "Q",          "R",           "S",            "T",          "U",         "V",
    "W",         "X",          "Y",           "Z",            "Tab",        "CapsLock",  "ShiftL",
    "ShiftR",    "CtrlL",      "CtrlR",       "SuperL",       "SuperR",     "AltL",      "AltR",
    "Space",     "Enter",      "Backspace",   "LeftBracket",  "RightBracket", "Semicolon", "Apostrophe",
    "Backslash", "Comma",      "Period",      "Slash",        "Up",         "Down",      "Left",
    "Right",     "PageUp",     "PageDown",    "Home",         "End",        "Insert",    "Delete",
    "Reserved84", "Reserved85", "Reserved86",
};

// The payload each event type carries.
enum class Payload { None, Key, Button, Position, Amount };

// Every type not listed, such as Quit, the window events and FocusLost, carries no payload.
Payload payloadOf(EventType type) {
  switch (type) {
    case EventType::KeyPressed:
    case EventType::KeyReleased: return Payload::Key;
    case EventType::MousePressed:
    case EventType::MouseReleased: return Payload::Button;
    case EventType::MouseMoved: return Payload::Position;
    case EventType::MouseWheel: return Payload::Amount;
    default: return Payload::None;
  }
}

// Raises with the requested field, the record name "Event", its discriminator "eventType" and the
// event's actual type.
void checkField(EventType type, Payload wanted, std::string_view field) {
  if (payloadOf(type) != wanted) [[unlikely]]
    RaiseFieldError(field, "Event", "eventType", toString(type));
}

}  // namespace

std::string_view toString(EventType value) {
  auto i = static_cast<size_t>(value);
  // A value outside the table prints as "?" instead of reading past the array.
  return i < EVENT_TYPE_NAMES.size() ? EVENT_TYPE_NAMES[i] : std::string_view("?");
}

std::string_view toString(MouseButton value) {
  auto i = static_cast<size_t>(value);
  return i < MOUSE_BUTTON_NAMES.size() ? MOUSE_BUTTON_NAMES[i] : std::string_view("?");
}

std::string_view toString(Key value) {
  auto i = static_cast<size_t>(value);
  return i < KEY_NAMES.size() ? KEY_NAMES[i] : std::string_view("?");
}

// >>construction

Event::Event(EventType type) : eventType(type) {
  // A payload-carrying type built without its payload names its first field, as a wrong one does.
  switch (payloadOf(type)) {
    case Payload::None: break;
    // Checking against None always fails here, since payloadOf(type) is Key: Event(KeyPressed)
    // raises naming "key".
    case Payload::Key: checkField(type, Payload::None, "key"); break;
    case Payload::Button: checkField(type, Payload::None, "button"); break;
    // A position event names its first field, "x", not "y".
    case Payload::Position: checkField(type, Payload::None, "x"); break;
    case Payload::Amount: checkField(type, Payload::None, "amount"); break;
  }
}

// The fields are set before the check, which raises when the type does not carry a key.
Event::Event(EventType type, Key key) : eventType(type), key_(key) { checkField(type, Payload::Key, "key"); }

Event::Event(EventType type, MouseButton button) : eventType(type), button_(button) {
  checkField(type, Payload::Button, "button");
}

Event::Event(EventType type, int64_t x, int64_t y) : eventType(type), x_(x), y_(y) {
  checkField(type, Payload::Position, "x");
}

Event::Event(EventType type, float amount) : eventType(type), amount_(amount) {
  checkField(type, Payload::Amount, "amount");
}

// >>payload access

Key Event::key() const {
  checkField(eventType, Payload::Key, "key");
  return key_;
}

MouseButton Event::button() const {
  checkField(eventType, Payload::Button, "button");
  return button_;
}

int64_t Event::x() const {
  checkField(eventType, Payload::Position, "x");
  return x_;
}

// Same check as x, but the error names "y".
int64_t Event::y() const {
  checkField(eventType, Payload::Position, "y");
  return y_;
}

float Event::amount() const {
  checkField(eventType, Payload::Amount, "amount");
  return amount_;
}

// Only the payload fields that the type carries are compared, so stale values in the other fields
// never affect equality.
bool operator==(const Event& a, const Event& b) {
  if (a.eventType != b.eventType) return false;
  switch (payloadOf(a.eventType)) {
    case Payload::None: return true;
    case Payload::Key: return a.key_ == b.key_;
    case Payload::Button: return a.button_ == b.button_;
    case Payload::Position: return a.x_ == b.x_ && a.y_ == b.y_;
    // Plain float comparison: two events with a NaN amount are unequal.
    case Payload::Amount: return a.amount_ == b.amount_;
  }
  // Not reached for any Payload value; it ends the function for compilers that do not see that the
  // switch is complete.
  return false;
}

// >>text forms

std::string toString(const Event& event) {
  // Event(KeyPressed, Key::A) gives "(eventType: KeyPressed, key: A)".
  std::string out = Str("(eventType: ", toString(event.eventType));
  switch (payloadOf(event.eventType)) {
    case Payload::None: break;
    // The accessors check the type again, which cannot fail here because the switch already
    // matched the payload.
    case Payload::Key: out += Str(", key: ", toString(event.key())); break;
    case Payload::Button: out += Str(", button: ", toString(event.button())); break;
    case Payload::Position: out += Str(", x: ", event.x(), ", y: ", event.y()); break;
    case Payload::Amount: out += Str(", amount: ", event.amount()); break;
  }
  out += ')';
  return out;
}

// The stream operators write the same text forms as toString.
std::ostream& operator<<(std::ostream& out, const Event& event) { return out << toString(event); }
std::ostream& operator<<(std::ostream& out, EventType value) { return out << toString(value); }
std::ostream& operator<<(std::ostream& out, Key value) { return out << toString(value); }
std::ostream& operator<<(std::ostream& out, MouseButton value) { return out << toString(value); }

}  // namespace vondrel
