// The headless battle frame (100 fish, 150 bullets, the seabed; see BattleScene.h) on the two headless
// renderers side by side: SDL's OpenGL renderer on the offscreen video driver (EGL: Mesa's llvmpipe
// on a machine without a GPU) against SDL's software renderer. A frame is App::Step and
// SdlRenderer::Finish, which waits until the drawing is done (OpenGL draws behind the caller's back,
// on its own threads). Wall time: the frame is ready when its pixels are. Ten repetitions of each,
// interleaved in random order; the ratios of the best and of the median frames are printed at the
// end (target: OpenGL at most 0.3x software).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BattleScene.h"
#include "bench/BenchSupport.h"

using namespace engine;
using shoal::bench::Battle;

namespace {

constexpr int kFish = 100, kBullets = 150;

// One battle per renderer, made on first use and kept for every repetition.
Battle& BattleOn(OffscreenKind kind) {
  static std::map<OffscreenKind, std::unique_ptr<Battle>> battles;
  auto& b = battles[kind];
  if (!b) {
    b = std::make_unique<Battle>(kFish, kBullets, kind);
    App::Scope scope(b->app);
    b->app.RunFrames(2);  // warm: textures uploaded, the collision world built
  }
  return *b;
}

void BM_BattleFrame(benchmark::State& state) {
  const auto kind = static_cast<OffscreenKind>(state.range(0));
  Battle& b = BattleOn(kind);
  App::Scope scope(b.app);
  if (kind == OffscreenKind::Gl && std::string(b.graphics->renderer().name()) != "sdl-gl") {
    state.SkipWithError("no OpenGL renderer");
    return;
  }
  for (auto _ : state) {
    b.app.Step();
    static_cast<SdlRenderer&>(b.graphics->renderer()).Finish();
  }
  state.counters["triangles"] = double(b.graphics->lastFrame().triangleCount());
}
BENCHMARK(BM_BattleFrame)
    ->Name("BM_BattleFrameGl")
    ->Arg(int(OffscreenKind::Gl))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(10);
BENCHMARK(BM_BattleFrame)
    ->Name("BM_BattleFrameSoftware")
    ->Arg(int(OffscreenKind::Software))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
  if (!shoal::bench::InitializeInterleaved(argc, argv)) return 1;
  shoal::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto best = reporter.Ratio("BM_BattleFrameGl", "BM_BattleFrameSoftware");
  auto median = reporter.MedianRatio("BM_BattleFrameGl", "BM_BattleFrameSoftware");
  if (best && median)
    std::printf("\nheadless battle frame, OpenGL / software: best %.3fx, median %.3fx (target <= 0.3x)\n",
                *best, *median);
  benchmark::Shutdown();
  return 0;
}
