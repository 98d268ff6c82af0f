// The input state's per-frame update and the action map's lookups.
#include "input.hpp"

namespace vondrel {

InputState input;
ActionMap actionMap;

// Clears only the per-frame sets, the wheel and the resize flag. keysDown, mouseDown,
// mousePosition and windowIsMinimized carry over from frame to frame, so a key that went down in
// an earlier frame stays held until its KeyReleased or a FocusLost arrives.
bool UpdateInputs(const std::vector<Event>& events) {
  input.keysPressed.clear();
  input.keysReleased.clear();
  input.mousePressed.clear();
  input.mouseReleased.clear();
  input.mouseMove = {0, 0};
  input.mouseWheel = 0;
  input.windowWasResized = false;

  bool quit = false;
  for (const Event& event : events) {
    switch (event.eventType) {
      case EventType::Quit: quit = true; break;
      case EventType::ResizedWindow: input.windowWasResized = true; break;
      case EventType::MinimizedWindow: input.windowIsMinimized = true; break;
      case EventType::RestoredWindow: input.windowIsMinimized = false; break;
      case EventType::KeyPressed:
        input.keysPressed.incl(event.key());
        input.keysDown.incl(event.key());
        break;
      case EventType::KeyReleased:
        input.keysReleased.incl(event.key());
        input.keysDown.excl(event.key());
        break;
      case EventType::MousePressed:
        input.mousePressed.incl(event.button());
        input.mouseDown.incl(event.button());
        break;
      case EventType::MouseReleased:
        input.mouseReleased.incl(event.button());
        input.mouseDown.excl(event.button());
        break;
      case EventType::MouseMoved: {
        Vec2f position = {static_cast<float>(event.x()), static_cast<float>(event.y())};
        // Each MouseMoved overwrites mouseMove instead of adding to it. Example: the cursor is at
        // (10, 10), then events for (12, 9) and (13, 8) arrive in one frame; mouseMove ends as (1,
        // -1), not (3, -2), and mousePosition ends as (13, 8).
        input.mouseMove = {position.x() - input.mousePosition.x(), position.y() - input.mousePosition.y()};
        input.mousePosition = position;
        break;
      }
      // The last wheel event of the frame wins. Events of 1 and then -1 leave -1, not 0.
      case EventType::MouseWheel: input.mouseWheel = event.amount(); break;
      case EventType::FocusLost:
        // Their releases go to another window; nothing is held for this one any more.
        input.keysDown.clear();
        input.mouseDown.clear();
        break;
    }
  }
  // A Quit does not stop the loop, so the events after it in the same frame are still applied.
  return !quit;
}

bool KeyWasPressed(Key key) { return input.keysPressed.contains(key); }

bool WindowWasResized() { return input.windowWasResized; }

bool WindowIsMinimized() { return input.windowIsMinimized; }

// >>actions

void MapActionName(std::string_view action, Key key) {
  // The transparent hash lets find take the string_view directly, so a std::string is built only
  // when the action gets its first entry. Mapping the same key twice only sets the same bit again.
  auto it = actionMap.keys.find(action);
  if (it == actionMap.keys.end()) it = actionMap.keys.emplace(std::string(action), KeySet{}).first;
  it->second.incl(key);
}

void MapActionName(std::string_view action, MouseButton button) {
  auto it = actionMap.mouseButtons.find(action);
  if (it == actionMap.mouseButtons.end())
    it = actionMap.mouseButtons.emplace(std::string(action), MouseButtonSet{}).first;
  it->second.incl(button);
}

// Scans every index below KEY_COUNT (87) and below MOUSE_BUTTON_COUNT (4). An action absent from
// both tables is never triggered.
bool ActionTriggered(std::string_view action, const KeySet& keys, const MouseButtonSet& buttons) {
  if (auto it = actionMap.keys.find(action); it != actionMap.keys.end()) {
    for (int k = 0; k < KEY_COUNT; ++k)
      if (it->second.contains(static_cast<Key>(k)) && keys.contains(static_cast<Key>(k))) return true;
    return false;
  }
  if (auto it = actionMap.mouseButtons.find(action); it != actionMap.mouseButtons.end()) {
    for (int b = 0; b < MOUSE_BUTTON_COUNT; ++b)
      if (it->second.contains(static_cast<MouseButton>(b)) && buttons.contains(static_cast<MouseButton>(b)))
        return true;
  }
  return false;
}

}  // namespace vondrel
