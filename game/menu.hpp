// Buttons and menus: vertical lists of text buttons, one of which may be highlighted, stepped through
// with MenuUp/MenuDown, activated with MenuEnter or a button's own hotkey. `process` handles one frame
// of input for the menu shown now. Each button sits on an invisible panel; highlighting grows the
// button by 1.2 about its centre and recolours its label. Sounds go to the mixer's "effects" track
// ("swing" on a move, "hit-01" on an activation), so both sounds and the track must exist.
// Main thread only.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/vector.hpp"
#include "events.hpp"
#include "panel.hpp"
#include "scene.hpp"
#include "text.hpp"

namespace quorvath {

inline constexpr vondrel::Vec4f TEXTCOLOR = {0.9f, 0.8f, 0.8f, 1.0f};
inline constexpr vondrel::Vec4f HIGHLIGHTCOLOR = {0.9f, 0.2f, 0.2f, 1.0f};
inline constexpr double FONT_SCALE = 0.0007;

// A value record; copies share the meshes of the text and the panel.
struct Button {
  vondrel::Text text;                  // the label
  vondrel::Panel panel;                // an invisible rectangle behind the label
  vondrel::Vec4f color;                // label colour when not highlighted
  vondrel::Vec4f selectedColor;        // label colour when highlighted
  bool selected = false;
  std::function<void()> action;
  vondrel::Key hotkey = vondrel::Key::Unknown;  // Unknown: the button has no hotkey
};

struct Menu {
  std::vector<Button> buttons;  // display order; at least one
  int selection = -1;           // the highlighted button, -1 for none
};

// A button at position (playfield units) with the game font, not highlighted.
Button InitButton(std::u32string_view text, std::function<void()> action, const vondrel::Vec2f& position,
                  const vondrel::Vec4f& color, const vondrel::Vec4f& selectedColor, vondrel::Key hotkey);

// Adds each button's text mesh, then its panel mesh, in button order.
void Add(vondrel::SceneObject& scene, const Menu& menu);
// The setter `visible` of every button's text and panel.
void setVisible(Menu& menu, bool shown);

void setSelected(Button& button, bool on);
// Plays "swing" and highlights button `index`: -1 (any negative) means the last, others wrap around.
void select(Menu& menu, int index);
void unselect(Menu& menu);
// Plays "hit-01" and runs the highlighted button's action; nothing without a highlight.
void action(Menu& menu);
void Refresh(Button& button);

// One frame of menu input: MenuDown, MenuUp, MenuEnter, then the hotkeys, then the refresh.
void process(Menu& menu);

}  // namespace quorvath
