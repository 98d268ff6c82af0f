// The window procedure's translation of Windows messages, run on synthetic messages.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/window_messages.hpp"

namespace vondrel {
namespace {

// Stands in for MapVirtualKeyW: the two Shift scan codes of a standard keyboard.
uint32_t fakeMapVirtualKey(uint32_t code, uint32_t mapType) {
  // Only the scan-code-to-extended-key map type is answered, and only for scan codes 0x2A and
  // 0x36, which the cases below expect to become ShiftL and ShiftR; every other query returns 0,
  // so other keys must be translated from their virtual-key code alone.
  if (mapType != MAP_SCAN_CODE_TO_VK_EX) return 0;
  if (code == 0x2A) return 0xA0;
  if (code == 0x36) return 0xA1;
  return 0;
}

// Packs a key message's lParam: repeat count 1 in the low word, the scan code in bits 16 to 23 and
// the extended flag in bit 24. For example, keyParams(0x1D, true) is 0x011D0001, which the table
// expects to be right Control.
int64_t keyParams(uint32_t scanCode, bool extended) {
  return 1 | (int64_t{scanCode} << 16) | (extended ? int64_t{1} << 24 : 0);
}

using Action = MessageAnswer::Action;
// ANSWER_0 means the message was handled with result 0, and DEFAULT means it is passed on to
// Windows; both fields are compared, so a default answer must also carry 0.
constexpr MessageAnswer ANSWER_0{Action::Answer, 0};
constexpr MessageAnswer DEFAULT{Action::DefaultProcess, 0};

TEST(WindowMessages, TranslateIntoEventsAndAnswers) {
  struct Case {
    const char* what;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    std::optional<Event> event;
    MessageAnswer answer;
  };
  // The lParam and wParam words decode as follows. A SetCursor lParam's low word is the hit-test
  // code, so 1 gives SetCursor with result 1 and 0xFFFE gives the default. A move's lParam holds x
  // low and y high, as signed 16-bit values: 0xFFFEFFFD is x = -3 and y = -2. A wheel wParam's
  // high word is divided by 120, so 0x0078 (120) is 1.0, 0xFF88 (-120) is -1.0 and 0x003C (60) is
  // 0.5.
  const Case cases[] = {
      {"destroy", wm::Destroy, 0, 0, Event(EventType::Quit), ANSWER_0},
      {"minimised", wm::Size, 1, 0, Event(EventType::MinimizedWindow), ANSWER_0},
      {"restored", wm::Size, 0, 0x00C80140, Event(EventType::RestoredWindow), ANSWER_0},
      {"restored from minimised into maximised", wm::Size, 2, 0, Event(EventType::RestoredWindow), ANSWER_0},
      {"other size types", wm::Size, 3, 0, std::nullopt, ANSWER_0},
      {"focus lost", wm::KillFocus, 0, 0, Event(EventType::FocusLost), ANSWER_0},
      {"cursor over the client area", wm::SetCursor, 0, 0x02000001, std::nullopt, {Action::SetCursor, 1}},
      {"cursor over the caption", wm::SetCursor, 0, 0x02000002, std::nullopt, DEFAULT},
      {"cursor over an error area (HTERROR)", wm::SetCursor, 0, 0x0201FFFE, std::nullopt, DEFAULT},
      {"Escape", wm::KeyDown, 0x1B, keyParams(0x01, false), Event(EventType::KeyPressed, Key::Escape), ANSWER_0},
      {"Return up", wm::KeyUp, 0x0D, keyParams(0x1C, false), Event(EventType::KeyReleased, Key::Enter), ANSWER_0},
      {"arrow with the extended bit", wm::KeyDown, 0x26, keyParams(0x48, true), Event(EventType::KeyPressed, Key::Up),
       ANSWER_0},
      {"left Control", wm::KeyDown, 0x11, keyParams(0x1D, false), Event(EventType::KeyPressed, Key::CtrlL), ANSWER_0},
      {"right Control", wm::KeyDown, 0x11, keyParams(0x1D, true), Event(EventType::KeyPressed, Key::CtrlR), ANSWER_0},
      {"right Control up", wm::KeyUp, 0x11, keyParams(0x1D, true), Event(EventType::KeyReleased, Key::CtrlR),
       ANSWER_0},
      {"left Shift by its scan code", wm::KeyDown, 0x10, keyParams(0x2A, false),
       Event(EventType::KeyPressed, Key::ShiftL), ANSWER_0},
      {"right Shift by its scan code", wm::KeyDown, 0x10, keyParams(0x36, false),
       Event(EventType::KeyPressed, Key::ShiftR), ANSWER_0},
      {"left Alt as a system key", wm::SysKeyDown, 0x12, keyParams(0x38, false),
       Event(EventType::KeyPressed, Key::AltL), ANSWER_0},
      {"right Alt released", wm::SysKeyUp, 0x12, keyParams(0x38, true), Event(EventType::KeyReleased, Key::AltR),
       ANSWER_0},
      {"F10 as a system key", wm::SysKeyDown, 0x79, keyParams(0x44, false), Event(EventType::KeyPressed, Key::F10),
       ANSWER_0},
      {"keypad 7 has no member", wm::KeyDown, 0x67, keyParams(0x47, false),
       Event(EventType::KeyPressed, Key::Unknown), ANSWER_0},
      {"move", wm::MouseMove, 0, (20 << 16) | 10, Event(EventType::MouseMoved, 10, 20), ANSWER_0},
      {"move left of and above the client area", wm::MouseMove, 0, 0xFFFEFFFD, Event(EventType::MouseMoved, -3, -2),
       ANSWER_0},
      {"left down", wm::LButtonDown, 1, 0, Event(EventType::MousePressed, MouseButton::LeftButton), ANSWER_0},
      {"left up", wm::LButtonUp, 0, 0, Event(EventType::MouseReleased, MouseButton::LeftButton), ANSWER_0},
      {"right down", wm::RButtonDown, 2, 0, Event(EventType::MousePressed, MouseButton::RightButton), ANSWER_0},
      {"right up", wm::RButtonUp, 0, 0, Event(EventType::MouseReleased, MouseButton::RightButton), ANSWER_0},
      {"middle down", wm::MButtonDown, 16, 0, Event(EventType::MousePressed, MouseButton::MiddleButton), ANSWER_0},
      {"middle up", wm::MButtonUp, 0, 0, Event(EventType::MouseReleased, MouseButton::MiddleButton), ANSWER_0},
      {"wheel away from the user", wm::MouseWheel, 0x00780000, 0, Event(EventType::MouseWheel, 1.0f), ANSWER_0},
      {"wheel towards the user", wm::MouseWheel, 0xFF880000, 0, Event(EventType::MouseWheel, -1.0f), ANSWER_0},
      {"high-resolution wheel step", wm::MouseWheel, 0x003C0008, 0, Event(EventType::MouseWheel, 0.5f), ANSWER_0},
      {"end of sizing or moving", wm::ExitSizeMove, 0, 0, Event(EventType::ResizedWindow), ANSWER_0},
      {"paint goes to Windows", 0x000F, 0, 0, std::nullopt, DEFAULT},
      {"extra mouse buttons go to Windows", 0x020B, 0x00010000, 0, std::nullopt, DEFAULT},
      {"close goes to Windows (which destroys)", 0x0010, 0, 0, std::nullopt, DEFAULT},
  };
  // Each case starts from an empty vector, so a translation that emits two events or none shows up
  // in the size check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Event> events;
    // The fake is passed where the program would use MapVirtualKeyW, so the result does not depend
    // on the keyboard layout of the machine.
    MessageAnswer answer = TranslateWindowMessage(c.message, c.wParam, c.lParam, fakeMapVirtualKey, events);
    EXPECT_EQ(answer.action, c.answer.action);
    EXPECT_EQ(answer.result, c.answer.result);
    if (c.event) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], *c.event);
    } else {
      // gtest builds this message only when the check fails, which is when events has at least one
      // element, so events[0] is then present.
      EXPECT_TRUE(events.empty()) << toString(events[0]);
    }
  }
}

// Translation appends to the vector rather than replacing it: the Quit already there stays at
// index 0, and the two key presses follow at 1 and 2.
TEST(WindowMessages, AppendToTheEventsAlreadyCollected) {
  std::vector<Event> events = {Event(EventType::Quit)};
  TranslateWindowMessage(wm::KeyDown, 0x41, keyParams(0x1E, false), fakeMapVirtualKey, events);
  // Bit 30 set marks the key as already down, yet the expected event is still KeyPressed: repeats
  // are passed on as presses, not dropped.
  TranslateWindowMessage(wm::KeyDown, 0x41, keyParams(0x1E, false) | (int64_t{1} << 30), fakeMapVirtualKey,
                         events);  // auto-repeat
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], Event(EventType::KeyPressed, Key::A));
  EXPECT_EQ(events[2], Event(EventType::KeyPressed, Key::A));
}

// FullscreenStyle clears the frame bits 0x00CF0000 and keeps the others; WindowedStyle sets all of
// them again, so a round trip returns the windowed style unchanged.
TEST(WindowMessages, FullscreenStyleClearsAndSetsTheFrameBits) {
  constexpr uint32_t WS_VISIBLE = 0x10000000, WS_CLIPSIBLINGS = 0x04000000;
  uint32_t windowed = WS_VISIBLE | WS_CLIPSIBLINGS | 0x00CF0000;
  EXPECT_EQ(FullscreenStyle(windowed), WS_VISIBLE | WS_CLIPSIBLINGS);
  EXPECT_EQ(WindowedStyle(FullscreenStyle(windowed)), windowed);
  // Bits of the frame that were already partly cleared come back whole.
  EXPECT_EQ(WindowedStyle(WS_VISIBLE | 0x00C00000), WS_VISIBLE | 0x00CF0000);
  // Both flag sets are pinned to exact values, so any change to either constant fails here.
  EXPECT_EQ(SWP_ENTER_FULLSCREEN, 0x0220u);
  EXPECT_EQ(SWP_LEAVE_FULLSCREEN, 0x0227u);
}

}  // namespace
}  // namespace vondrel
