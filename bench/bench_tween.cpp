// A frame's tween phase advancing 1 000 and 10 000 running position tweens (loops forever, so the
// count stays put), each on its own node. Reported counter: ns_per_tween (cost of one tween's
// advance); the 1 000 and 10 000 runs should cost about the same per tween.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"

namespace {

void BM_TweenFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  engine::AppOptions o;
  o.manualClock = true;
  engine::App app(o);
  engine::App::Scope scope(app);
  for (int i = 0; i < count; ++i) {
    engine::Node* n = app.scene().CreateObject("t" + std::to_string(i))->node();
    engine::tween::DOMove(n, {float(i % 17), 1, float(i % 5)}, 1.0f + float(i % 7) * 0.1f)
        ->SetEase(engine::EaseFromCode(i % engine::kEaseCodeCount))
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  auto& tweens = engine::tween::Manager();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) tweens.Update(1.0 / 60.0, 1.0 / 60.0);
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (tweens.Count() != count) state.SkipWithError("tweens ended");
  state.counters["ns_per_tween"] = ns / (double(count) * double(state.iterations()));
}
BENCHMARK(BM_TweenFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
