// CPU time of one level update (the board, the enemy and ten ball steps against the whole enemy) and of
// one update of a 600-particle background dust. Run: build/bench/game/game_bench.
#include <benchmark/benchmark.h>

#include "game/levels.hpp"
#include "game/particles.hpp"
#include "game_state.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

// The first level, reset, with the ball in flight.
LevelObject& flyingLevel() {
  test::ResetGameState();
  LevelObject& level = *test::Levels()[0];
  resetLevel(level);
  level.player.ballResting = false;
  return level;
}

// One frame of 16.7 ms (ten ball steps) with the ball flying sideways from (0.5, y).
int frameFrom(LevelObject& level, float y, float& t) {
  level.ball.mesh->transform = Translate(0.5f, y, 0);
  level.ball.direction = {1, 0};
  t += 0.0167f;
  return update(level, t, 0.0167f);
}

// The ball just below the intact enemy: every step tests every triangle and none is struck.
void LevelUpdate(benchmark::State& state) {
  LevelObject& level = flyingLevel();
  float t = 1;
  for (auto _ : state) benchmark::DoNotOptimize(frameFrom(level, 0.6f, t));
  if (level.enemy.health != static_cast<int>(level.enemy.intactPositions.size() / 3)) state.SkipWithError("enemy hit");
}
BENCHMARK(LevelUpdate);

// The ball in the middle of the enemy: every step runs the exact test on the triangles around it.
// The enemy is restored outside the timing after each frame.
void LevelUpdateInsideTheEnemy(benchmark::State& state) {
  LevelObject& level = flyingLevel();
  float t = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frameFrom(level, 0.3f, t));
    state.PauseTiming();
    resetEnemy(level.enemy);
    state.ResumeTiming();
  }
}
BENCHMARK(LevelUpdateInsideTheEnemy);

// The background dust after its run-ahead: a few dozen specks alive, births at three per second.
void DustUpdate(benchmark::State& state) {
  test::ResetGameState();
  ParticleSystem dust = createBackgroundParticles({0.4f, 0.4f, 0.4f, 0.1f}, 600);
  double t = 1.0;
  for (int i = 0; i <= 100; ++i) update(dust, 0.1f, t += 0.1);
  for (auto _ : state) update(dust, 0.0167f, t += 0.0167);
}
BENCHMARK(DustUpdate);

// 600 particles all alive: the worst case of the same update.
void FullParticleUpdate(benchmark::State& state) {
  test::ResetGameState();
  ParticleSystem dust = createBackgroundParticles({0.4f, 0.4f, 0.4f, 0.1f}, 600);
  dust.rate = 1e9f;
  double t = 1.0;
  for (int i = 0; i < 600; ++i) update(dust, 0.0167f, t += 0.0167);
  for (auto _ : state) update(dust, 0.0167f, t += 0.0167);
}
BENCHMARK(FullParticleUpdate);

}  // namespace
}  // namespace quorvath

BENCHMARK_MAIN();
