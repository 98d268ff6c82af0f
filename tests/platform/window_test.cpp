// The real window, driven from outside with xdotool as a user would: natively on a private Xvfb, in
// the Windows build under Wine on the display of scripts/test-windows. A process can open only one
// window (as on Windows), so the suite shares it; the test that closes it comes last.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "core/errors.hpp"
#include "input.hpp"
#include "platform/window.hpp"
#include "support/xvfb.hpp"

namespace vondrel {
namespace {

constexpr const char* TITLE = "Vondrel Window Test";

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

using Events = std::vector<Event>;

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const XGeometry&, const XGeometry&) = default;
};

std::ostream& operator<<(std::ostream& out, const XGeometry& g) {
  return out << g.x << "," << g.y << " " << g.width << "x" << g.height;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb = std::make_unique<test::Xvfb>();
    if (!xvfb->running()) return;
    window = CreateWindow(TITLE);
    eventsOfShowing = PendingEvents(window);
    auto found = test::RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", std::string("^") + TITLE + "$"});
    std::istringstream(found.output) >> windowId;
    auto screen = test::RunTool({"xdotool", "getdisplaygeometry"});
    std::istringstream(screen.output) >> screenWidth >> screenHeight;
  }

  static void TearDownTestSuite() {
    // The window is never destroyed by the program; the server goes, and nothing talks to it after.
    xvfb.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(xvfb->running()) << xvfb->error();
    ASSERT_FALSE(windowId.empty()) << "xdotool did not find the window";
    ASSERT_GT(screenWidth, 0);
    if (closed) GTEST_SKIP() << "the window was closed by an earlier test";
    pumpFor(0.05);  // what earlier tests left behind
  }

  static std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto result = test::RunTool(args);
    EXPECT_EQ(result.exitCode, 0) << "xdotool " << args[1];
    return result.output;
  }

  // Xvfb has no window manager: without focus, key presses go nowhere.
  static void focus() { xdotool({"windowfocus", "--sync", windowId}); }

  static Events pumpUntil(const std::function<bool(const Events&)>& done, double timeout = 10.0) {
    Events all;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (true) {
      for (const Event& e : PendingEvents(window)) all.push_back(e);
      if (done(all) || std::chrono::steady_clock::now() > deadline) return all;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static Events pumpFor(double seconds) {
    return pumpUntil([](const Events&) { return false; }, seconds);
  }

  static bool has(const Events& events, const Event& wanted) {
    return std::find(events.begin(), events.end(), wanted) != events.end();
  }

  static Events only(const Events& events, std::initializer_list<EventType> types) {
    Events out;
    for (const Event& e : events)
      if (std::find(types.begin(), types.end(), e.eventType) != types.end()) out.push_back(e);
    return out;
  }

  // Events that the program's own calls cause must never reach PendingEvents.
  static void expectNoWindowStateEvents(const Events& events) {
    for (const Event& e : events)
      EXPECT_TRUE(e.eventType != EventType::ResizedWindow && e.eventType != EventType::MinimizedWindow &&
                  e.eventType != EventType::RestoredWindow && e.eventType != EventType::Quit)
          << toString(e);
  }

  static XGeometry geometry() {
    std::string text = xdotool({"getwindowgeometry", windowId});
    XGeometry g;
    auto at = text.find("Position: ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "Position: %d,%d", &g.x, &g.y);
    at = text.find("Geometry: ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "Geometry: %dx%d", &g.width, &g.height);
    return g;
  }

  static inline std::unique_ptr<test::Xvfb> xvfb;
  static inline NativeWindow window;
  static inline Events eventsOfShowing;
  static inline std::string windowId;
  static inline int screenWidth = 0, screenHeight = 0;
  static inline bool closed = false;  // when the suite runs in one process
};

TEST_F(WindowTest, OpensShownWithItsTitle) {
  EXPECT_EQ(xdotool({"getwindowname", windowId}), std::string(TITLE) + "\n");
  expectNoWindowStateEvents(eventsOfShowing);

  SetTitle(window, "Vondrel Renamed");
  std::string name;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    pumpFor(0.01);
    name = xdotool({"getwindowname", windowId});
  } while (name != "Vondrel Renamed\n" && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(name, "Vondrel Renamed\n");
  SetTitle(window, TITLE);
  HideSystemCursor(window);

  Vec2I32 size = Size(window);
  EXPECT_GT(size[0], 0);
  EXPECT_GT(size[1], 0);
  EXPECT_LE(size[0], screenWidth);
}

TEST_F(WindowTest, OnlyOneWindowPerProcess) {
  try {
    CreateWindow("Second");
    ADD_FAILURE() << "a second window was made";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "Exception");
    EXPECT_EQ(e.message(), "Unable to register window class");
  }
}

TEST_F(WindowTest, KeysArriveAsTheirKeys) {
  focus();
  // 105 is the right Control key: by name xdotool would press the left one.
  xdotool({"key", "Escape", "Return", "Up", "Down", "Left", "Right", "105", "62", "a", "F1"});
  std::vector<Key> keys = {Key::Escape, Key::Enter, Key::Up,     Key::Down, Key::Left,
                           Key::Right,  Key::CtrlR, Key::ShiftR, Key::A,    Key::F1};
  Events wanted;
  for (Key k : keys) {
    wanted.push_back(Event(EventType::KeyPressed, k));
    wanted.push_back(Event(EventType::KeyReleased, k));
  }
  auto keyEvents = [](const Events& e) { return only(e, {EventType::KeyPressed, EventType::KeyReleased}); };
  Events events = pumpUntil([&](const Events& e) { return keyEvents(e).size() >= wanted.size(); });
  EXPECT_EQ(keyEvents(events), wanted);
}

TEST_F(WindowTest, AHeldKeyRepeatsItsPressWithoutReleases) {
  focus();
  // Held until the server has repeated it (after some 660 ms), however long that takes on a busy machine.
  xdotool({"keydown", "b"});
  Events events = pumpUntil(
      [](const Events& e) { return std::count(e.begin(), e.end(), Event(EventType::KeyPressed, Key::B)) >= 3; });
  xdotool({"keyup", "b"});
  for (const Event& e : pumpUntil([](const Events& e) { return has(e, Event(EventType::KeyReleased, Key::B)); }))
    events.push_back(e);
  Events keyEvents = only(events, {EventType::KeyPressed, EventType::KeyReleased});
  ASSERT_GE(keyEvents.size(), 3u) << "no auto-repeat";
  for (size_t i = 0; i + 1 < keyEvents.size(); ++i) EXPECT_EQ(keyEvents[i], Event(EventType::KeyPressed, Key::B));
  EXPECT_EQ(keyEvents.back(), Event(EventType::KeyReleased, Key::B));
}

TEST_F(WindowTest, MouseMovesClicksAndWheel) {
  focus();
  // Windows keeps only the newest of the moves waiting in the queue: take each before the next.
  auto moveTo = [](int x, int y) {
    xdotool({"mousemove", "--window", windowId, std::to_string(x), std::to_string(y)});
    Events events = pumpUntil([](const Events& e) { return !only(e, {EventType::MouseMoved}).empty(); });
    Events moves = only(events, {EventType::MouseMoved});
    return moves.empty() ? Event(EventType::Quit) : moves.back();
  };
  Event first = moveTo(30, 40);
  Event second = moveTo(35, 47);
  ASSERT_EQ(first.eventType, EventType::MouseMoved);
  ASSERT_EQ(second.eventType, EventType::MouseMoved);
  // Under Wine the X window holds the frame too, so only the step is the same on both platforms.
  EXPECT_EQ(second.x() - first.x(), 5);
  EXPECT_EQ(second.y() - first.y(), 7);
  if (!WINDOWS) {
    EXPECT_EQ(second, Event(EventType::MouseMoved, 35, 47));
  }

  xdotool({"click", "1", "click", "3", "click", "4", "click", "5"});
  Events events = pumpUntil([](const Events& e) { return only(e, {EventType::MouseWheel}).size() >= 2; });
  Events wanted = {Event(EventType::MousePressed, MouseButton::LeftButton),
                   Event(EventType::MouseReleased, MouseButton::LeftButton),
                   Event(EventType::MousePressed, MouseButton::RightButton),
                   Event(EventType::MouseReleased, MouseButton::RightButton), Event(EventType::MouseWheel, 1.0f),
                   Event(EventType::MouseWheel, -1.0f)};
  EXPECT_EQ(only(events, {EventType::MousePressed, EventType::MouseReleased, EventType::MouseWheel}), wanted);
}

TEST_F(WindowTest, FullscreenCoversTheScreenAndComesBack) {
  Vec2I32 windowedSize = Size(window);
  XGeometry windowedGeometry = geometry();

  Fullscreen(window, true);
  Vec2I32 fullSize = Size(window);
  EXPECT_EQ(fullSize[0], screenWidth);
  EXPECT_EQ(fullSize[1], screenHeight);
  expectNoWindowStateEvents(pumpFor(0.3));
  EXPECT_EQ(geometry(), (XGeometry{0, 0, screenWidth, screenHeight}));

  Fullscreen(window, false);
  EXPECT_EQ(Size(window), windowedSize);
  expectNoWindowStateEvents(pumpFor(0.3));
  EXPECT_EQ(geometry(), windowedGeometry);
}

TEST_F(WindowTest, LosingTheFocusLetsGoOfHeldKeys) {
  focus();
  input = {};
  xdotool({"keydown", "Left"});
  Events events = pumpUntil([](const Events& e) { return has(e, Event(EventType::KeyPressed, Key::Left)); });
  UpdateInputs(events);
  EXPECT_TRUE(input.keysDown.contains(Key::Left));

  // Another window takes the focus (the root window: there is no other) while the key is held. With the
  // focus on the root, keys go to the window under the pointer: the pointer leaves ours first, or the
  // held key's repeats (after half a second, which a busy machine takes between these steps) would
  // still reach it after the focus is gone.
  const XGeometry at = geometry();
  ASSERT_TRUE(at.x > 0 || at.y > 0) << "no room on the screen outside the window: " << at;
  xdotool({"mousemove", "--sync", "0", "0"});
  std::string root = test::RunTool({"xdotool", "search", "--maxdepth", "0", "--name", ""}).output;
  ASSERT_FALSE(root.empty());
  xdotool({"windowfocus", root.substr(0, root.find('\n'))});
  events = pumpUntil([](const Events& e) { return has(e, Event(EventType::FocusLost)); });
  xdotool({"keyup", "Left"});
  EXPECT_TRUE(has(events, Event(EventType::FocusLost)));
  UpdateInputs(events);
  EXPECT_FALSE(input.keysDown.contains(Key::Left));
  input = {};
}

TEST_F(WindowTest, AUserResizeEndsWithResizedWindow) {
  if (WINDOWS) GTEST_SKIP() << "Windows reports the end of its own sizing loop only, which X cannot start";
  Vec2I32 before = Size(window);
  xdotool({"windowsize", "--sync", windowId, "640", "400"});
  Events events = pumpUntil([](const Events& e) { return has(e, Event(EventType::ResizedWindow)); });
  EXPECT_EQ(only(events, {EventType::ResizedWindow}).size(), 1u);
  EXPECT_EQ(Size(window), (Vec2I32{640, 400}));
  xdotool({"windowsize", "--sync", windowId, std::to_string(before[0]), std::to_string(before[1])});
  pumpUntil([](const Events& e) { return has(e, Event(EventType::ResizedWindow)); });
}

TEST_F(WindowTest, UnmappingAndMappingAreMinimiseAndRestore) {
  if (WINDOWS) GTEST_SKIP() << "under Wine a window is minimised through Windows, not by unmapping it";
  xdotool({"windowunmap", "--sync", windowId});
  Events events = pumpUntil([](const Events& e) { return has(e, Event(EventType::MinimizedWindow)); });
  EXPECT_TRUE(has(events, Event(EventType::MinimizedWindow)));
  xdotool({"windowmap", "--sync", windowId});
  events = pumpUntil([](const Events& e) { return has(e, Event(EventType::RestoredWindow)); });
  EXPECT_TRUE(has(events, Event(EventType::RestoredWindow)));
}

// Closing ends the window: the last test of the suite.
TEST_F(WindowTest, ZClosingTheWindowGivesQuit) {
  auto request = test::RunTool({"python3", VONDREL_TEST_SUPPORT_DIR "/x_close_request.py", windowId});
  ASSERT_EQ(request.exitCode, 0);
  closed = true;
  Events events = pumpUntil([](const Events& e) { return has(e, Event(EventType::Quit)); });
  // The destruction's own notifications (unmap, destroy) arrive after Quit: they must give nothing.
  // Windows takes the focus from a focused window it destroys, so FocusLost may come first.
  for (const Event& e : pumpFor(0.3)) events.push_back(e);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), Event(EventType::Quit)) << "nothing after Quit";
  for (size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_EQ(events[i].eventType, EventType::FocusLost) << toString(events[i]);
  EXPECT_FALSE(UpdateInputs(events));
  input = {};

  // The window is gone: its size is an error, and other calls do not end the process.
  try {
    Size(window);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Win32 error: GetWindowRect(window.hwnd, addr(rect)) returned 0");
  }
  SetTitle(window, "gone");
  Fullscreen(window, true);
  Fullscreen(window, false);
  EXPECT_TRUE(PendingEvents(window).empty());
}

TEST_F(WindowTest, ZWindowDestroyedByAnotherProgramGivesQuit) {
  if (WINDOWS) GTEST_SKIP() << "Wine does not expect its X windows to be destroyed by others";
  xdotool({"windowclose", windowId});
  closed = true;
  Events events = pumpUntil([](const Events& e) { return has(e, Event(EventType::Quit)); });
  EXPECT_EQ(only(events, {EventType::Quit}).size(), 1u);
  SetTitle(window, "gone");
  Fullscreen(window, true);
  EXPECT_THROW(Size(window), Error);
}

}  // namespace
}  // namespace vondrel
