// Screens, fades and screen changes (see screens.hpp). Order: the screen record, the fade and the
// change, the scene builders, the screens between levels.
#include "game/screens.hpp"

#include <algorithm>
#include <string>

#include "audio.hpp"                // Required for: Play, Stop, mixer
#include "core/errors.hpp"          // Required for: RaiseFieldError
#include "core/unicode.hpp"         // Required for: ToRunes
#include "game/globals.hpp"         // Required for: font, VIEW, missed, bounced, hasReachedCredits
#include "game/menu.hpp"            // Required for: Add, setVisible, unselect, TEXTCOLOR, FONT_SCALE
#include "game/shaders.hpp"         // Required for: fadingMaterial
#include "game/storedsettings.hpp"  // Required for: the menus, pause, isFlawlessRun, stored values
#include "panel.hpp"                // Required for: PANEL_MATERIAL_TYPE
#include "resources.hpp"            // Required for: LoadResource

namespace quorvath {

using namespace vondrel;

// >>state

Engine engine;
std::vector<Level> LEVELS;
ParticleSystem backgroundDust;
ParticleSystem winningDust;
Mesh fader;
Screen screen;
Screen nextScreen;
float fading = 1.0f;
float fading_direction = -1.0f;

const std::u32string_view INTRO_TEXT =
    U"Two old powers wake,\n"
    U"hungry for the world.\n"
    U"Only a wooden board\n"
    U"and a ball of fire\n"
    U"stand in their way.\n"
    U"Strike true,\n"
    U"strike fast,\n"
    U"and never\n"
    U"let it fall";

namespace {

constexpr float MENU_MUSIC_LEVEL = 1.0f;

// The music of the main menu: its second form once the player has reached the credits.
std::string_view mainMenuMusic() { return hasReachedCredits ? "title_win" : "wind"; }

Text centredText(std::u32string_view text, const Vec4f& color, const Mat4& transform,
                 HorizontalAlignment horizontal = HorizontalAlignment::Center,
                 VerticalAlignment vertical = VerticalAlignment::Center) {
  return InitText(font, text, static_cast<int>(text.size()), color, vertical, horizontal, 0, transform);
}

Mat4 placed(float x, float y, double scale) {
  const auto k = static_cast<float>(scale);
  return Translate(x, y, 0) * Scale(k, k, 1);
}

}  // namespace

// >>screen record

std::string_view toString(ScreenType type) {
  switch (type) {
    case ScreenType::MainMenu:
      return "MainMenu";
    case ScreenType::Slide:
      return "Slide";
    case ScreenType::Level:
      return "Level";
    case ScreenType::Credits:
      return "Credits";
    case ScreenType::Settings:
      return "Settings";
    case ScreenType::Exit:
      return "Exit";
  }
  return "";
}

const Screen& ScreenObject::next() const {
  if (screenType != ScreenType::Slide) RaiseFieldError("next", "Screen", "screenType", toString(screenType));
  return next_;
}

int ScreenObject::level() const {
  if (screenType != ScreenType::Level) RaiseFieldError("level", "Screen", "screenType", toString(screenType));
  return level_;
}

Screen ScreenObject::slide(Scene scene, Screen next) {
  auto s = std::make_shared<ScreenObject>(std::move(scene), ScreenType::Slide);
  s->next_ = std::move(next);
  return s;
}

Screen ScreenObject::levelScreen(Scene scene, int level) {
  auto s = std::make_shared<ScreenObject>(std::move(scene), ScreenType::Level);
  s->level_ = level;
  return s;
}

Screen newScreen(Scene scene, ScreenType type) { return std::make_shared<ScreenObject>(std::move(scene), type); }

// >>fades and changes

void StartFadeOut(float speed) {
  fading = 0;
  fading_direction = speed;
}

void StartFadeIn() {
  fading = 1;
  fading_direction = -1;
}

std::vector<Vec4f> fadingColor(float f) {
  const Vec4f black = {0, 0, 0, std::clamp(f, 0.0f, 1.0f)};
  return {black, black, black, black};
}

Mesh createFader(float f) {
  Mesh mesh = Rect(2, 2, "ffffffff", InitMaterialData(fadingMaterial));
  mesh->name = "fader";
  UpdateAttributeData(*mesh, "color", fadingColor(f));
  return mesh;
}

void changeTo(Screen target, float speed) {
  if (nextScreen) return;
  nextScreen = std::move(target);
  StartFadeOut(speed);
}

void readyScreen(const ScreenObject& target, float aspect) {
  Stop(*mixer, "board");
  if (target.screenType == ScreenType::Level) {
    LevelObject& level = *LEVELS[static_cast<size_t>(target.level())];
    resetLevel(level);
    start(level);
    setVisible(pauseMenu, false);
    pause = false;
  }
  fitToWindow(*target.scene, aspect);
}

void showScreen(Screen target) {
  StartFadeIn();
  switch (target->screenType) {
    case ScreenType::MainMenu:
      // From the settings the music goes on; from anywhere else it starts again.
      if (screen->screenType != ScreenType::Settings) playMainMenuMusic();
      break;
    case ScreenType::Credits:
      Play(*mixer, "title", "background", true, true, MENU_MUSIC_LEVEL);
      // The player has finished the game: from now on the main menu shows its second form.
      hasReachedCredits = true;
      storeValue("hasReachedCredits", true, StorageType::UserStorage);
      break;
    case ScreenType::Settings:
      unselect(settingsMenu);
      break;
    default:
      break;
  }
  screen = std::move(target);
  nextScreen = nullptr;
}

namespace {

void carryOutChange() {
  Screen target = std::move(nextScreen);
  UnloadScene(engine, screen->scene);
  readyScreen(*target, windowAspect());
  LoadScene(engine, target->scene);
  showScreen(std::move(target));
}

}  // namespace

void playMainMenuMusic() { Play(*mixer, mainMenuMusic(), "background", true, true, MENU_MUSIC_LEVEL); }

bool fadeStep(float dt) {
  const float shown = std::clamp(fading, 0.0f, 1.0f);
  fading += fading_direction * dt;
  // Only a changed shade is uploaded: once clear, the rectangle costs nothing per frame.
  if (std::clamp(fading, 0.0f, 1.0f) != shown) UpdateAttributeData(*fader, "color", fadingColor(fading));
  fader->visible = fading > 0;
  if (!nextScreen || fading < 1.0f) return false;
  carryOutChange();
  return true;
}

// >>window shape

float windowAspect() { return engine.renderer ? GetAspectRatio(engine) : WIDEST_TEXT_ASPECT; }

float windowSpaceScale(float aspect) { return aspect > WIDEST_TEXT_ASPECT ? WIDEST_TEXT_ASPECT / aspect : 1.0f; }

namespace {

// The meshes the engine's text and panel shaders draw in window space.
bool inWindowSpace(const MeshObject& mesh) {
  if (!mesh.material) return false;
  const std::string& type = mesh.material->theType.name;
  return type == TEXT_MATERIAL_TYPE.name || type == PANEL_MATERIAL_TYPE.name;
}

void fitWindowSpace(SceneObject& scene, float aspect) {
  const float s = windowSpaceScale(aspect);
  const Mat4 scale = Scale(s, s, 1);
  for (const Mesh& mesh : scene.meshes)
    if (inWindowSpace(*mesh)) mesh->instanceTransforms.at(0) = scale;
}

}  // namespace

void fitToWindow(SceneObject& scene, float aspect) {
  SetShaderGlobal(scene, "perspective", OrthoWindowAspect(aspect));
  fitWindowSpace(scene, aspect);
}

// >>scenes

void prepepareScene(SceneObject& scene) {
  Add(scene, fader);
  scene.meshes.insert(scene.meshes.begin() + 1, backgroundDust.mesh);
  const float aspect = windowAspect();
  AddShaderGlobal(scene, "perspective", OrthoWindowAspect(aspect));
  AddShaderGlobal(scene, "view", VIEW);
  fitWindowSpace(scene, aspect);
}

Scene createMainMenuScene() {
  Scene scene = NewScene("Main menu");
  const Text title = centredText(U"Quorvath Demo", {0.4f, 0, 0, 1}, placed(0, -0.6f, 2 * FONT_SCALE));
  Add(*scene, title.mesh);
  if (hasReachedCredits) Add(*scene, winningBackground());
  Add(*scene, mainMenu);
  prepepareScene(*scene);
  if (hasReachedCredits) scene->meshes.insert(scene->meshes.begin() + 2, winningDust.mesh);
  return scene;
}

Mesh winningBackground() {
  // A level's wallpaper: a 10 x 10 grid of 0.3 around the playfield's centre, reaching 1.5 to each
  // side, less a wobble of 0.1: a window up to 2.8:1. Two more columns on each side take it to 4:1.
  // Their vertices come after the grid's own, which keep their indices, and with them the shader's
  // per-vertex shade and phase: what a window up to 2.8:1 shows stays as it was.
  constexpr int COLUMNS = 10, ROWS = 10, MORE = 2;
  constexpr float CELL = 0.3f;
  const Mesh grid = newBackground(WINNING_BACKGROUND1, WINNING_BACKGROUND2);
  std::vector<Vec3f> positions = GetAttribute<Vec3f>(*grid, "position");
  std::vector<SmallTriangle> triangles = grid->smallIndices();
  for (const int side : {-1, 1}) {
    const int edge = side < 0 ? 0 : COLUMNS;  // the grid's column this side grows from
    const auto first = static_cast<uint16_t>(positions.size());
    // Vertex of row r in the added column c (0: the grid's edge column).
    const auto vertex = [&](int c, int r) {
      return static_cast<uint16_t>(c == 0 ? r * (COLUMNS + 1) + edge : first + (c - 1) * (ROWS + 1) + r);
    };
    for (int c = 1; c <= MORE; ++c)
      for (int r = 0; r <= ROWS; ++r) {
        const Vec3f& from = positions[vertex(0, r)];
        positions.push_back({from.data[0] + static_cast<float>(side * c) * CELL, from.data[1], from.data[2]});
      }
    for (int c = 1; c <= MORE; ++c)
      for (int r = 1; r <= ROWS; ++r) {
        triangles.push_back({vertex(c, r), vertex(c - 1, r), vertex(c - 1, r - 1)});
        triangles.push_back({vertex(c, r), vertex(c - 1, r - 1), vertex(c, r - 1)});
      }
  }
  return NewMesh(positions, triangles, std::vector<Vec4f>(positions.size(), Vec4f{1, 1, 1, 1}), {}, Unit4, {Unit4},
                 grid->material, true, grid->name);
}

Scene createSettingsScene() {
  Scene scene = NewScene("Settings");
  const auto right = HorizontalAlignment::Right;
  const Text heading = centredText(U"Settings", TEXTCOLOR, placed(0, -0.6f, 2 * FONT_SCALE));
  const Text volumeLabel = centredText(U"Volume", TEXTCOLOR, placed(-0.2f, -0.05f, FONT_SCALE), right);
  // The longest values shown ("100", "2.0") have three characters.
  volumeText = InitText(font, std::to_string(volume), 3, TEXTCOLOR, VerticalAlignment::Center,
                        HorizontalAlignment::Center, 0, placed(0.2f, -0.05f, FONT_SCALE));
  const Text speedLabel = centredText(U"Game speed", TEXTCOLOR, placed(-0.2f, 0.22f, FONT_SCALE), right);
  difficultyText = InitText(font, FormatFixed(difficulty, 1), 3, TEXTCOLOR, VerticalAlignment::Center,
                            HorizontalAlignment::Center, 0, placed(0.2f, 0.22f, FONT_SCALE));
  const Text fullscreenLabel = centredText(U"Fullscreen", TEXTCOLOR, placed(-0.2f, 0.49f, FONT_SCALE), right);
  for (const Text* text : std::initializer_list<const Text*>{&heading, &volumeLabel, &volumeText, &speedLabel,
                                                             &difficultyText, &fullscreenLabel})
    Add(*scene, text->mesh);
  Add(*scene, settingsMenu);
  prepepareScene(*scene);
  return scene;
}

Mat4 slideLineTransform(int i, int count, float size) {
  const double k = static_cast<double>(size) * FONT_SCALE;
  const int b = count - i;
  const double y = (0.5 - b * 2.0 / (count + 1)) / k;
  const auto kf = static_cast<float>(k);
  return Scale(kf, kf, 1) * Translate(0, static_cast<float>(y), 0) * VIEW;
}

Scene createSlide(const std::vector<std::pair<std::u32string, float>>& lines) {
  Scene scene = NewScene("Slide");
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    const auto& [text, size] = lines[static_cast<size_t>(i)];
    Add(*scene, centredText(text, TEXTCOLOR, slideLineTransform(i, count, size)).mesh);
  }
  prepepareScene(*scene);
  return scene;
}

std::pair<Scene, Text> createCreditsScene() {
  const std::u32string credits = ToRunes(LoadResource("credits.txt", "default").readRestAsString());
  Scene scene = NewScene("Credits");
  Text text =
      centredText(credits, TEXTCOLOR, placed(0, 1.0f, FONT_SCALE), HorizontalAlignment::Center, VerticalAlignment::Top);
  Add(*scene, text.mesh);
  prepepareScene(*scene);
  return {scene, text};
}

Scene prepareLevelScene(Engine&, int i) {
  Scene scene = generateScene(*LEVELS[static_cast<size_t>(i)]);
  Add(*scene, pauseMenu);
  prepepareScene(*scene);
  return scene;
}

// >>screens

Screen mainMenuScreen() { return newScreen(createMainMenuScene(), ScreenType::MainMenu); }

Screen levelScreen(int i) {
  const Level& level = LEVELS[static_cast<size_t>(i)];
  return ScreenObject::slide(createSlide({{U"Your next enemy is:", 0.5f}, {ToRunes(level->name), 1.0f}}),
                             ScreenObject::levelScreen(prepareLevelScene(engine, i), i));
}

Scene overcomeSlide(int i) {
  return createSlide({{U"You have overcome:", 0.5f}, {ToRunes(LEVELS[static_cast<size_t>(i)]->type), 1.0f}});
}

std::vector<std::pair<std::u32string, float>> victoryLines(int64_t bounced, int64_t missed) {
  return {{U" ", 2.0f},
          {U" ", 2.0f},
          {U"Victory", 2.0f},
          {U" ", 0.5f},
          {U"Stats", 0.5f},
          {ToRunes(std::to_string(bounced) + " times bounced"), 0.8f},
          {ToRunes(std::to_string(missed) + " times missed"), 0.8f}};
}

Screen levelScreenNext(int i) { return ScreenObject::slide(overcomeSlide(i), levelScreen(i + 1)); }

std::optional<int> continuedLevel(int64_t stored, size_t levelCount) {
  if (stored > 0 && stored < static_cast<int64_t>(levelCount)) return static_cast<int>(stored);
  return std::nullopt;
}

void startFirstLevel() {
  const std::optional<int> level =
      continuedLevel(loadStored<int64_t>("level", 0, StorageType::UserStorage), LEVELS.size());
  if (level)
    changeTo(levelScreen(*level), 1.0f);
  else
    changeTo(ScreenObject::slide(createSlide({{std::u32string(INTRO_TEXT), 0.4f}}), levelScreen(0)), 1.0f);
  beginRun(level.has_value());
}

std::optional<Text> levelWon(int i) {
  Play(*mixer, "wind", "background", true, true, MENU_MUSIC_LEVEL);
  if (i + 1 < static_cast<int>(LEVELS.size())) {
    storeValue<int64_t>("level", i + 1, StorageType::UserStorage);
    storeCounters();
    changeTo(levelScreenNext(i), 1.0f);
    return std::nullopt;
  }
  auto [creditsScene, creditsText] = createCreditsScene();
  const Screen credits = newScreen(creditsScene, ScreenType::Credits);
  const Screen stats = ScreenObject::slide(createSlide(victoryLines(bounced, missed)), credits);
  changeTo(ScreenObject::slide(overcomeSlide(i), stats), 1.0f);
  // The run is over: the next "Start" begins a new one, even if the player quits during the credits.
  storeValue<int64_t>("level", 0, StorageType::UserStorage);
  return creditsText;
}

}  // namespace quorvath
