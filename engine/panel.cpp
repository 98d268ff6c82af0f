// Panels: construction and the placing of the corners.
#include "panel.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vondrel {

namespace {

// InitPanel builds a one-unit quad mesh of four vertices and two triangles, renames its attributes
// to the names PANEL_MATERIAL_TYPE expects, and gives it its own panel material holding the
// texture and colour. It then numbers the mesh name and calls Refresh, which writes the corner
// positions from the alignment table and clears dirty. Refresh does nothing unless dirty is set,
// so a change of alignment only shows after dirty is set again and Refresh runs.
const std::string POSITION = "vondr_panel_position";
const std::string UV = "vondr_panel_uv";

// Indexed by the alignment's value, for both directions.
constexpr double ALIGNMENT_OFFSET[3] = {0.5, 0.0, -0.5};

}  // namespace

Panel InitPanel(const Mat4& transform, const Vec4f& color, const Texture& texture,
                HorizontalAlignment horizontalAlignment, VerticalAlignment verticalAlignment,
                PanelHandler handler0, PanelHandler handler1, PanelHandler handler2, PanelHandler handler3,
                PanelHandler handler4) {
  Panel result;
  result.texture = texture;
  result.horizontalAlignment = horizontalAlignment;
  result.verticalAlignment = verticalAlignment;
  result.handlers = {std::move(handler0), std::move(handler1), std::move(handler2), std::move(handler3),
                     std::move(handler4)};
  // Set so that the Refresh at the end of InitPanel places the corners instead of leaving them at
  // zero.
  result.dirty = true;
  result.flag = false;

  // Placeholders only: Refresh overwrites all four before InitPanel returns.
  const std::vector<Vec3f> positions(4, Vec3f{0, 0, 0});
  const std::vector<Vec2f> uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  // The two triangles share the diagonal from vertex 0 to vertex 2 and together cover the quad.
  const std::vector<SmallTriangle> triangles = {{0, 1, 2}, {2, 3, 0}};
  result.mesh = NewMesh(positions, triangles, {}, uvs, transform, {Unit4}, InitMaterialData(EMPTY_MATERIAL, ""),
                        true, "panel-" + std::to_string(panel::instanceCounter));
  // After this, Refresh writes positions under POSITION, the name the panel material type
  // declares.
  RenameAttribute(*result.mesh, "position", POSITION);
  RenameAttribute(*result.mesh, "uv", UV);

  // Built to fit the type, so the material setter's checks are not needed.
  result.mesh->material = InitMaterialData(
      PANEL_MATERIAL_TYPE, "Panel material",
      {{"panelTexture", InitDataList<Texture>({texture})}, {"color", InitDataList<Vec4f>({color})}});

  // Incremented after the name is built, so the first panel's mesh is "panel-0".
  panel::instanceCounter += 1;
  Refresh(result);
  return result;
}

void Refresh(Panel& panel) {
  if (!panel.dirty) return;
  // Worked example: offset 0.5 puts the corners at 0 and 1, offset 0.0 at -0.5 and 0.5, and offset
  // -0.5 at -1 and 0.
  const double x = ALIGNMENT_OFFSET[static_cast<uint8_t>(panel.horizontalAlignment)];
  const double y = ALIGNMENT_OFFSET[static_cast<uint8_t>(panel.verticalAlignment)];
  MeshObject& mesh = *panel.mesh;
  UpdateAttributeData(mesh, POSITION, 0, Vec3f{static_cast<float>(x - 0.5), static_cast<float>(y - 0.5), 0});
  UpdateAttributeData(mesh, POSITION, 1, Vec3f{static_cast<float>(x + 0.5), static_cast<float>(y - 0.5), 0});
  UpdateAttributeData(mesh, POSITION, 2, Vec3f{static_cast<float>(x + 0.5), static_cast<float>(y + 0.5), 0});
  UpdateAttributeData(mesh, POSITION, 3, Vec3f{static_cast<float>(x - 0.5), static_cast<float>(y + 0.5), 0});
  panel.dirty = false;
}

}  // namespace vondrel
