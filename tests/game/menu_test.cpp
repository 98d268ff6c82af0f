// Actions, buttons and menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/globals.hpp"
#include "game/menu.hpp"
#include "game_fixture.hpp"
#include "input.hpp"

namespace quorvath {
namespace {

using namespace vondrel;
using test::NextFrame;
using test::Plays;
using test::Press;
using test::Release;

// Reads the first value of the label material's "color" attribute, which the tests compare against
// TEXTCOLOR and HIGHLIGHTCOLOR to tell whether a button is highlighted.
Vec4f labelColor(const Button& button) {
  return getValue<Vec4f>(button.text.mesh->material->attributes.at("color"), 0);
}

class MenuTest : public test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The static flag outlives each fixture instance, so the font is loaded once per test process,
    // not once per test.
    static bool fontLoaded = false;
    if (!fontLoaded) loadFont();
    fontLoaded = true;
  }

  // Start, Settings, Quit: each appends its name to `ran` when activated.
  Menu threeButtons(Key lastHotkey = Key::Unknown) {
    // The buttons stand at heights 0.4, 0.5 and 0.6, and only the third gets `lastHotkey`. Every
    // other button keeps Key::Unknown.
    Menu menu;
    const char* names[] = {"Start", "Settings", "Quit"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = names[i];
      // The lambda captures `this`, so a menu built here must not be activated after its fixture
      // is gone. `name` is captured by value, so each button records its own label.
      menu.buttons.push_back(InitButton(ToRunes(name), [this, name] { ran.push_back(name); },
                                        {0.5f, 0.4f + 0.1f * static_cast<float>(i)}, TEXTCOLOR, HIGHLIGHTCOLOR,
                                        i == 2 ? lastHotkey : Key::Unknown));
    }
    return menu;
  }

  // One frame with the key pressed, processed, then the key released.
  void tap(Menu& menu, Key key) {
    // The key is pressed before `process` so that the menu sees it as newly pressed in this frame.
    // It is released afterwards so that the next tap presses it afresh.
    Press({key});
    process(menu);
    Release({key});
  }

  // Holds the activated button names in order. Each test gets a new fixture, so it starts empty.
  std::vector<std::string> ran;
};

TEST_F(MenuTest, EveryActionAnswersToBothOfItsKeys) {
  const struct {
    InputAction action;
    std::vector<Key> keys;
  } bindings[] = {
      {InputAction::Quit, {Key::Escape}},         {InputAction::Continue, {Key::Space}},
      {InputAction::MenuUp, {Key::Up, Key::W}},   {InputAction::MenuDown, {Key::Down, Key::S}},
      {InputAction::MenuEnter, {Key::Space, Key::Enter}}, {InputAction::MoveLeft, {Key::Left, Key::A}},
      {InputAction::MoveRight, {Key::Right, Key::D}},
  };
  for (const auto& binding : bindings) {
    SCOPED_TRACE(std::string(toString(binding.action)));
    // The count must match exactly, so an extra key bound to an action fails the test as surely as
    // a missing one.
    EXPECT_EQ(actionMap.keys.at(std::string(toString(binding.action))).size(), binding.keys.size());
    for (Key key : binding.keys) {
      Press({key});
      EXPECT_TRUE(ActionPressed(binding.action)) << toString(key);
      EXPECT_TRUE(ActionDown(binding.action)) << toString(key);
      Release({key});
      // After the release the action must no longer be down.
      EXPECT_FALSE(ActionDown(binding.action)) << toString(key);
    }
  }
}

TEST_F(MenuTest, MenuDownAndUpWrapAround) {
  Menu menu = threeButtons();
  std::vector<int> seen;
  // Traced: four taps of Down from a fresh menu select 0, 1, 2 and then wrap to 0. W then moves
  // from 0 back to 2.
  for (int i = 0; i < 4; ++i) {
    tap(menu, Key::Down);
    seen.push_back(menu.selection);
  }
  tap(menu, Key::W);  // from 0 back to the last
  seen.push_back(menu.selection);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 2}));
  // Each of the five moves plays "swing" once.
  EXPECT_EQ(Plays("swing"), 5);
  // Only the last selected button keeps its `selected` flag.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(menu.buttons[i].selected, i == 2);

  Menu fresh = threeButtons();
  // Up from a fresh menu lands on the last button, index 2.
  tap(fresh, Key::Up);
  EXPECT_EQ(fresh.selection, 2);
  select(fresh, 3);  // the count wraps to the first
  EXPECT_EQ(fresh.selection, 0);
}

TEST_F(MenuTest, HighlightGrowsAboutTheCentreAndShrinksBack) {
  Menu menu = threeButtons();
  Button& button = menu.buttons[1];
  const Mat4 text = button.text.mesh->transform, panel = button.panel.mesh->transform;

  // The matrices were copied beforehand, so the growth is measured against the original
  // transforms.
  setSelected(button, true);
  setSelected(button, true);  // already highlighted: not grown twice
  EXPECT_NEAR(Scaling(button.panel.mesh->transform).data[0], Scaling(panel).data[0] * 1.2f, 1e-6f);
  EXPECT_NEAR(Scaling(button.text.mesh->transform).data[1], Scaling(text).data[1] * 1.2f, 1e-9f);
  EXPECT_EQ(Position(button.text.mesh->transform), Position(text));  // about its own centre
  EXPECT_EQ(labelColor(button), HIGHLIGHTCOLOR);

  // Unhighlighting must undo the 1.2 scale in every one of the 16 matrix elements, so the shrink
  // is the exact inverse of the growth.
  setSelected(button, false);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(button.text.mesh->transform.data[i], text.data[i], 1e-6f) << i;
    EXPECT_NEAR(button.panel.mesh->transform.data[i], panel.data[i], 1e-6f) << i;
  }
  EXPECT_EQ(labelColor(button), TEXTCOLOR);
}

TEST_F(MenuTest, EnterActivatesOnlyAHighlightedButton) {
  Menu menu = threeButtons();
  // No button is selected yet, so MenuEnter has nothing to activate and no "hit-01" is played.
  tap(menu, Key::Enter);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Plays("hit-01"), 0);

  select(menu, 1);
  tap(menu, Key::Space);  // Space is MenuEnter too
  EXPECT_EQ(ran, std::vector<std::string>{"Settings"});
  EXPECT_EQ(Plays("hit-01"), 1);
}

TEST_F(MenuTest, OnlyARealHotkeyActivatesItsButton) {
  Menu menu = threeButtons(Key::Escape);
  // The first two buttons have Key::Unknown as their hotkey. Tapping Key::Unknown must still
  // activate none of them, so Unknown acts as "no hotkey".
  tap(menu, Key::Unknown);  // any key the platform has no member for
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Plays("hit-01"), 0);

  tap(menu, Key::Escape);
  EXPECT_EQ(ran, std::vector<std::string>{"Quit"});
  EXPECT_EQ(Plays("hit-01"), 1);
}

TEST_F(MenuTest, AddPutsEachLabelBeforeItsPanelAndVisibilityCoversBoth) {
  Menu menu = threeButtons();
  Scene scene = NewScene("menu");
  Add(*scene, menu);
  // Each of the three buttons adds two meshes: the label at 2i and its panel at 2i + 1.
  ASSERT_EQ(scene->meshes.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(scene->meshes[2 * i], menu.buttons[i].text.mesh);
    EXPECT_EQ(scene->meshes[2 * i + 1], menu.buttons[i].panel.mesh);
  }
  setVisible(menu, false);
  for (const Mesh& mesh : scene->meshes) EXPECT_FALSE(mesh->visible);

  select(menu, 0);
  // `unselect` sets the selection to -1 and clears every button's flag, whichever button was
  // selected.
  unselect(menu);
  EXPECT_EQ(menu.selection, -1);
  for (const Button& button : menu.buttons) EXPECT_FALSE(button.selected);
}

}  // namespace
}  // namespace quorvath
