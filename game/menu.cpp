// Buttons and menus.
#include "game/menu.hpp"

#include <utility>

#include "audio.hpp"
#include "core/matrix.hpp"
#include "game/globals.hpp"
#include "input.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

// The activation sound shared by action (MenuEnter) and by the hotkeys in process, so both ways of
// activating a button sound alike.
void playActivation() { Play(*mixer, "hit-01", "effects", false, false, 1.0f); }

}  // namespace

Button InitButton(std::u32string_view text, std::function<void()> action, const Vec2f& position, const Vec4f& color,
                  const Vec4f& selectedColor, Key hotkey) {
  // The label and its panel are both centred on position, so the panel's 0.2 by 0.1 rectangle sits
  // evenly behind the text.
  const float x = position.data[0], y = position.data[1];
  const auto scale = static_cast<float>(FONT_SCALE);
  Button button;
  button.text = InitText(font, text, static_cast<int>(text.size()), color, VerticalAlignment::Center,
                         HorizontalAlignment::Center, 0, Translate(x, y, 0) * Scale(scale, scale, 1));
  // Alpha 0 keeps the panel invisible; it gives the button a rectangle that grows along with the
  // label when highlighted.
  button.panel = InitPanel(Translate(x, y, 0) * Scale(0.2f, 0.1f, 1), {1, 1, 1, 0}, EMPTY_TEXTURE,
                           HorizontalAlignment::Center, VerticalAlignment::Center);
  button.color = color;
  button.selectedColor = selectedColor;
  button.selected = false;
  button.action = std::move(action);
  button.hotkey = hotkey;
  return button;
}

void Add(SceneObject& scene, const Menu& menu) {
  for (const Button& button : menu.buttons) {
    Add(scene, button.text.mesh);
    Add(scene, button.panel.mesh);
  }
}

void setVisible(Menu& menu, bool shown) {
  for (Button& button : menu.buttons) {
    button.text.mesh->visible = shown;
    button.panel.mesh->visible = shown;
  }
}

void setSelected(Button& button, bool on) {
  // Without this early return a second setSelected(button, true) would grow the button again, to
  // 1.2 × 1.2 = 1.44.
  if (button.selected == on) return;
  // 0.8333333 is 1/1.2, so unhighlighting undoes the growth: 1.2 × 0.8333333 ≈ 1.0.
  const float s = on ? 1.2f : 0.8333333f;
  // Scaling on the right acts in the mesh's own coordinates, so the button grows about its centre
  // instead of moving.
  button.panel.mesh->transform = button.panel.mesh->transform * Scale(s, s, 1);
  button.text.mesh->transform = button.text.mesh->transform * Scale(s, s, 1);
  SetColor(button.text, on ? button.selectedColor : button.color);
  button.selected = on;
}

void select(Menu& menu, int index) {
  Play(*mixer, "swing", "effects", false, false, 0.5f);
  const int count = static_cast<int>(menu.buttons.size());
  // With 3 buttons: MenuDown with no highlight (-1) selects 0, MenuUp with none asks for -2 and
  // gets the last, 2, and MenuDown from 2 gives 3 % 3 = 0.
  menu.selection = index < 0 ? count - 1 : index % count;
  for (int i = 0; i < count; ++i) setSelected(menu.buttons[static_cast<size_t>(i)], i == menu.selection);
}

void unselect(Menu& menu) {
  menu.selection = -1;
  for (Button& button : menu.buttons) setSelected(button, false);
}

void action(Menu& menu) {
  // This also covers the -1 of no highlight, so MenuEnter without a highlight plays nothing.
  if (menu.selection < 0 || menu.selection >= static_cast<int>(menu.buttons.size())) return;
  playActivation();
  const Button& button = menu.buttons[static_cast<size_t>(menu.selection)];
  if (button.action) button.action();
}

void Refresh(Button& button) { Refresh(button.text); }

void process(Menu& menu) {
  // Up and down pressed in one frame both run: the highlight ends where it started, but "swing"
  // plays twice.
  if (ActionPressed(InputAction::MenuDown)) select(menu, menu.selection + 1);
  if (ActionPressed(InputAction::MenuUp)) select(menu, menu.selection - 1);
  if (ActionPressed(InputAction::MenuEnter)) action(menu);
  // Unknown stands for every key without a member of its own: as a hotkey it means "none", or any
  // such key would fire every button that has no hotkey.
  for (size_t i = 0; i < menu.buttons.size(); ++i) {
    const Button& button = menu.buttons[i];
    if (button.hotkey == Key::Unknown || !KeyWasPressed(button.hotkey)) continue;
    // A hotkey runs its button's action without moving the highlight, and every button with the
    // pressed key fires.
    playActivation();
    if (button.action) button.action();
  }
  // The panels are refreshed here too, unlike Refresh(Button), which covers the label alone.
  for (Button& button : menu.buttons) {
    Refresh(button.text);
    Refresh(button.panel);
  }
}

}  // namespace quorvath
