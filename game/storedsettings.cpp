// The game's menus, settings and stored values (see storedsettings.hpp). Order: the guarded store
// access, the start-up reading, the menus, the button actions.
#include "game/storedsettings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio.hpp"           // Required for: SetLevel, mixer
#include "core/errors.hpp"     // Required for: Error
#include "core/paths.hpp"      // Required for: PathToUtf8
#include "core/strformat.hpp"  // Required for: FormatFixed
#include "engine.hpp"          // Required for: Fullscreen
#include "game/globals.hpp"    // Required for: difficulty, missed, bounced, hasReachedCredits
#include "game/screens.hpp"    // Required for: changeTo, the screens, engine

namespace quorvath {

using namespace vondrel;

int volume = MAX_VOLUME;
bool pause = false;
bool isFlawlessRun = false;
Menu mainMenu;
Menu settingsMenu;
Menu pauseMenu;
Text volumeText;
Text difficultyText;

namespace {

constexpr size_t FULLSCREEN_BUTTON = 4;  // in the settings menu

// >>guarded store access

enum class Access : uint8_t { Read, Write };

// Whether a failed read of this store was reported already: the defaults it gives hold for the run.
// Every failed write is reported: each is a change lost.
std::array<bool, 2> readReported{};

std::string storeName(StorageType store) { return store == StorageType::SystemStorage ? "system" : "user"; }

void reportStoreFailure(StorageType store, Access access, const Error& error) {
  if (access == Access::Read) {
    bool& done = readReported[static_cast<size_t>(store)];
    if (done) return;
    done = true;
  }
  std::string where;
  try {
    where = " " + PathToUtf8(path(store));
  } catch (const Error&) {
    // The folder itself cannot be made: the message below says why.
  }
  const std::string consequence = access == Access::Read ? "cannot be read; the defaults are used"
                                                         : "cannot be written; changes last for this run only";
  std::fprintf(stderr, "Quorvath: the %s store%s %s (%s)\n", storeName(store).c_str(), where.c_str(),
               consequence.c_str(), error.message().c_str());
  std::fflush(stderr);
}

}  // namespace

template <class T>
T loadStored(std::string_view key, T defaultValue, StorageType store) {
  try {
    return Load<T>(key, defaultValue, SHELF, store);
  } catch (const Error& e) {
    reportStoreFailure(store, Access::Read, e);
    return defaultValue;
  }
}

template <class T>
void storeValue(std::string_view key, T value, StorageType store) {
  try {
    Store<T>(key, value, SHELF, store);
  } catch (const Error& e) {
    reportStoreFailure(store, Access::Write, e);
  }
}

template int64_t loadStored<int64_t>(std::string_view, int64_t, StorageType);
template double loadStored<double>(std::string_view, double, StorageType);
template bool loadStored<bool>(std::string_view, bool, StorageType);
template void storeValue<int64_t>(std::string_view, int64_t, StorageType);
template void storeValue<double>(std::string_view, double, StorageType);
template void storeValue<bool>(std::string_view, bool, StorageType);

// >>start-up

void readStoredSettings() {
  // The menu's range holds for an edited game speed too; a non-number is no speed at all.
  const double speed = loadStored("difficulty", 1.0, StorageType::UserStorage);
  difficulty = std::isnan(speed) ? 1.0 : std::clamp(speed, MIN_DIFFICULTY, MAX_DIFFICULTY);
  missed = loadStored<int64_t>("missed", 0, StorageType::UserStorage);
  bounced = loadStored<int64_t>("bounced", 0, StorageType::UserStorage);
  // The master level must lie within 0..1: an edited volume is brought into range, not refused.
  volume = static_cast<int>(
      std::clamp<int64_t>(loadStored<int64_t>("soundVolume", MAX_VOLUME, StorageType::SystemStorage), 0, MAX_VOLUME));
  // A run in progress keeps its flag when the program only starts and quits.
  isFlawlessRun = loadStored("isFlawlessRun", false, StorageType::UserStorage);
  hasReachedCredits = loadStored("hasReachedCredits", false, StorageType::UserStorage);
}

// >>menus

namespace {

Button button(std::u32string_view label, std::function<void()> action, float y, Key hotkey = Key::Unknown) {
  return InitButton(label, std::move(action), {0, y}, TEXTCOLOR, HIGHLIGHTCOLOR, hotkey);
}

}  // namespace

Menu createMainMenu() {
  Menu menu;
  menu.buttons.push_back(button(U"Start", startFirstLevel, 0));
  menu.buttons.push_back(button(
      U"Settings", [] { changeTo(newScreen(createSettingsScene(), ScreenType::Settings), 5.0f); }, 0.25f));
  menu.buttons.push_back(button(
      U"Quit", [] { changeTo(newScreen(screen->scene, ScreenType::Exit), 3.0f); }, 0.5f));
  return menu;
}

Menu createSettingsMenu() {
  Menu menu;
  menu.buttons.push_back(button(U"+", volumeUp, -0.075f));
  menu.buttons.push_back(button(U"-", volumeDown, -0.005f));
  menu.buttons.push_back(button(U"+", gameSpeedUp, 0.185f));
  menu.buttons.push_back(button(U"-", gameSpeedDown, 0.255f));
  // Made with the longer label, so that its text has room for both.
  menu.buttons.push_back(button(U"Off", toggleFullscreen, 0.49f));
  menu.buttons.push_back(button(
      U"Back", [] { changeTo(mainMenuScreen(), 3.0f); }, 0.74f, Key::Escape));
  Text& label = menu.buttons[FULLSCREEN_BUTTON].text;
  if (Fullscreen(engine)) {
    SetText(label, U"On");
    Refresh(label);
  }
  return menu;
}

Menu createPauseMenu() {
  Menu menu;
  // "Continue" resumes as Escape does, music and board sound included.
  menu.buttons.push_back(button(U"Continue", resumeLevel, 0));
  menu.buttons.push_back(button(U"Main menu", stopLevel, 0.25f));
  return menu;
}

Button& fullscreenButton() { return settingsMenu.buttons.at(FULLSCREEN_BUTTON); }

// >>button actions

void applyVolume() {
  SetText(volumeText, std::to_string(volume));
  SetLevel(*mixer, static_cast<float>(volume * 0.1 * 0.1));
  storeValue<int64_t>("soundVolume", volume, StorageType::SystemStorage);
}

void volumeUp() {
  volume = std::min(volume + 10, MAX_VOLUME);
  applyVolume();
}

void volumeDown() {
  volume = std::max(volume - 10, 0);
  applyVolume();
}

void applyDifficulty() {
  SetText(difficultyText, FormatFixed(difficulty, 1));
  storeValue("difficulty", difficulty, StorageType::UserStorage);
}

void gameSpeedUp() {
  difficulty = std::min(difficulty + 0.1, MAX_DIFFICULTY);
  applyDifficulty();
}

void gameSpeedDown() {
  difficulty = std::max(difficulty - 0.1, MIN_DIFFICULTY);
  applyDifficulty();
}

void setFullscreen(bool on) {
  Fullscreen(engine, on);
  const bool now = Fullscreen(engine);
  storeValue("fullscreen", now, StorageType::SystemStorage);
  SetText(fullscreenButton().text, now ? U"On" : U"Off");
}

void toggleFullscreen() { setFullscreen(!Fullscreen(engine)); }

void pauseLevel() {
  pause = true;
  disableBallShadow(*LEVELS[static_cast<size_t>(screen->level())]);
  setVisible(pauseMenu, true);
  unselect(pauseMenu);
  SetLevel(*mixer, "board", 0.0f);
  SetLevel(*mixer, "background", 0.1f);
}

void resumeLevel() {
  pause = false;
  setVisible(pauseMenu, false);
  SetLevel(*mixer, "board", 1.0f);
  SetLevel(*mixer, "background", 0.3f);
}

void storeCounters() {
  storeValue("missed", missed, StorageType::UserStorage);
  storeValue("bounced", bounced, StorageType::UserStorage);
}

void clearCounters() {
  missed = 0;
  bounced = 0;
  storeCounters();
}

void beginRun(bool continued) {
  if (continued) {
    isFlawlessRun = loadStored("isFlawlessRun", false, StorageType::UserStorage);
    return;
  }
  isFlawlessRun = true;
  clearCounters();
}

void stopLevel() {
  pause = false;
  setVisible(pauseMenu, false);
  storeCounters();
  changeTo(mainMenuScreen(), 3.0f);
}

}  // namespace quorvath
