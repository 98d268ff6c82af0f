// Panels: a textured, coloured rectangle for screen layouts. One quad of one unit by one unit, its
// corners placed around the origin by a horizontal and a vertical alignment; size and position come
// from the mesh transform. Each panel has its own material instance of PANEL_MATERIAL_TYPE, whose
// texture and colour change through the material. The shader that draws it is the renderer's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/imagetypes.hpp"
#include "core/matrix.hpp"
#include "core/vector.hpp"
#include "material.hpp"
#include "mesh.hpp"
#include "text.hpp"

namespace vondrel {

inline const MaterialType PANEL_MATERIAL_TYPE = {
    "default-panel-material-type",
    {{"vondr_panel_position", DataType::Vec3F32}, {"vondr_panel_uv", DataType::Vec2F32}},
    {{"transform", DataType::Mat4F32}, {"materialIndex", DataType::UInt16}},
    {{"panelTexture", DataType::TextureType}, {"color", DataType::Vec4F32}},
};

namespace panel {
// Numbers panel mesh names ("panel-0", "panel-1", ...); apart from the mesh and text counters.
inline int64_t instanceCounter = 0;
}  // namespace panel

// A procedure with its captured state; may be empty.
using PanelHandler = std::function<void()>;

// A plain record; it owns its mesh through the shared reference.
struct Panel {
  Texture texture;  // a copy; shares the image
  HorizontalAlignment horizontalAlignment = HorizontalAlignment::Left;
  VerticalAlignment verticalAlignment = VerticalAlignment::Top;
  bool dirty = false;  // set at creation; the next Refresh places the corners
  Mesh mesh;           // "vondr_panel_position" and "vondr_panel_uv" per vertex
  // Kept as InitPanel received them; nothing in the engine calls them yet.
  std::array<PanelHandler, 5> handlers;
  bool flag = false;  // false at creation; nothing reads it yet
};

// A panel, already refreshed.
Panel InitPanel(const Mat4& transform, const Vec4f& color, const Texture& texture,
                HorizontalAlignment horizontalAlignment, VerticalAlignment verticalAlignment,
                PanelHandler handler0 = {}, PanelHandler handler1 = {}, PanelHandler handler2 = {},
                PanelHandler handler3 = {}, PanelHandler handler4 = {});

// Places the four corners by the alignments when the panel is dirty: Left/Top span 0 to 1,
// Center -0.5 to 0.5, Right/Bottom -1 to 0.
void Refresh(Panel& panel);

}  // namespace vondrel
