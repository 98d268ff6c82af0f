// The per-frame input state and the generic action map. Once per frame UpdateInputs applies the
// window's events to `input`; the program then asks it which keys and buttons are held, which went
// down or up this frame, where the cursor is, and whether the window was resized or is minimised.
// Actions are any enumeration with a `toString` found by argument-dependent lookup; the map keys
// them by that name, so two action types whose values share names share entries.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/vector.hpp"
#include "events.hpp"

namespace vondrel {

// A set of values of a small enumeration, one bit each.
template <class Enum, size_t Count>
class EnumSet {
 public:
  EnumSet() = default;
  EnumSet(std::initializer_list<Enum> values) {
    for (Enum v : values) incl(v);
  }
  bool contains(Enum v) const { return bits_.test(index(v)); }
  void incl(Enum v) { bits_.set(index(v)); }
  void excl(Enum v) { bits_.reset(index(v)); }
  void clear() { bits_.reset(); }
  size_t size() const { return bits_.count(); }
  bool empty() const { return bits_.none(); }
  friend bool operator==(const EnumSet&, const EnumSet&) = default;

 private:
  static size_t index(Enum v) { return static_cast<size_t>(v); }
  std::bitset<Count> bits_;
};

using KeySet = EnumSet<Key, KEY_COUNT>;
using MouseButtonSet = EnumSet<MouseButton, MOUSE_BUTTON_COUNT>;

struct InputState {
  KeySet keysDown;                // keys held now
  KeySet keysPressed;             // went down this frame (auto-repeat included)
  KeySet keysReleased;            // went up this frame
  MouseButtonSet mouseDown;       // buttons held now
  MouseButtonSet mousePressed;    // went down this frame
  MouseButtonSet mouseReleased;   // went up this frame
  Vec2f mousePosition;            // last cursor position (client pixels)
  Vec2f mouseMove;                // last step between two positions received this frame
  float mouseWheel = 0;           // amount of the last wheel event this frame (notches)
  bool windowWasResized = false;  // a ResizedWindow event came this frame
  bool windowIsMinimized = false;
};

// The process's input state: zero at start, changed only by UpdateInputs.
extern InputState input;

// Applies one frame's events in order; false when a Quit was among them (the rest still apply).
bool UpdateInputs(const std::vector<Event>& events);

bool KeyWasPressed(Key key);
bool WindowWasResized();
bool WindowIsMinimized();

// >>actions

// Action name -> keys and -> mouse buttons. Only grows.
struct ActionMap {
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class Value>
  using Table = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

  Table<KeySet> keys;
  Table<MouseButtonSet> mouseButtons;
};

extern ActionMap actionMap;

template <class Action>
concept InputActionType = requires(Action a) {
  { toString(a) } -> std::convertible_to<std::string_view>;
};

// The lookups behind ActionPressed and ActionDown: keys first; mouse buttons only for an action
// without a key entry (even an empty one).
bool ActionTriggered(std::string_view action, const KeySet& keys, const MouseButtonSet& buttons);

void MapActionName(std::string_view action, Key key);
void MapActionName(std::string_view action, MouseButton button);

template <InputActionType Action>
void MapAction(Action action, Key key) {
  MapActionName(toString(action), key);
}

template <InputActionType Action>
void MapAction(Action action, std::initializer_list<Key> keys) {
  for (Key key : keys) MapAction(action, key);
}

template <InputActionType Action>
void MapAction(Action action, const std::vector<Key>& keys) {
  for (Key key : keys) MapAction(action, key);
}

// Nothing in the game maps mouse buttons; offered for actions that have no keys.
template <InputActionType Action>
void MapAction(Action action, MouseButton button) {
  MapActionName(toString(action), button);
}

// Whether one of the action's keys (or buttons) went down this frame.
template <InputActionType Action>
bool ActionPressed(Action action) {
  return ActionTriggered(toString(action), input.keysPressed, input.mousePressed);
}

// Whether one of the action's keys (or buttons) is held now.
template <InputActionType Action>
bool ActionDown(Action action) {
  return ActionTriggered(toString(action), input.keysDown, input.mouseDown);
}

}  // namespace vondrel
