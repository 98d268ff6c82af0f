// The game's three menus (main, settings, pause), the settings behind them (sound volume, game speed,
// full screen) and every value the game keeps between runs in the table "shelf" of the two stores:
//
//   key                 store   type    default  meaning
//   "difficulty"        user    double  1.0      game speed 0.1 .. 2.0
//   "missed"/"bounced"  user    int     0        the run's counters
//   "soundVolume"       system  int     100      0 .. 100
//   "fullscreen"        system  bool    true
//   "level"             user    int     0        next level of the run; 0 starts a new run
//   "isFlawlessRun"     user    bool    false    no life lost in the run so far
//   "hasReachedCredits" user    bool    false    the player has seen the credits
//
// A store that cannot be opened, read or written (a damaged file, a read-only folder) does not end the
// game: reads give their defaults and writes are dropped, and the file is left as it was. The failure
// is reported on standard error: once per store for reads, at every write for writes. Values out of range (an edited store) are brought into
// range where they are read. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/menu.hpp"
#include "storage.hpp"
#include "text.hpp"

namespace quorvath {

inline constexpr std::string_view SHELF = "shelf";

// >>stored values

// The stored value of key, or defaultValue when it is missing or the store cannot be read.
template <class T>
T loadStored(std::string_view key, T defaultValue, vondrel::StorageType store);
// Stores value under key; a store that cannot be written keeps its old content.
template <class T>
void storeValue(std::string_view key, T value, vondrel::StorageType store);

// >>settings and run state

extern int volume;          // sound volume 0 .. 100
extern bool pause;          // the level is paused
extern bool isFlawlessRun;  // no life lost in the current run

inline constexpr int MAX_VOLUME = 100;
inline constexpr double MIN_DIFFICULTY = 0.1;
inline constexpr double MAX_DIFFICULTY = 2.0;

// The values read at start-up, before the menus are built: "difficulty" (brought into 0.1 .. 2.0),
// "missed", "bounced", "soundVolume" (into 0 .. 100), "isFlawlessRun" and "hasReachedCredits".
void readStoredSettings();

// >>menus

extern Menu mainMenu;
extern Menu settingsMenu;
extern Menu pauseMenu;

// The settings screen's value texts, made by createSettingsScene and rewritten by the apply functions.
extern vondrel::Text volumeText;
extern vondrel::Text difficultyText;

Menu createMainMenu();
Menu createSettingsMenu();
Menu createPauseMenu();
// The settings menu's full-screen button ("On"/"Off").
Button& fullscreenButton();

// >>button actions

// Shows the volume, sets the mixer's master level to volume / 100 and stores it.
void applyVolume();
void volumeUp();
void volumeDown();
// Shows the game speed with one decimal and stores it.
void applyDifficulty();
void gameSpeedUp();
void gameSpeedDown();
// Switches the window, stores the state it now has and relabels the button.
void setFullscreen(bool on);
void toggleFullscreen();

// Pausing and resuming a level (Escape, and "Continue" of the pause menu).
void pauseLevel();
void resumeLevel();
// "Start": a continued run takes its stored "isFlawlessRun" and keeps its counters; a new run is
// flawless and counts from 0, stored at once, so that the old run's counts never come back.
void beginRun(bool continued);
// "Main menu" of the pause menu: stores the run's counters and returns to the main menu.
void stopLevel();
// Stores the run's counters.
void storeCounters();
// Sets the run's counters to 0 and stores them (a new run, or the credits left).
void clearCounters();

}  // namespace quorvath
