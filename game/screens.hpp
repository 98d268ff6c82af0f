// The screens of the game and the changes between them. A screen owns one scene: the main menu, the
// settings, a slide (a short text page with the screen that follows it), a level, the credits, or the
// exit screen. Exactly one screen is current; changeTo makes another one pending and fades the picture
// out to black; when it is black, fadeStep unloads the old scene, loads the new one, changes the music
// and fades in. Also here: the scene of every screen type, the slides between levels and the sequence
// after a won level.
//
// State: the engine and the game's process-wide objects (levels, background dust, the fade rectangle)
// live here because every screen uses them; the program's set-up fills them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine.hpp"
#include "game/levels.hpp"
#include "game/particles.hpp"
#include "mesh.hpp"
#include "scene.hpp"
#include "text.hpp"

namespace quorvath {

enum class ScreenType : uint8_t { MainMenu, Slide, Level, Credits, Settings, Exit };
std::string_view toString(ScreenType type);

class ScreenObject;
using Screen = std::shared_ptr<ScreenObject>;

// A screen: its scene and type; a slide also has the screen that follows it, a level screen the index
// of its level. Reading the field of another type raises "FieldDefect".
class ScreenObject {
 public:
  ScreenObject(vondrel::Scene scene, ScreenType type) : scene(std::move(scene)), screenType(type) {}

  vondrel::Scene scene;
  ScreenType screenType;

  const Screen& next() const;
  int level() const;

  static Screen slide(vondrel::Scene scene, Screen next);
  static Screen levelScreen(vondrel::Scene scene, int level);

 private:
  Screen next_;
  int level_ = 0;
};

Screen newScreen(vondrel::Scene scene, ScreenType type);

// >>process-wide state

extern vondrel::Engine engine;
extern std::vector<Level> LEVELS;
extern ParticleSystem backgroundDust;
extern ParticleSystem winningDust;  // the red dust of the main menu after the credits
extern vondrel::Mesh fader;         // the full-view fade rectangle

extern Screen screen;           // shown now
extern Screen nextScreen;       // pending change; empty: none
extern float fading;            // 0 clear .. 1 black; runs below 0 after a fade-in
extern float fading_direction;  // change of `fading` per second

// >>fades and changes

void StartFadeOut(float speed);
void StartFadeIn();
// The fade rectangle's corner colours: black with alpha clamp(f, 0, 1).
std::vector<vondrel::Vec4f> fadingColor(float f);
// The fade rectangle: 2 x 2 around the origin with the fading material, as black as f says.
vondrel::Mesh createFader(float f);

// Makes screen pending and starts the fade-out; ignored (the screen dropped) while a change is pending.
void changeTo(Screen target, float speed);
// The main menu's music on "background": "wind", or "title_win" once the player has reached the credits.
void playMainMenuMusic();

// One frame of the fade: advances it by dt, recolours the fade rectangle and, once it is black, carries
// out the pending change. True when the screen changed (the game time then restarts at 0).
bool fadeStep(float dt);

// The change itself, around taking the old scene off the GPU and putting the new one on:
// readyScreen comes before the new scene is loaded: the sliding sound stops, a level is reset, started
// and unpaused, and the scene is fitted to the window's aspect now, since a scene built ahead (a level
// behind its slide, the credits behind the victory slides) may have been made for another.
// showScreen comes after: fade-in, music, the settings menu's highlight; target becomes the screen.
void readyScreen(const ScreenObject& target, float aspect);
void showScreen(Screen target);

// >>window shape

// Texts and panels are drawn in window space with their height corrected by the window's aspect, so
// that they grow with the window's width. Up to this aspect (16:9) they keep doing so; in wider windows
// they keep the size they have at it against the window's height, where every screen still fits.
inline constexpr float WIDEST_TEXT_ASPECT = static_cast<float>(16.0 / 9.0);

// The window's aspect (width / height). Before the engine has a renderer, and so a window, scenes are
// made for WIDEST_TEXT_ASPECT (the layout's tests build them so).
float windowAspect();
// The scale of texts and panels in a window of that aspect: 1 up to WIDEST_TEXT_ASPECT, below 1 beyond.
float windowSpaceScale(float aspect);
// Fits a scene to a window aspect: "perspective" keeps the playfield's shape, and every text and panel
// is scaled about its own origin by windowSpaceScale, through its instance transform, which nothing
// else of theirs sets (highlighting and scrolling change the mesh transform).
void fitToWindow(vondrel::SceneObject& scene, float aspect);

// The two wallpaper colours of the main menu's second form: dark, so that both label colours keep a
// contrast of at least 3:1 over every shade the wallpaper blends between them; the red dust shows.
inline constexpr vondrel::Vec4f WINNING_BACKGROUND1 = {0.16f, 0.16f, 0.16f, 1};
inline constexpr vondrel::Vec4f WINNING_BACKGROUND2 = {0.064f, 0.064f, 0.064f, 1};
// The wallpaper of the main menu's second form: wide enough for a 4:1 window.
vondrel::Mesh winningBackground();

// Finishes every screen's scene: the fade rectangle last, the background dust second, and the
// "perspective" and "view" shader globals; the scene is fitted to the window's aspect.
void prepepareScene(vondrel::SceneObject& scene);

vondrel::Scene createMainMenuScene();
vondrel::Scene createSettingsScene();
// One centred line per (text, size) entry, spread over the height.
vondrel::Scene createSlide(const std::vector<std::pair<std::u32string, float>>& lines);
// The credits scene and its text, which the loop scrolls.
std::pair<vondrel::Scene, vondrel::Text> createCreditsScene();
vondrel::Scene prepareLevelScene(vondrel::Engine& engine, int i);

// The transform of entry i of a slide of count lines at size (before the view mapping's product).
vondrel::Mat4 slideLineTransform(int i, int count, float size);

// "You have overcome:" and the type of level i.
vondrel::Scene overcomeSlide(int i);
// The lines of the slide after the last level: "Victory" and the run's statistics.
std::vector<std::pair<std::u32string, float>> victoryLines(int64_t bounced, int64_t missed);

// >>screens

Screen mainMenuScreen();
// "Your next enemy is:" and the level's name, then the level.
Screen levelScreen(int i);
// "You have overcome:" and the level's type, then levelScreen(i + 1).
Screen levelScreenNext(int i);
// "Start" of the main menu: continues the stored run or begins a new one with the intro verse.
void startFirstLevel();
// The level a stored "level" continues the run at; none for a new run: 0, or no level of this build
// (an edited store, or a build with fewer levels).
std::optional<int> continuedLevel(int64_t stored, size_t levelCount);
// What follows winning level i: the next level's slides, or the victory slides and the credits (whose
// text is then given back for the loop to scroll).
std::optional<vondrel::Text> levelWon(int i);

// The verse before a new run.
extern const std::u32string_view INTRO_TEXT;

}  // namespace quorvath
