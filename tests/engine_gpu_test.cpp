// The engine and the renderer on the real driver (lavapipe natively, the Windows backend under Wine):
// scenes of meshes, panels and texts loaded, drawn frame after frame and read back from the swapchain
// image, with the validation layer on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/color.hpp"
#include "core/matrix.hpp"
#include "core/stream.hpp"
#include "input.hpp"
#include "material.hpp"
#include "mesh.hpp"
#include "panel.hpp"
#include "resources/font.hpp"
#include "scene.hpp"
#include "shaders/colored_frag.hpp"
#include "shaders/colored_vert.hpp"
#include "support/embedded_files.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"
#include "support/shared_engine.hpp"
#include "support/xvfb.hpp"
#include "text.hpp"
#include "vulkan/memory.hpp"
#include "vulkan/shader_fixtures.hpp"

namespace vondrel {
namespace {

using test::Attribute;

using test::ExpectColor;
using test::Rgba;
using test::SrgbByte;

constexpr auto FAST_WRITE = MemoryPerformanceHint::PreferFastWrite;
const Vec4f CLEAR{{0.1f, 0.2f, 0.3f, 1.0f}};

// Vertex colour times the scene global "tint" times the material's "shade".
const MaterialType COLORED = {
    "colored",
    {{"position", DataType::Vec3F32}, {"color", DataType::Vec4F32}},
    {{"transform", DataType::Mat4F32}, {"materialIndex", DataType::UInt16}},
    {{"shade", DataType::Vec4F32}},
};

ShaderConfiguration ColoredShader(std::string name) {
  ShaderConfiguration c;
  c.name = std::move(name);
  c.vertexBinary = test::Words(shaders::colored_vert);
  c.fragmentBinary = test::Words(shaders::colored_frag);
  c.inputs = {Attribute("transform", DataType::Mat4F32, true, 0, FAST_WRITE), Attribute("position", DataType::Vec3F32),
              Attribute("color", DataType::Vec4F32, false, 0, FAST_WRITE),
              Attribute("materialIndex", DataType::UInt16, true)};
  c.intermediates = {Attribute("fragColor", DataType::Vec4F32)};
  c.outputs = {Attribute("color", DataType::Vec4F32)};
  c.uniforms = {Attribute("tint", DataType::Vec4F32), Attribute("shade", DataType::Vec4F32, false, 4)};
  return c;
}

// Two pipelines serve one material type: both draw every coloured mesh, the second over the first.
const std::vector<ShaderPair>& TestPairs() {
  static const std::vector<ShaderPair> pairs = {{COLORED, ColoredShader("colored first")},
                                                {COLORED, ColoredShader("colored second")}};
  return pairs;
}

Rgba Srgb(float r, float g, float b) { return {SrgbByte(r), SrgbByte(g), SrgbByte(b), 255}; }

const Rgba CLEAR_PIXEL = Srgb(0.1f, 0.2f, 0.3f);

Texture Pixel(std::string name, RGBAPixel pixel) {
  return Texture(std::move(name), NewImage<RGBAPixel>(1, 1, std::span(&pixel, 1)));
}

MaterialData Shade(std::string name, Vec4f shade) {
  return InitMaterialData(COLORED, std::move(name), {{"shade", InitDataList<Vec4f>({shade})}});
}

// A square of side `side` (clip units) centred on (x, y).
Mesh Square(float x, float y, float side, const MaterialData& material) {
  Mesh mesh = Rect(side, side, "#FFFFFFFF", material);
  mesh->transform = Translate(x, y, 0);
  return mesh;
}

class EngineGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = &test::SharedEngineWithRenderer(TestPairs(), CLEAR);
    aspect = GetAspectRatio(*engine);
  }

  void TearDown() override {
    for (const Scene& scene : loaded)
      if (scene->loaded) UnloadScene(*engine, scene);
    input.windowIsMinimized = false;
    memoryTestSwitches = {};
    test::ExpectNoValidationError();
  }

  void Load(const Scene& scene) {
    LoadScene(*engine, scene);
    loaded.push_back(scene);
  }

  const Font& TestFont() {
    static const Font font = [] {
      Stream stream = Stream::View(test::Fixture("DejaVuSerifCondensed.ttf"));
      const std::u32string glyphs = U"H ";
      return ReadTrueType(stream, "serif", std::span<const Rune>(glyphs.data(), glyphs.size()), 64);
    }();
    return font;
  }

  // A panel of side `side` in clip units with its top-left corner at (x, y): the panel shader
  // stretches y by the aspect ratio, which the transform undoes.
  Panel MakePanel(float x, float y, float side, Vec4f color, const Texture& texture) {
    return InitPanel(Translate(x, y, 0) * Scale(side, side / aspect, 1), color, texture, HorizontalAlignment::Left,
                     VerticalAlignment::Top);
  }

  // A loaded scene of one red square.
  Scene LoadedSquare(const std::string& name) {
    Scene scene = NewScene(name);
    Add(*scene, Square(0, 0, 0.5f, Shade("red", {{1, 0, 0, 1}})));
    AddShaderGlobal(*scene, "tint", Vec4f{{1, 1, 1, 1}});
    Load(scene);
    return scene;
  }

  Engine* engine = nullptr;
  float aspect = 1;
  std::vector<Scene> loaded;
};

// The scene of the picture tests: every shape in its own place, some overlapping.
struct PictureScene {
  Scene scene = NewScene("picture");
  MaterialData red = Shade("red", {{1, 0, 0, 1}});
  MaterialData green = Shade("green", {{0, 1, 0, 1}});
  MaterialData blue = Shade("blue", {{0, 0, 1, 1}});
  Mesh magenta, redSquare, greenSquare, blueSquare, hidden;
  Panel yellowPanel, bluishPanel;
  Text text{};
  float textScale = 0.004f;
};

class EnginePicture : public EngineGpu {
 protected:
  // Scene order: magenta (empty material) first, yet drawn over the red square, whose pipeline comes
  // earlier; green then blue overlapping, blue later; a hidden square; the red square a second time.
  void Build(PictureScene& s) {
    s.magenta = Rect(0.4f, 0.4f, "#FFFFFFFF", InitMaterialData(EMPTY_MATERIAL));
    s.magenta->transform = Translate(-0.5f, -0.5f, 0);
    s.redSquare = Square(-0.65f, -0.65f, 0.4f, s.red);
    s.greenSquare = Square(0.35f, -0.5f, 0.3f, s.green);
    s.blueSquare = Square(0.6f, -0.5f, 0.3f, s.blue);
    s.hidden = Square(0.0f, -0.5f, 0.2f, s.red);
    s.hidden->visible = false;
    s.yellowPanel = MakePanel(-0.8f, 0.2f, 0.3f, {{1, 1, 0, 1}}, Pixel("white", {255, 255, 255, 255}));
    s.bluishPanel = MakePanel(-0.3f, 0.2f, 0.3f, {{1, 0.5f, 1, 1}}, Pixel("cyan", {0, 255, 255, 255}));
    s.text = InitText(TestFont(), U"HH", 4, {{1, 1, 1, 1}}, VerticalAlignment::Top, HorizontalAlignment::Left, 0,
                      Translate(0.2f, 0.6f, 0) * Scale(s.textScale, s.textScale / aspect, 1));
    for (const Mesh& mesh : {s.magenta, s.redSquare, s.greenSquare, s.blueSquare, s.hidden}) Add(*s.scene, mesh);
    Add(*s.scene, s.yellowPanel);
    Add(*s.scene, s.bluishPanel);
    Add(*s.scene, s.text);
    Add(*s.scene, s.redSquare);  // the same mesh twice: laid out once, drawn from one place
    AddShaderGlobal(*s.scene, "tint", Vec4f{{1, 1, 1, 1}});
  }

  // Builds and loads the scene and draws its first frame.
  void Start(PictureScene& s) {
    Build(s);
    Load(s.scene);
    current = s.scene;
    Frame();
  }

  // Renders a frame and waits for it; the capture then holds it.
  void Frame() {
    const int before = capture.frames();
    RenderScene(*engine, current);
    ASSERT_EQ(capture.frames(), before + 1) << "no frame was drawn";
  }

  void ExpectPicture(const PictureScene& s, const char* when) {
    SCOPED_TRACE(when);
    for (auto [x, y] : {std::pair{-0.99f, -0.99f}, {0.99f, -0.99f}, {-0.99f, 0.99f}, {0.99f, 0.99f}})
      ExpectColor(capture.At(x, y), CLEAR_PIXEL, "corner");
    ExpectColor(capture.At(-0.78f, -0.78f), Srgb(1, 0, 0), "red square alone");
    ExpectColor(capture.At(-0.45f, -0.45f), Srgb(1, 0, 1), "magenta over red: later pipeline");
    ExpectColor(capture.At(0.3f, -0.5f), Srgb(0, 1, 0), "green square alone");
    ExpectColor(capture.At(0.55f, -0.5f), Srgb(0, 0, 1), "blue over green: later mesh");
    ExpectColor(capture.At(0.0f, -0.5f), CLEAR_PIXEL, "hidden square");
    ExpectColor(capture.At(-0.65f, 0.35f), Srgb(1, 1, 0), "yellow panel");
    ExpectColor(capture.At(-0.15f, 0.35f), Srgb(0, 0.5f, 1), "colour times texture");
    ExpectTextInk(s);
  }

  // Ink only inside the text's box (from its top at y = 0.6 down to the baseline, as wide as the
  // text), and plenty of it there.
  void ExpectTextInk(const PictureScene& s) {
    const Font& font = TestFont();
    const float left = 0.2f, top = 0.6f;
    const float right = left + s.textScale * width(U"HH", font);
    const float bottom = top + s.textScale * font.capHeight;
    auto column = [&](float x) { return static_cast<int>((x + 1) / 2 * static_cast<float>(capture.width())); };
    auto row = [&](float y) { return static_cast<int>((y + 1) / 2 * static_cast<float>(capture.height())); };
    int inside = 0, outside = 0, area = 0;
    const int margin = 6;
    for (int y = row(top) - 3 * margin; y <= row(bottom) + 3 * margin; ++y) {
      for (int x = column(left) - 3 * margin; x <= column(right) + 3 * margin; ++x) {
        const Rgba p = capture.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        const bool ink = p.r > 200 && p.g > 200 && p.b > 200;
        const bool inBox = x >= column(left) - margin && x <= column(right) + margin && y >= row(top) - margin &&
                           y <= row(bottom) + margin;
        if (inBox) area += 1;
        (inBox ? inside : outside) += ink ? 1 : 0;
      }
    }
    EXPECT_GT(inside, area / 10) << "too little ink in the text's box";
    EXPECT_EQ(outside, 0) << "ink outside the text's box";
  }

  test::FrameCapture capture;
  Scene current;
};

TEST_F(EnginePicture, DrawsMeshesPanelsAndTextInPipelineThenMeshOrder) {
  PictureScene s;
  Start(s);
  ExpectPicture(s, "first frame");
  Frame();
  ExpectPicture(s, "second frame");
}

// Two frames in flight: a change written into one frame's buffers is owed to the other's, and frames
// N, N+1 and N+2 all show it (a forgotten copy would flicker back to the old state every other frame).
TEST_F(EnginePicture, AChangeReachesEveryFrameInFlight) {
  PictureScene s;
  Start(s);
  for (int i = 0; i < 2; ++i) Frame();

  DataList& panelColor = s.yellowPanel.mesh->material->attributes.at("color");
  setValue(panelColor, 0, Vec4f{{0, 1, 0, 1}});
  MarkChanged(s.yellowPanel.mesh->material->dirtyAttributes, "color");
  SetShaderGlobal(*s.scene, "tint", Vec4f{{1, 0.5f, 1, 1}});
  s.blueSquare->transform = Translate(0.6f, 0.3f, 0);
  // A material value of a type that two pipelines draw: the second must see it too.
  setValue(s.green->attributes.at("shade"), 0, Vec4f{{1, 1, 1, 1}});
  MarkChanged(s.green->dirtyAttributes, "shade");

  for (int i = 0; i < 3; ++i) {
    Frame();
    SCOPED_TRACE("frame N+" + std::to_string(i));
    ExpectColor(capture.At(-0.65f, 0.35f), Srgb(0, 1, 0), "panel colour");
    ExpectColor(capture.At(0.3f, -0.5f), Srgb(1, 0.5f, 1), "tint and shade");
    ExpectColor(capture.At(-0.78f, -0.78f), Srgb(1, 0, 0), "red keeps its tint");  // (1, 0, 0) * tint
    ExpectColor(capture.At(0.7f, -0.5f), CLEAR_PIXEL, "where the blue square was");
    ExpectColor(capture.At(0.6f, 0.3f), Srgb(0, 0, 1), "where it is now");
  }
}

// After a change every frame in flight writes it once into its own copy, and later frames upload
// nothing: paying what one frame owes must not leave the other owing it again.
TEST_F(EngineGpu, OwedUploadsSettleOnceEveryFrameHasTheChange) {
  const Scene scene = LoadedSquare("settle");
  const Mesh square = scene->meshes.at(0);
  const UploadCounts& uploads = engine->renderer->scenedata.at(scene).uploads;
  const uint32_t inFlight = engine->renderer->swapchain.inFlightFrames;
  auto frameUploads = [&] {
    const UploadCounts before = uploads;
    RenderScene(*engine, scene);
    return UploadCounts{uploads.vertexWrites - before.vertexWrites, uploads.vertexBytes - before.vertexBytes,
                        uploads.uniformWrites - before.uniformWrites, uploads.uniformBytes - before.uniformBytes};
  };
  for (int i = 0; i < 3; ++i) {
    const UploadCounts quiet = frameUploads();
    EXPECT_EQ(quiet.vertexWrites + quiet.uniformWrites, 0u) << "a quiet frame after loading";
  }

  square->transform = Translate(0.1f, 0, 0);                // the instance transform: 64 bytes
  SetShaderGlobal(*scene, "tint", Vec4f{{1, 1, 1, 0.5f}});  // 16 bytes in each of the type's two pipelines
  for (uint32_t i = 0; i < inFlight + 4; ++i) {
    SCOPED_TRACE("frame N+" + std::to_string(i));
    const bool owed = i < inFlight;
    const UploadCounts frame = frameUploads();
    EXPECT_EQ(frame.vertexWrites, owed ? 1u : 0u);
    EXPECT_EQ(frame.vertexBytes, owed ? 64u : 0u);
    EXPECT_EQ(frame.uniformWrites, owed ? 2u : 0u);
    EXPECT_EQ(frame.uniformBytes, owed ? 32u : 0u);
  }
}

// A mesh of four instances in a row, of which only the first activeInstances are uploaded and drawn.
// Instances that become active receive their values (also those changed while inactive) before they
// are drawn; none active draws nothing.
TEST_F(EngineGpu, OnlyActiveInstancesAreUploadedAndDrawn) {
  const float xs[] = {-0.6f, -0.2f, 0.2f, 0.6f};
  Scene scene = NewScene("active instances");
  const Mesh row = Square(0, 0, 0.2f, Shade("red", {{1, 0, 0, 1}}));
  row->instanceTransforms.clear();
  for (float x : xs) row->instanceTransforms.push_back(Translate(x, 0, 0));
  row->activeInstances = 2;
  Add(*scene, row);
  AddShaderGlobal(*scene, "tint", Vec4f{{1, 1, 1, 1}});
  Load(scene);
  const SceneData& data = engine->renderer->scenedata.at(scene);
  test::FrameCapture capture;

  float y = 0;
  // One frame: the bytes it uploads, the instances its draw record draws and where squares show.
  auto frame = [&](const char* when, uint64_t bytes, int64_t drawn) {
    SCOPED_TRACE(when);
    const uint64_t before = data.uploads.vertexBytes;
    const std::string log = test::CaptureLog(LogLevel::lvlDebug, [&] { RenderScene(*engine, scene); });
    AddConsoleLogger(stdout);  // the capture took the handler away
    EXPECT_EQ(data.uploads.vertexBytes - before, bytes);
    EXPECT_EQ(data.layout.drawables.at(0).first.instanceCount, drawn);
    EXPECT_EQ(log.find("Draw Drawable(" + row->name + ",") != std::string::npos, drawn > 0) << "the draw call";
    for (int64_t i = 0; i < 4; ++i) {
      const float x = xs[i];
      ExpectColor(capture.At(x, y), i < drawn ? Srgb(1, 0, 0) : CLEAR_PIXEL, i < drawn ? "active" : "inactive");
      ExpectColor(capture.At(x, y == 0 ? 0.3f : 0), CLEAR_PIXEL, "elsewhere");
    }
  };
  frame("after loading", 0, 2);

  // Every instance moves; the two active ones' 128 bytes reach each frame's copy once.
  for (Mat4& transform : row->instanceTransforms) transform = Translate(0, 0.3f, 0) * transform;
  y = 0.3f;
  frame("moved, frame N", 128, 2);
  frame("moved, frame N+1", 128, 2);
  frame("moved, frame N+2", 0, 2);

  // The two that were inactive get their transforms worked out now, so the attribute changes and the
  // whole active part (256 bytes) reaches each frame's copy once.
  row->activeInstances = ALL_INSTANCES;
  frame("all active, frame N", 256, 4);
  frame("all active, frame N+1", 256, 4);
  frame("all active, frame N+2", 0, 4);

  row->activeInstances = 0;
  frame("none active", 0, 0);
  row->activeInstances = 3;
  frame("three active again", 0, 3);
}

TEST_F(EnginePicture, UnloadedSceneLoadsAndDrawsAgain) {
  PictureScene s;
  Start(s);
  UnloadScene(*engine, s.scene);
  EXPECT_FALSE(s.scene->loaded);
  EXPECT_FALSE(HasScene(*engine->renderer, s.scene));
  test::ExpectAssertion([&] { RenderScene(*engine, s.scene); },
                        "engine(162, 3) `engine.renderer.get.HasScene(scene)` Scene 'picture' has not been loaded yet");
  LoadScene(*engine, s.scene);
  EXPECT_TRUE(s.scene->loaded);
  Frame();
  ExpectPicture(s, "after loading again");
}

// Device memory the CPU cannot see, as on a discrete GPU: index and device-local vertex data go up
// through staging, and a change of the latter waits until no frame reads the buffer.
TEST_F(EnginePicture, DrawsFromMemoryTheCpuCannotSee) {
  memoryTestSwitches = {.notMappable = true, .notCoherent = true};
  PictureScene s;
  Start(s);
  ExpectPicture(s, "first frame");

  Transform(*s.greenSquare, "position", Translate(0, 0.6f, 0));
  for (int i = 0; i < 3; ++i) {
    Frame();
    SCOPED_TRACE("frame N+" + std::to_string(i));
    ExpectColor(capture.At(0.3f, -0.5f), CLEAR_PIXEL, "where the green square was");
    ExpectColor(capture.At(0.3f, 0.1f), Srgb(0, 1, 0), "where it is now");
  }
  UnloadScene(*engine, s.scene);
  memoryTestSwitches = {};
}

// The window resized from outside between frames: the swapchain is made anew and the picture follows.
TEST_F(EnginePicture, FollowsAResizedWindow) {
  if (!test::HaveTool("xdotool")) GTEST_SKIP() << "no xdotool";
  PictureScene s;
  Start(s);
  const uint32_t before = capture.width();

  std::istringstream ids(test::RunTool({"xdotool", "search", "--sync", "--name", "^vondrel engine test$"}).output);
  std::string id;
  ids >> id;
  ASSERT_FALSE(id.empty());
  // The size to come back to, as X knows it (under Wine the client area, a little less than asked for).
  std::istringstream geometry(test::RunTool({"xdotool", "getwindowgeometry", "--shell", id}).output);
  std::string width = "0", height = "0";
  for (std::string line; std::getline(geometry, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = line.substr(6);
    if (line.rfind("HEIGHT=", 0) == 0) height = line.substr(7);
  }
  for (auto [w, h] : {std::pair<std::string, std::string>{"480", "300"}, {width, height}}) {
    ASSERT_EQ(test::RunTool({"xdotool", "windowsize", "--sync", id, w, h}).exitCode, 0);
    const auto expected = static_cast<uint32_t>(std::stoul(w));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      UpdateInputs(*engine);
      Frame();
    } while (capture.width() != expected && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(capture.width(), expected);
    Frame();
    SCOPED_TRACE(w + "x" + h);
    ExpectColor(capture.At(-0.99f, -0.99f), CLEAR_PIXEL, "corner");
    ExpectColor(capture.At(-0.78f, -0.78f), Srgb(1, 0, 0), "red square");
    ExpectColor(capture.At(0.55f, -0.5f), Srgb(0, 0, 1), "blue over green");
  }
  EXPECT_EQ(capture.width(), before);
}

TEST_F(EngineGpu, RenderNeedsAnAcquiredFrame) {
  const Scene scene = LoadedSquare("order");
  Renderer& renderer = *engine->renderer;
  const char* message =
      "renderer(409, 3) `renderer.nextFrameReady` startNewFrame() must be called before calling render()";
  test::ExpectAssertion([&] { Render(renderer, scene); }, message);
  ASSERT_TRUE(StartNewFrame(renderer));
  const uint32_t frame = renderer.swapchain.currentInFlight;
  Render(renderer, scene);
  EXPECT_EQ(renderer.swapchain.currentInFlight, (frame + 1) % 2);
  test::ExpectAssertion([&] { Render(renderer, scene); }, message);
}

TEST_F(EngineGpu, LoadAndFrameLogLines) {
  Scene scene = NewScene("logged");
  Add(*scene, Square(0, 0, 0.5f, Shade("red", {{1, 0, 0, 1}})));
  AddShaderGlobal(*scene, "tint", Vec4f{{1, 1, 1, 1}});
  const std::string load = test::CaptureLog(LogLevel::lvlDebug, [&] { Load(scene); });
  SetShaderGlobal(*scene, "tint", Vec4f{{1, 1, 1, 0.5f}});
  const std::string frame = test::CaptureLog(LogLevel::lvlDebug, [&] { RenderScene(*engine, scene); });
  AddConsoleLogger(stdout);  // the capture took the handler away
  for (const char* line :
       {"DEBUG start loading scene 'logged'\n", "DEBUG Update uniforms because 'forceAll' was given\n",
        "DEBUG Update mesh attribute position\n", "DEBUG done loading scene 'logged'\n"})
    EXPECT_NE(load.find(line), std::string::npos) << line << load;
  for (const char* line : {"DEBUG Update uniforms because of dirty scene globals: [\"tint\"]\n",
                           "DEBUG   update uniform 'tint' with value: [(1.00000  1.00000  1.00000  0.50000)]\n",
                           "DEBUG Scene buffers:\n", "DEBUG Start shaderPipeline for 'colored'\n"})
    EXPECT_NE(frame.find(line), std::string::npos) << line << frame;
  EXPECT_EQ(frame.find("Update mesh attribute"), std::string::npos) << "nothing of the mesh changed";
}

// Panels sharing one texture: it is uploaded once and destroyed once (a second destruction would be a
// validation error).
TEST_F(EngineGpu, SharedTextureIsUploadedAndDestroyedOnce) {
  const Texture shared = Pixel("shared", {255, 0, 0, 255});
  Scene scene = NewScene("shared texture");
  const Panel left = MakePanel(-0.5f, 0, 0.2f, {{1, 1, 1, 1}}, shared);
  const Panel right = MakePanel(0.5f, 0, 0.2f, {{1, 1, 1, 1}}, shared);
  Add(*scene, left);
  Add(*scene, right);
  Load(scene);
  const SceneData& data = engine->renderer->scenedata.at(scene);
  const std::vector<VulkanTexture>& textures = data.shaderData.begin()->second.textures.at("panelTexture");
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0].image.vk, textures[1].image.vk);
  test::FrameCapture capture;
  RenderScene(*engine, scene);
  ExpectColor(capture.At(-0.4f, 0.1f), Srgb(1, 0, 0), "left panel");
  UnloadScene(*engine, scene);
}

TEST_F(EngineGpu, SecondRendererAndSecondLoadAreRefused) {
  test::ExpectAssertion([&] { InitRenderer(*engine, {}, CLEAR, false, false, 2, VK_SAMPLE_COUNT_1_BIT); },
                        "engine(120, 3) `not engine.renderer.isSome` ");
  const Scene scene = LoadedSquare("twice");
  test::ExpectAssertion([&] { LoadScene(*engine, scene); }, "engine(145, 3) `not scene.loaded` ");
  test::ExpectAssertion([&] { SetupDrawableBuffers(*engine->renderer, scene); },
                        "renderer(110, 3) `not (scene in renderer.scenedata)` ");
}

TEST_F(EngineGpu, MinimisedWindowDrawsNothing) {
  const Scene scene = LoadedSquare("minimised");
  test::FrameCapture capture;
  input.windowIsMinimized = true;
  RenderScene(*engine, scene);
  EXPECT_EQ(capture.frames(), 0);
  input.windowIsMinimized = false;
  RenderScene(*engine, scene);
  EXPECT_EQ(capture.frames(), 1);
}

// The font shader has 16 atlas slots: 16 texts load and draw, a 17th fails the texture count check
// before anything is made on the GPU.
TEST_F(EngineGpu, SixteenTextsFitTheFontShader) {
  Scene scene = NewScene("texts");
  std::vector<Text> texts;
  for (int i = 0; i < 17; ++i) {
    texts.push_back(InitText(TestFont(), U"H", 1, {{1, 1, 1, 1}}, VerticalAlignment::Top, HorizontalAlignment::Left, 0,
                             Scale(0.001f, 0.001f, 1)));
    if (i < 16) Add(*scene, texts.back());
  }
  Scene crowded = NewScene("crowded");
  for (const Text& text : texts) Add(*crowded, text);
  test::ExpectAssertion(
      [&] { LoadScene(*engine, crowded); },
      "renderer(251, 7) `(shaderSampler.arrayCount == 0 and textures.len == 1) or shaderSampler.arrayCount >= "
      "textures.len` Shader assigned to render 'default-text-material-type' expected 16 textures for 'fontAtlas' but "
      "got 17");
  EXPECT_FALSE(crowded->loaded);
  EXPECT_FALSE(HasScene(*engine->renderer, crowded));

  Load(scene);
  test::FrameCapture capture;
  RenderScene(*engine, scene);
  EXPECT_EQ(capture.frames(), 1);
}

// An empty text (no slots) sits in a loaded scene and draws nothing.
TEST_F(EngineGpu, EmptyTextLoadsAndDraws) {
  Scene scene = NewScene("empty text");
  const Text empty =
      InitText(TestFont(), U"", 0, {{1, 1, 1, 1}}, VerticalAlignment::Top, HorizontalAlignment::Left, 0, Unit4);
  const Text one = InitText(TestFont(), U"H", 1, {{1, 1, 1, 1}}, VerticalAlignment::Top, HorizontalAlignment::Left, 0,
                            Scale(0.001f, 0.001f, 1));
  Add(*scene, one);
  Add(*scene, empty);
  Load(scene);
  test::FrameCapture capture;
  RenderScene(*engine, scene);
  EXPECT_EQ(capture.frames(), 1);
}

// Instances added to a loaded mesh outgrow its slot: the upload is refused instead of overwriting the
// next mesh's data.
TEST_F(EngineGpu, AnAttributeOutgrowingItsSlotIsRefused) {
  PictureScene s;
  Scene scene = NewScene("grown");
  Mesh first = Square(0, 0, 0.5f, s.red);
  Add(*scene, first);
  Add(*scene, Square(0.5f, 0, 0.5f, s.red));
  AddShaderGlobal(*scene, "tint", Vec4f{{1, 1, 1, 1}});
  Load(scene);
  first->instanceTransforms.push_back(Translate(0.1f, 0, 0));
  test::ExpectError([&] { UpdateMeshData(*engine->renderer, scene, false); }, "Exception",
                    "Mesh '" + first->name +
                        "' attribute 'transform' has 128 bytes but the scene laid out 64 bytes for it when it was "
                        "loaded; load the scene again after changing its size");
  first->instanceTransforms.pop_back();
  UpdateMeshData(*engine->renderer, scene, false);
}

}  // namespace
}  // namespace vondrel
