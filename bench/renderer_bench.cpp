// The renderer's per-frame CPU work and one whole frame: UpdateMeshData + UpdateUniformData for scenes
// of 10, 100 and 1,000 meshes with 10 of them moved each frame (with the vertex bytes uploaded per
// frame), and RenderScene of the 1,000-mesh scene on the software driver (wall time: the frame waits
// for the GPU). Then a level's particles as one mesh of 6,600 instances whose live ones move every
// frame, with all of them active (6600) or only the live range (300): the per-frame uploads with
// their bytes, and whole frames. Runs its own Xvfb.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/imagetypes.hpp"
#include "core/matrix.hpp"
#include "core/vulkanapi.hpp"
#include "engine.hpp"
#include "mesh.hpp"
#include "platform/window.hpp"
#include "scene.hpp"
#include "support/xvfb.hpp"

namespace vondrel {
namespace {

constexpr int CHANGED_PER_FRAME = 10;

Engine& BenchEngine() {
  static Engine engine = [] {
    static test::Xvfb xvfb;
    if (!xvfb.running()) {
      std::fprintf(stderr, "Xvfb: %s\n", xvfb.error().c_str());
      std::exit(1);
    }
    initVulkanApi();
    InitWindowModule();
    InitImageTypes();
    engineTestSwitches.startAudio = false;
    Engine e = InitEngine("vondrel bench", false, VK_MAKE_API_VERSION(0, 1, 3, 0), {});
    InitRenderer(e, {}, Vec4f{{0, 0, 0, 1}}, false, false, 2, VK_SAMPLE_COUNT_1_BIT);
    return e;
  }();
  return engine;
}

// n small squares of the empty material in a grid, loaded.
struct BenchScene {
  Scene scene;
  std::vector<Mesh> meshes;
};

BenchScene LoadedScene(int n) {
  BenchScene s{NewScene("bench " + std::to_string(n)), {}};
  const MaterialData material = InitMaterialData(EMPTY_MATERIAL);
  for (int i = 0; i < n; ++i) {
    Mesh mesh = Rect(0.02f, 0.02f, "#FFFFFFFF", material);
    mesh->transform =
        Translate(-0.95f + 0.06f * static_cast<float>(i % 32), -0.95f + 0.06f * static_cast<float>(i / 32), 0);
    Add(*s.scene, mesh);
    s.meshes.push_back(mesh);
  }
  LoadScene(BenchEngine(), s.scene);
  return s;
}

// The per-frame uploads of a loaded scene, `move(frame)` changing it before each, with the vertex
// bytes uploaded per frame. Each frame in flight comes in turn, as Render would advance them (no
// frame is recorded).
template <class Move>
void UploadFrames(benchmark::State& state, const Scene& scene, Move move) {
  Renderer& renderer = *BenchEngine().renderer;
  const UploadCounts& uploads = renderer.scenedata.at(scene).uploads;
  const uint64_t before = uploads.vertexBytes;
  int frame = 0;
  for (auto _ : state) {
    move(frame++);
    UpdateMeshData(renderer, scene, false);
    UpdateUniformData(renderer, scene, false);
    renderer.swapchain.currentInFlight = (renderer.swapchain.currentInFlight + 1) % renderer.swapchain.inFlightFrames;
  }
  state.counters["bytes/frame"] =
      static_cast<double>(uploads.vertexBytes - before) / static_cast<double>(state.iterations());
}

// Moves the next CHANGED_PER_FRAME meshes a little.
void MoveSome(BenchScene& s, int frame) {
  for (int k = 0; k < CHANGED_PER_FRAME; ++k) {
    Mesh& mesh = s.meshes[static_cast<size_t>((frame * CHANGED_PER_FRAME + k) % static_cast<int>(s.meshes.size()))];
    mesh->transform = Translate(0.001f, 0, 0) * mesh->transform;
  }
}

void BM_UploadsPerFrame(benchmark::State& state) {
  BenchScene s = LoadedScene(static_cast<int>(state.range(0)));
  UploadFrames(state, s.scene, [&](int frame) { MoveSome(s, frame); });
  UnloadScene(BenchEngine(), s.scene);
}
BENCHMARK(BM_UploadsPerFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RenderScene(benchmark::State& state) {
  Engine& engine = BenchEngine();
  BenchScene s = LoadedScene(static_cast<int>(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    MoveSome(s, frame++);
    RenderScene(engine, s.scene);
  }
  UnloadScene(engine, s.scene);
}
BENCHMARK(BM_RenderScene)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int64_t PARTICLES = 6600;
constexpr int64_t LIVE_PARTICLES = 300;

// A loaded scene of one particle mesh: PARTICLES small squares, the first LIVE_PARTICLES of them live.
struct ParticleScene {
  Scene scene;
  Mesh mesh;
};

ParticleScene LoadedParticles(int64_t active) {
  ParticleScene s{NewScene("particles " + std::to_string(active)),
                  Rect(0.01f, 0.01f, "#FFFFFFFF", InitMaterialData(EMPTY_MATERIAL))};
  s.mesh->applyMeshTransformToInstances = false;
  s.mesh->instanceTransforms.assign(PARTICLES, Mat4{});
  s.mesh->activeInstances = active;
  Add(*s.scene, s.mesh);
  LoadScene(BenchEngine(), s.scene);
  return s;
}

// The live particles drift; the dead keep their zero transform.
void MoveParticles(ParticleScene& s, int frame) {
  const float x = -0.9f + 0.0001f * static_cast<float>(frame % 10000);
  for (int64_t i = 0; i < LIVE_PARTICLES; ++i)
    s.mesh->instanceTransforms[static_cast<size_t>(i)] = Translate(x, -0.9f + 0.006f * static_cast<float>(i), 0);
}

void BM_ParticleUploads(benchmark::State& state) {
  ParticleScene s = LoadedParticles(state.range(0));
  UploadFrames(state, s.scene, [&](int frame) { MoveParticles(s, frame); });
  UnloadScene(BenchEngine(), s.scene);
}
BENCHMARK(BM_ParticleUploads)->Arg(PARTICLES)->Arg(LIVE_PARTICLES)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrame(benchmark::State& state) {
  Engine& engine = BenchEngine();
  ParticleScene s = LoadedParticles(state.range(0));
  int frame = 0;
  for (auto _ : state) {
    MoveParticles(s, frame++);
    RenderScene(engine, s.scene);
  }
  UnloadScene(engine, s.scene);
}
BENCHMARK(BM_ParticleFrame)->Arg(PARTICLES)->Arg(LIVE_PARTICLES)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vondrel

BENCHMARK_MAIN();
