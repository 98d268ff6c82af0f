// The game's globals and their initialiser.
#include "game/globals.hpp"

#include <array>
#include <utility>
#include <vector>

#include "core/imagetypes.hpp"
#include "core/unicode.hpp"
#include "resources.hpp"

namespace quorvath {

using namespace vondrel;

// Filled by initMaterials, which must run before makeTextureless reads TEXTURELESS.
MaterialType DEFAULT_MATERIAL;
MaterialData TEXTURELESS;
Font font;

// 1.0 is the normal game speed; update(ball) multiplies the flight by it.
double difficulty = 1.0;
// missed grows in update(ball) on a bottom exit; bounced on the first step of each board contact.
int64_t missed = 0;
int64_t bounced = 0;
bool hasReachedCredits = false;

namespace {

using AttributeList = std::array<std::pair<const char*, DataType>, 3>;

// Names the default material's per-vertex attributes and their types; tableOf turns each list into
// a table.
constexpr AttributeList DEFAULT_VERTEX_ATTRIBUTES = {{
    {"position", DataType::Vec3F32},
    {"color", DataType::Vec4F32},
    {"texcoord_0", DataType::Vec2F32},
}};
constexpr std::array<std::pair<const char*, DataType>, 2> DEFAULT_INSTANCE_ATTRIBUTES = {{
    {"glow", DataType::Float32},
    {"transparency", DataType::Float32},
}};
constexpr std::array<std::pair<const char*, DataType>, 1> DEFAULT_MATERIAL_VALUES = {{
    {"baseTexture", DataType::TextureType},
}};

// tableOf works for any list of name and type pairs, so the three lists can differ in length.
template <class List>
NamedTable<DataType> tableOf(const List& list) {
  NamedTable<DataType> table;
  for (const auto& [name, type] : list) table.set(name, type);
  return table;
}

}  // namespace

// All seven actions have a case; "?" only for a value outside them.
std::string_view toString(InputAction action) {
  switch (action) {
    case InputAction::Quit: return "Quit";
    case InputAction::Continue: return "Continue";
    case InputAction::MenuUp: return "MenuUp";
    case InputAction::MenuDown: return "MenuDown";
    case InputAction::MenuEnter: return "MenuEnter";
    case InputAction::MoveLeft: return "MoveLeft";
    case InputAction::MoveRight: return "MoveRight";
  }
  return "?";
}

void initMaterials() {
  DEFAULT_MATERIAL.name = "default material";
  DEFAULT_MATERIAL.vertexAttributes = tableOf(DEFAULT_VERTEX_ATTRIBUTES);
  DEFAULT_MATERIAL.instanceAttributes = tableOf(DEFAULT_INSTANCE_ATTRIBUTES);
  DEFAULT_MATERIAL.attributes = tableOf(DEFAULT_MATERIAL_VALUES);
  // Comes after the three tables, as TEXTURELESS is built from DEFAULT_MATERIAL.
  TEXTURELESS = InitMaterialData(DEFAULT_MATERIAL, "texturless material",
                                 {{"baseTexture", InitDataList<Texture>({EMPTY_TEXTURE})}});
}

void makeTextureless(MeshObject& mesh) {
  // Only missing attributes are added, so a mesh's own values survive: the ball's trail
  // transparency, set before, is kept.
  if (!mesh.vertexData.contains("texcoord_0")) InitVertexAttribute(mesh, "texcoord_0", Vec2f{0, 0});
  if (!mesh.instanceData.contains("transparency")) InitInstanceAttribute(mesh, "transparency", 0.0f);
  if (!mesh.instanceData.contains("glow")) InitInstanceAttribute(mesh, "glow", 0.0f);
  SetMaterial(mesh, TEXTURELESS);
}

void loadFont() {
  // Tab, the line and page breaks and printable ASCII, then the few accented letters the texts use.
  std::vector<Rune> charset;
  // Runes 9 to 13 and 32 to 126: 5 + 95 = 100 characters before the extras.
  for (Rune c = 9; c <= 13; ++c) charset.push_back(c);
  for (Rune c = 32; c <= 126; ++c) charset.push_back(c);
  const std::u32string extra = ToRunes("äüöá");
  font = LoadFont("Evil Empire.ttf", "", 100, extra, charset, "default");
}

void mapKeys() {
  MapAction(InputAction::Quit, Key::Escape);
  MapAction(InputAction::Continue, Key::Space);
  MapAction(InputAction::MenuUp, {Key::Up, Key::W});
  MapAction(InputAction::MenuDown, {Key::Down, Key::S});
  // Space serves both Continue and MenuEnter.
  MapAction(InputAction::MenuEnter, {Key::Space, Key::Enter});
  MapAction(InputAction::MoveLeft, {Key::Left, Key::A});
  MapAction(InputAction::MoveRight, {Key::Right, Key::D});
}

void initGlobals() {
  // initMaterials first, so TEXTURELESS exists before any mesh is made textureless.
  initMaterials();
  loadFont();
  mapKeys();
}

}  // namespace quorvath
