// Event names, payload checks and the virtual-key table.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.hpp"
#include "events.hpp"
#include "platform/virtualkey_map.hpp"

namespace vondrel {
namespace {

// toString for each enumeration value must match its position in these arrays, walked from 0 up to
// each enumeration's count.
TEST(Events, NamesFollowTheEnumerationOrder) {
  const char* types[] = {"Quit",         "ResizedWindow", "MinimizedWindow", "RestoredWindow",
                         "KeyPressed",   "KeyReleased",   "MousePressed",    "MouseReleased",
                         "MouseMoved",   "MouseWheel",    "FocusLost"};
  for (int i = 0; i < EVENT_TYPE_COUNT; ++i) EXPECT_EQ(toString(static_cast<EventType>(i)), types[i]);
  const char* buttons[] = {"UnknownMouseButton", "LeftButton", "MiddleButton", "RightButton"};
  for (int i = 0; i < MOUSE_BUTTON_COUNT; ++i) EXPECT_EQ(toString(static_cast<MouseButton>(i)), buttons[i]);

  struct {
    int value;
    const char* name;
  } keys[] = {{0, "Unknown"},  {1, "Escape"},  {2, "F1"},     {13, "F12"},    {14, "Backtick"},
              {15, "Key1"},    {24, "Key0"},   {25, "Minus"}, {26, "Plus"},   {27, "A"},
              {52, "Z"},       {53, "Tab"},    {55, "ShiftL"}, {56, "ShiftR"}, {57, "CtrlL"},
              {58, "CtrlR"},   {62, "AltR"},   {63, "Space"}, {64, "Enter"},  {70, "Backslash"},
              {73, "Slash"},   {74, "Up"},     {77, "Right"}, {78, "PageUp"}, {83, "Delete"}};
  for (auto k : keys) EXPECT_EQ(toString(static_cast<Key>(k.value)), k.name) << k.value;
}

// Reading a field that the event's type does not carry raises FieldDefect, naming the field and
// the type.
TEST(Events, PayloadFieldsAreCheckedAgainstTheType) {
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  };
  // The payload constructors take a Key, a float wheel amount, or two integers for x and y.
  Event key(EventType::KeyPressed, Key::A);
  Event wheel(EventType::MouseWheel, 0.5f);
  Event moved(EventType::MouseMoved, -3, 7);
  // Quit carries no payload.
  Event quit(EventType::Quit);
  // Building an event with a payload for the wrong type, or without the payload its type needs,
  // fails the same way as a bad read.
  Case cases[] = {
      {"button of a key event", [&] { (void)key.button(); },
       "field 'button' is not accessible for type 'Event' using 'eventType = KeyPressed'"},
      {"key of a wheel event", [&] { (void)wheel.key(); },
       "field 'key' is not accessible for type 'Event' using 'eventType = MouseWheel'"},
      {"amount of a move", [&] { (void)moved.amount(); },
       "field 'amount' is not accessible for type 'Event' using 'eventType = MouseMoved'"},
      {"y of a quit", [&] { (void)quit.y(); }, "field 'y' is not accessible for type 'Event' using 'eventType = Quit'"},
      {"building a key event with a button",
       [] { Event(EventType::KeyReleased, MouseButton::LeftButton); },
       "field 'button' is not accessible for type 'Event' using 'eventType = KeyReleased'"},
      {"building a press without its key", [] { Event e(EventType::KeyPressed); },
       "field 'key' is not accessible for type 'Event' using 'eventType = KeyPressed'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read();
      // Reached only when read did not throw.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "FieldDefect");
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // The matching fields give back the payloads passed to the constructors.
  EXPECT_EQ(key.key(), Key::A);
  EXPECT_EQ(wheel.amount(), 0.5f);
  EXPECT_EQ(moved.x(), -3);
  EXPECT_EQ(moved.y(), 7);
}

TEST(Events, TextFormNamesTypeAndPayload) {
  EXPECT_EQ(toString(Event(EventType::KeyPressed, Key::CtrlR)), "(eventType: KeyPressed, key: CtrlR)");
  EXPECT_EQ(toString(Event(EventType::MouseMoved, 3, -2)), "(eventType: MouseMoved, x: 3, y: -2)");
  // The float amount prints with one decimal, as -1.0 rather than -1.
  EXPECT_EQ(toString(Event(EventType::MouseWheel, -1.0f)), "(eventType: MouseWheel, amount: -1.0)");
  // A payload-free event prints only its type.
  EXPECT_EQ(toString(Event(EventType::Quit)), "(eventType: Quit)");
}

TEST(KeyTypeMapTable, HoldsTheVirtualKeyCodes) {
  // The size counts mapped codes, not the code range, since codes up to 0xDE are looked up.
  EXPECT_EQ(KeyTypeMap.size(), 85u);
  struct {
    uint32_t code;
    Key key;
  } cases[] = {
      {0x08, Key::Backspace}, {0x09, Key::Tab},       {0x0D, Key::Enter},       {0x10, Key::ShiftL},
      {0x11, Key::CtrlL},     {0x14, Key::CapsLock},  {0x1B, Key::Escape},      {0x20, Key::Space},
      {0x21, Key::PageUp},    {0x22, Key::PageDown},  {0x23, Key::End},         {0x24, Key::Home},
      {0x25, Key::Left},      {0x26, Key::Up},        {0x27, Key::Right},       {0x28, Key::Down},
      {0x2D, Key::Insert},    {0x2E, Key::Delete},    {0x30, Key::Key0},        {0x31, Key::Key1},
      {0x39, Key::Key9},      {0x41, Key::A},         {0x5A, Key::Z},           {0x5B, Key::SuperL},
      {0x5C, Key::SuperR},    {0x70, Key::F1},        {0x7B, Key::F12},         {0xA0, Key::ShiftL},
      {0xA1, Key::ShiftR},    {0xA2, Key::CtrlL},     {0xA3, Key::CtrlR},       {0xA4, Key::AltL},
      {0xA5, Key::AltR},      {0xBA, Key::Semicolon}, {0xBB, Key::Plus},        {0xBC, Key::Comma},
      {0xBD, Key::Minus},     {0xBE, Key::Period},    {0xBF, Key::Slash},       {0xC0, Key::Backtick},
      {0xDB, Key::LeftBracket}, {0xDC, Key::Backslash}, {0xDD, Key::RightBracket}, {0xDE, Key::Apostrophe},
      // Without an entry: Alt's generic code, keypad keys, F13, codes beyond the byte.
      {0x12, Key::Unknown},   {0x60, Key::Unknown},   {0x6B, Key::Unknown},     {0x7C, Key::Unknown},
      {0xFF, Key::Unknown},   {0x1041, Key::Unknown},
  };
  // Generic and sided codes share keys: 0x10 and 0xA0 both give ShiftL, and 0x11 and 0xA2 both
  // give CtrlL. The generic Alt code 0x12 has no entry, and anything unmapped, including 0x1041,
  // reads as Unknown.
  for (auto c : cases) EXPECT_EQ(KeyTypeMap[c.code], c.key) << std::hex << c.code;
}

}  // namespace
}  // namespace vondrel
