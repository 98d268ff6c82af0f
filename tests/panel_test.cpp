/*
 * Checks that InitPanel builds a four-corner quad mesh whose positions follow the panel's
 * alignments, with its own material holding the texture and colour. It also checks that Refresh
 * rewrites positions only while the panel's dirty flag is set, and that panel names draw on a
 * panel-only counter.
 */
#include "panel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vondrel {
namespace {

const std::string POSITION = "vondr_panel_position";
const std::string UV = "vondr_panel_uv";
const Vec4f GREY = {0.5f, 0.5f, 0.5f, 1};

Texture PanelTexture() { return Texture("button", NewImage<RGBAPixel>(2, 2), NEAREST_SAMPLER); }

Panel MakePanel(HorizontalAlignment h, VerticalAlignment v, const Mat4& transform = Unit4) {
  return InitPanel(transform, GREY, PanelTexture(), h, v);
}

// Reads the stored corner positions of a panel's mesh.
std::vector<Vec3f> Corners(const Panel& panel) { return GetAttribute<Vec3f>(*panel.mesh, POSITION); }

TEST(Panel, CornersFollowTheAlignments) {
  struct Axis {
    float low, high;
  };
  // For the unit quad, Left spans x from 0 to 1, Center from -0.5 to 0.5 and Right from -1 to 0.
  // The verticals reuse these spans: Top is 0..1 and Bottom is -1..0.
  const Axis left = {0, 1}, center = {-0.5f, 0.5f}, right = {-1, 0};
  const std::pair<HorizontalAlignment, Axis> horizontals[] = {
      {HorizontalAlignment::Left, left}, {HorizontalAlignment::Center, center}, {HorizontalAlignment::Right, right}};
  const std::pair<VerticalAlignment, Axis> verticals[] = {
      {VerticalAlignment::Top, left}, {VerticalAlignment::Center, center}, {VerticalAlignment::Bottom, right}};
  for (const auto& [h, x] : horizontals) {
    for (const auto& [v, y] : verticals) {
      SCOPED_TRACE(testing::Message() << "horizontal " << int(h) << ", vertical " << int(v));
      // Corners run low-low, high-low, high-high, low-high, the order covered by the index
      // triangles {0,1,2} and {2,3,0}, which split the quad along the 0-2 diagonal.
      const std::vector<Vec3f> expected = {{x.low, y.low, 0}, {x.high, y.low, 0}, {x.high, y.high, 0}, {x.low, y.high, 0}};
      EXPECT_EQ(Corners(MakePanel(h, v)), expected);
    }
  }
}

TEST(Panel, MeshMaterialAndTexture) {
  const Mat4 transform = Translate(0.5f, 0.25f, 0) * Scale(0.2f, 0.1f, 1);
  const Texture texture = PanelTexture();
  const Vec4f color = {0.25f, 0.5f, 0.75f, 1};
  const Panel panel = InitPanel(transform, color, texture, HorizontalAlignment::Center, VerticalAlignment::Center);
  const MeshObject& mesh = *panel.mesh;

  EXPECT_EQ(mesh.vertexCount, 4);
  EXPECT_EQ(mesh.indexType, MeshIndexType::Small);
  EXPECT_EQ(mesh.smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {2, 3, 0}}));
  EXPECT_EQ(VertexAttributes(mesh), (std::vector<std::string>{POSITION, UV}));
  // V runs against y: corner 0 at low y samples v = 1, and corner 3 at high y samples v = 0.
  EXPECT_EQ(GetAttribute<Vec2f>(mesh, UV), (std::vector<Vec2f>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(mesh.instanceTransforms, std::vector<Mat4>{Unit4});
  EXPECT_EQ(mesh.transform, transform);
  // After construction only the position attribute is marked dirty, and the panel's own dirty flag
  // is already cleared.
  EXPECT_EQ(DirtyAttributes(mesh), std::vector<std::string>{POSITION});

  ASSERT_TRUE(mesh.material);
  EXPECT_EQ(mesh.material->theType, PANEL_MATERIAL_TYPE);
  EXPECT_EQ(mesh.material->name, "Panel material");
  EXPECT_EQ(getValue<Texture>(mesh.material->attributes.at("panelTexture"), 0), texture);
  EXPECT_EQ(getValue<Vec4f>(mesh.material->attributes.at("color"), 0), color);
  EXPECT_EQ(panel.texture, texture);
  EXPECT_FALSE(panel.dirty);
  EXPECT_FALSE(panel.flag);

  // Each panel brings its own material instance.
  EXPECT_NE(MakePanel(HorizontalAlignment::Left, VerticalAlignment::Top).mesh->material,
            MakePanel(HorizontalAlignment::Left, VerticalAlignment::Top).mesh->material);
}

TEST(Panel, RefreshWritesOnlyWhenDirty) {
  Panel panel = MakePanel(HorizontalAlignment::Left, VerticalAlignment::Top);
  // Cleared first so that the later dirty list shows only what Refresh writes.
  ClearDirtyAttributes(*panel.mesh);
  const std::vector<Vec3f> before = Corners(panel);

  panel.horizontalAlignment = HorizontalAlignment::Right;
  // The alignment changed but the flag was not set, so nothing is rewritten.
  Refresh(panel);
  EXPECT_TRUE(DirtyAttributes(*panel.mesh).empty());
  EXPECT_EQ(Corners(panel), before);

  panel.dirty = true;
  Refresh(panel);
  EXPECT_EQ(DirtyAttributes(*panel.mesh), std::vector<std::string>{POSITION});
  // Right with Top puts corner 0 at x = -1, y = 0.
  EXPECT_EQ(Corners(panel)[0], (Vec3f{-1, 0, 0}));
  EXPECT_FALSE(panel.dirty);
}

TEST(Panel, NamesCountWithThePanelCounterOnly) {
  // The counters are read first because other tests also create panels, so only the differences
  // are checked.
  const int64_t meshCount = instanceCounter;
  const int64_t textCount = text::instanceCounter;
  const int64_t first = panel::instanceCounter;
  const Panel a = MakePanel(HorizontalAlignment::Left, VerticalAlignment::Top);
  const Panel b = MakePanel(HorizontalAlignment::Left, VerticalAlignment::Top);
  EXPECT_EQ(a.mesh->name, "panel-" + std::to_string(first));
  EXPECT_EQ(b.mesh->name, "panel-" + std::to_string(first + 1));
  EXPECT_EQ(panel::instanceCounter, first + 2);
  // Creating panels leaves the mesh and text counters unchanged.
  EXPECT_EQ(instanceCounter, meshCount);
  EXPECT_EQ(text::instanceCounter, textCount);
}

}  // namespace
}  // namespace vondrel
