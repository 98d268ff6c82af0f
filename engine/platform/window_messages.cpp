// The window procedure's translation of Windows messages into Events.
#include "platform/window_messages.hpp"

namespace vondrel {

namespace {

constexpr MessageAnswer answer(int64_t result) { return {MessageAnswer::Action::Answer, result}; }

int16_t lowWord(uint64_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int16_t highWord(uint64_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

MessageAnswer append(std::vector<Event>& events, const Event& event) {
  events.push_back(event);
  return answer(0);
}

}  // namespace

MessageAnswer TranslateWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam, MapVirtualKeyFn mapVirtualKey,
                                     std::vector<Event>& events) {
  auto keyOf = [&] { return KeyTypeMap[ResolveLeftRight(wParam, lParam, mapVirtualKey)]; };
  auto params = static_cast<uint64_t>(lParam);
  switch (message) {
    case wm::Destroy: return append(events, Event(EventType::Quit));
    case wm::Size:
      if (wParam == SIZE_TYPE_MINIMIZED) return append(events, Event(EventType::MinimizedWindow));
      // A minimised window that was maximised comes back with SIZE_MAXIMIZED: it is restored too,
      // or the engine would think it still minimised and never draw again.
      if (wParam == SIZE_TYPE_RESTORED || wParam == SIZE_TYPE_MAXIMIZED)
        return append(events, Event(EventType::RestoredWindow));
      return answer(0);
    case wm::KillFocus:
      // Keys and buttons held now will come up in another window: the input state must drop them.
      return append(events, Event(EventType::FocusLost));
    case wm::SetCursor:
      if (lowWord(params) == HIT_TEST_CLIENT) return {MessageAnswer::Action::SetCursor, 1};
      return {};
    case wm::KeyDown:
    case wm::SysKeyDown: return append(events, Event(EventType::KeyPressed, keyOf()));
    case wm::KeyUp:
    case wm::SysKeyUp: return append(events, Event(EventType::KeyReleased, keyOf()));
    case wm::MouseMove: return append(events, Event(EventType::MouseMoved, lowWord(params), highWord(params)));
    case wm::LButtonDown: return append(events, Event(EventType::MousePressed, MouseButton::LeftButton));
    case wm::LButtonUp: return append(events, Event(EventType::MouseReleased, MouseButton::LeftButton));
    case wm::RButtonDown: return append(events, Event(EventType::MousePressed, MouseButton::RightButton));
    case wm::RButtonUp: return append(events, Event(EventType::MouseReleased, MouseButton::RightButton));
    case wm::MButtonDown: return append(events, Event(EventType::MousePressed, MouseButton::MiddleButton));
    case wm::MButtonUp: return append(events, Event(EventType::MouseReleased, MouseButton::MiddleButton));
    case wm::MouseWheel:
      return append(events, Event(EventType::MouseWheel, static_cast<float>(highWord(wParam)) / WHEEL_NOTCH));
    case wm::ExitSizeMove: return append(events, Event(EventType::ResizedWindow));
    default: return {};
  }
}

}  // namespace vondrel
