// The per-frame input state and the action map.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "input.hpp"

namespace vondrel {
namespace {

// Never is left out of every mapping, to check an action that has no entry.
enum class Act { MoveLeft, Jump, Fire, Never };
// The returned name is the key that actionMap entries are stored under; the names follow the
// enumeration order.
std::string_view toString(Act a) {
  constexpr std::string_view names[] = {"MoveLeft", "Jump", "Fire", "Never"};
  return names[static_cast<int>(a)];
}
// A second action type: values with the same name share the map's entries.
enum class OtherAct { MoveLeft };
std::string_view toString(OtherAct) { return "MoveLeft"; }

// Helpers that each build one kind of event used in the frames below.
Event press(Key k) { return Event(EventType::KeyPressed, k); }
Event release(Key k) { return Event(EventType::KeyReleased, k); }
Event moved(int64_t x, int64_t y) { return Event(EventType::MouseMoved, x, y); }
Event button(EventType t, MouseButton b) { return Event(t, b); }

struct Case {
  const char* what;
  std::function<void()> mapping;          // action mappings made before the frames
  std::vector<std::vector<Event>> frames;  // one UpdateInputs call each
  bool lastAnswer;                         // what the last UpdateInputs answered
  std::function<void()> check;            // run after the last frame
};

// Every case starts from an empty input state and action map, applies its mapping, then runs each
// frame through UpdateInputs.
TEST(Input, FramesOfEventsGiveTheState) {
  const Case cases[] = {
      {"press and release in one frame", [] { MapAction(Act::MoveLeft, Key::A); }, {{press(Key::A), release(Key::A)}},
       true,
       [] {
         EXPECT_TRUE(input.keysPressed.contains(Key::A));
         EXPECT_TRUE(input.keysReleased.contains(Key::A));
         // A press and a release in one frame show in both edge sets but leave the key up, so the
         // action is pressed without being down.
         EXPECT_FALSE(input.keysDown.contains(Key::A));
         EXPECT_TRUE(KeyWasPressed(Key::A));
         EXPECT_TRUE(ActionPressed(Act::MoveLeft));
         EXPECT_FALSE(ActionDown(Act::MoveLeft));
       }},
      {"a key held over frames without repeat", [] { MapAction(Act::MoveLeft, {Key::Left, Key::A}); },
       {{press(Key::A)}, {}, {}}, true,
       [] {
         EXPECT_TRUE(input.keysDown.contains(Key::A));
         // keysDown survives empty frames, while the pressed edge lasts only for the frame of the
         // event.
         EXPECT_FALSE(input.keysPressed.contains(Key::A));
         EXPECT_FALSE(KeyWasPressed(Key::A));
         EXPECT_TRUE(ActionDown(Act::MoveLeft));
         EXPECT_FALSE(ActionPressed(Act::MoveLeft));
       }},
      {"auto-repeat presses again", nullptr, {{press(Key::A)}, {press(Key::A)}}, true,
       [] { EXPECT_TRUE(KeyWasPressed(Key::A)); }},
      {"quit, then a key: the key still counts", nullptr, {{Event(EventType::Quit), press(Key::Escape)}}, false,
       [] { EXPECT_TRUE(input.keysDown.contains(Key::Escape)); }},
      {"quit is for its frame only", nullptr, {{Event(EventType::Quit)}, {}}, true, nullptr},
      {"minimised until restored",
       nullptr,
       {{Event(EventType::MinimizedWindow)}, {}, {press(Key::A)}},
       true,
       [] { EXPECT_TRUE(WindowIsMinimized()); }},
      {"restored", nullptr, {{Event(EventType::MinimizedWindow)}, {}, {Event(EventType::RestoredWindow)}}, true,
       [] { EXPECT_FALSE(WindowIsMinimized()); }},
      {"resized is for its frame only", nullptr, {{Event(EventType::ResizedWindow)}}, true,
       [] { EXPECT_TRUE(WindowWasResized()); }},
      {"resized, then a frame without", nullptr, {{Event(EventType::ResizedWindow)}, {}}, true,
       [] { EXPECT_FALSE(WindowWasResized()); }},
      {"two moves: the last step", nullptr, {{moved(10, 0), moved(15, 0)}}, true,
       [] {
         EXPECT_EQ(input.mousePosition, NewVec2f(15, 0));
         // The step is the last move only: 15 - 10 = 5, not the 15 travelled from the start.
         EXPECT_EQ(input.mouseMove, NewVec2f(5, 0));
       }},
      {"no move: the position stays, the step is zero", nullptr, {{moved(-4, 9)}, {}}, true,
       [] {
         EXPECT_EQ(input.mousePosition, NewVec2f(-4, 9));
         // A frame without moves keeps the position and zeroes the step.
         EXPECT_EQ(input.mouseMove, NewVec2f(0, 0));
       }},
      {"the last wheel event wins", nullptr,
       {{Event(EventType::MouseWheel, 1.0f), Event(EventType::MouseWheel, -0.5f)}}, true,
       [] { EXPECT_EQ(input.mouseWheel, -0.5f); }},
      {"the wheel is for its frame only", nullptr, {{Event(EventType::MouseWheel, 1.0f)}, {}}, true,
       [] { EXPECT_EQ(input.mouseWheel, 0.0f); }},
      {"buttons", nullptr,
       {{button(EventType::MousePressed, MouseButton::LeftButton), button(EventType::MousePressed, MouseButton::RightButton),
         button(EventType::MouseReleased, MouseButton::RightButton)}},
       true,
       [] {
         // Right was pressed and released in the same frame, so it is in both edge sets but not
         // down.
         EXPECT_EQ(input.mouseDown, MouseButtonSet{MouseButton::LeftButton});
         EXPECT_EQ(input.mousePressed, (MouseButtonSet{MouseButton::LeftButton, MouseButton::RightButton}));
         EXPECT_EQ(input.mouseReleased, MouseButtonSet{MouseButton::RightButton});
       }},
      {"losing the focus lets go of keys and buttons", [] { MapAction(Act::MoveLeft, Key::Left); },
       {{press(Key::Left), button(EventType::MousePressed, MouseButton::LeftButton)}, {Event(EventType::FocusLost)}},
       true,
       [] {
         // FocusLost empties the held keys and buttons, so mapped actions stop being down.
         EXPECT_TRUE(input.keysDown.empty());
         EXPECT_TRUE(input.mouseDown.empty());
         EXPECT_FALSE(ActionDown(Act::MoveLeft));
       }},
      {"the same key mapped twice is in the set once", [] { MapAction(Act::Jump, {Key::Space, Key::Space}); }, {},
       true, [] { EXPECT_EQ(actionMap.keys.at("Jump"), KeySet{Key::Space}); }},
      {"an action never mapped is never triggered", [] { MapAction(Act::Jump, Key::Space); },
       {{press(Key::Space)}}, true,
       [] {
         // An action without any entry answers false to both queries.
         EXPECT_FALSE(ActionPressed(Act::Never));
         EXPECT_FALSE(ActionDown(Act::Never));
       }},
      {"mouse buttons trigger an action without keys", [] { MapAction(Act::Fire, MouseButton::LeftButton); },
       {{button(EventType::MousePressed, MouseButton::LeftButton)}}, true,
       [] {
         // With no key set for the action, its mouse buttons count, and a press makes the action
         // both pressed and down in its frame.
         EXPECT_TRUE(ActionPressed(Act::Fire));
         EXPECT_TRUE(ActionDown(Act::Fire));
       }},
      {"an action with a key set ignores its buttons, even an empty set",
       [] {
         MapAction(Act::Fire, MouseButton::LeftButton);
         // operator[] creates an empty key set for Fire, and its presence alone makes the buttons
         // ignored.
         actionMap.keys["Fire"];
       },
       {{button(EventType::MousePressed, MouseButton::LeftButton)}}, true,
       [] { EXPECT_FALSE(ActionPressed(Act::Fire)); }},
      {"action types share entries by name", [] { MapAction(OtherAct::MoveLeft, Key::H); }, {{press(Key::H)}}, true,
       [] { EXPECT_TRUE(ActionPressed(Act::MoveLeft)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are globals, so each case resets them to keep earlier cases from leaking in.
    input = {};
    actionMap = {};
    if (c.mapping) c.mapping();
    // Stays true for a case with no frames.
    bool answer = true;
    // Only the last frame's answer is kept. The quit cases rely on this: false for the frame with
    // Quit, true for a later frame without it.
    for (const auto& frame : c.frames) answer = UpdateInputs(frame);
    EXPECT_EQ(answer, c.lastAnswer);
    if (c.check) c.check();
  }
  // Cleared again so that later tests start from an empty state.
  input = {};
  actionMap = {};
}

}  // namespace
}  // namespace vondrel
