// The demo's battle, headless, drawing included: fish swimming on the layer-9 collision world, bullets
// flown and bounced by bulletcontrol (kinematic trigger spheres), a scrolling seabed, all drawn every
// frame at 720x1280 through the demo's perspective camera by the headless renderer SHOAL_RENDERER
// picks (OpenGL when there is one; bench_headless_renderer compares the two). 20 s of game time on
// the manual clock (1 200 frames) with 100 fish and 150 bullets, then 200 and 300.
// Reported per run: the mean, 99th-percentile and longest frame (wall time of App::Step), the 99th
// percentile as a share of a 60-frames-a-second budget, and the trigger contacts seen.
// Target: twice the objects cost at most 2.2x (the frame grows linearly with what is on screen).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include "bench/BattleScene.h"

using namespace engine;
using shoal::bench::Battle;

namespace {

constexpr int kFrames = 1200;

void BM_Battle(benchmark::State& state) {
  const int fishCount = int(state.range(0)), bulletCount = int(state.range(1));
  std::vector<double> frames;
  size_t contacts = 0, triangles = 0;
  for (auto _ : state) {
    Battle battle(fishCount, bulletCount);
    App::Scope scope(battle.app);
    battle.app.RunFrames(2);  // warm: textures uploaded, the collision world built
    frames.clear();
    frames.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      const auto start = std::chrono::steady_clock::now();
      battle.app.Step();
      frames.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    contacts = battle.contacts;
    triangles = battle.graphics->lastFrame().triangleCount();
  }
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
  const double p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
  state.counters["mean_ms"] = mean;
  state.counters["p99_ms"] = p99;
  state.counters["max_ms"] = sorted.back();
  state.counters["p99_of_60fps_budget"] = p99 / (1000.0 / 60.0);
  state.counters["contacts"] = double(contacts);
  state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_Battle)
    ->Args({100, 150})
    ->Args({200, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"fish", "bullets"});

}  // namespace

BENCHMARK_MAIN();
