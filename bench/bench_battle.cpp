// The demo's battle, headless, drawing included: fish swimming on the layer-9 collision world, bullets
// flown and bounced by bulletcontrol (kinematic trigger spheres), a scrolling seabed, all drawn every
// frame at 720x1280 through the demo's perspective camera by the headless renderer SHOAL_RENDERER
// picks (OpenGL when there is one; bench_headless_renderer compares the two). 20 s of game time on
// the manual clock (1 200 frames) with 100 fish and 150 bullets, then 200 and 300.
// Reported per run: the mean, 99th-percentile and longest frame (wall time of App::Step), the 99th
// percentile as a share of a 60-frames-a-second budget, and the trigger contacts seen.
// Target: twice the objects cost at most 2.2x (the frame grows linearly with what is on screen).
// BM_BattleEffects adds what a catch brings, as the demo's scripts make it: coins (user-interface
// images on a canvas) flying along curves by tweens, nets (sprites) opening and fading, "+N" labels
// (texts) rising, the camera shaking; 20 coin flights in the air at every moment. Target: the frame
// with 100 fish, 150 bullets and 20 coin flights costs at most 1.3x the frame without them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/BattleScene.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

using namespace engine;
using shoal::bench::Battle;

namespace {

constexpr int kFrames = 1200;

// The payoff of catches on top of a battle: `coins` coins always in flight (a flight of 0.9 s from a
// random fish to the gold counter, along a quadratic curve, started again when it lands), a net and a
// label per five coins, and the camera shaking.
struct Payoff {
  Battle& battle;
  std::vector<SceneObject*> coins, nets, labels;
  std::mt19937 rng{11};
  Payoff(Battle& b, int coinCount) : battle(b) {
    App& app = b.app;
    SceneObject* canvas = app.scene().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    canvas->rectNode()->sizeDelta = {float(shoal::bench::kBattleWidth), float(shoal::bench::kBattleHeight)};
    auto coin = shoal::bench::Solid(40, 40, 0xFFD040FFu, "coin");
    auto net = shoal::bench::Solid(96, 96, 0xFFFFFF80u, "net");
    for (int i = 0; i < coinCount; ++i) {
      SceneObject* c = app.scene().CreateObject("Coin", canvas->node(), true);
      c->rectNode()->sizeDelta = {44, 44};
      c->AddComponent<Image>()->sprite = coin;
      coins.push_back(c);
      Fly(c, float(i) * 0.045f);
    }
    for (int i = 0; i < (coinCount + 4) / 5; ++i) {
      SceneObject* n = app.scene().CreateObject("Net");
      n->node()->SetEulerAngles({90, 0, 0});
      auto* r = n->AddComponent<SpriteRenderer>();
      r->sprite = net;
      r->sortingOrder = 5;
      nets.push_back(n);
      Open(n, float(i) * 0.1f);
      SceneObject* l = app.scene().CreateObject("Label", canvas->node(), true);
      l->rectNode()->sizeDelta = {240, 64};
      auto* t = l->AddComponent<Text>();
      t->SetText("+" + std::to_string(50 * (i + 1)));
      t->fontSize = 44;
      labels.push_back(l);
      Rise(l, float(i) * 0.2f);
    }
    Node* camera = app.scene().Find("Main Camera")->node();
    tween::To<float>(
        camera, [] { return 0.0f; },
        [camera](const float& t) {
          camera->SetPosition({0.1f * std::sin(t * 70), 11.75f, -11 + 0.1f * std::cos(t * 53)});
        },
        1.0f, 0.5f)
        ->SetLoops(-1);
  }
  Vector3 FishPoint() {
    std::uniform_int_distribution<size_t> pick(0, battle.fish.size() - 1);
    return battle.fish[pick(rng)]->node()->position();
  }
  void Fly(SceneObject* c, float delay) {
    const Vector3 from = FishPoint();
    const float ax = (from.x + 3.6f) * 100, ay = (from.z + 9.6f) * 60, tx = 110, ty = 1244;
    const float cx = (ax + tx) / 2 + 120, cy = std::max(ay, ty) + 160;
    RectNode* r = c->rectNode();
    tween::To<float>(
        c, [] { return 0.0f; },
        [r, ax, ay, tx, ty, cx, cy](const float& t) {
          const float u = 1 - t;
          r->SetAnchoredPosition(
              {u * u * ax + 2 * u * t * cx + t * t * tx, u * u * ay + 2 * u * t * cy + t * t * ty});
        },
        1.0f, 0.9f)
        ->SetDelay(delay)
        .SetEase(Ease::InQuad)
        .OnComplete([this, c] { Fly(c, 0); });
  }
  void Open(SceneObject* n, float delay) {
    n->node()->SetPosition(FishPoint());
    Node* node = n->node();
    auto* r = n->GetComponent<SpriteRenderer>();
    tween::To<float>(
        n, [] { return 0.3f; },
        [node, r](const float& s) {
          node->SetLocalScale({s, s, s});
          r->color.a = 1.3f - s;
        },
        1.2f, 0.55f)
        ->SetDelay(delay)
        .OnComplete([this, n] { Open(n, 0); });
  }
  void Rise(SceneObject* l, float delay) {
    const Vector3 at = FishPoint();
    RectNode* r = l->rectNode();
    const float x = (at.x + 3.6f) * 100, y = (at.z + 9.6f) * 60;
    tween::To<float>(
        l, [] { return 0.0f; },
        [r, x, y](const float& t) {
          r->SetAnchoredPosition({x, y + 60 * t});
        },
        1.0f, 1.5f)
        ->SetDelay(delay)
        .OnComplete([this, l] { Rise(l, 0); });
  }
};

void BM_Battle(benchmark::State& state) {
  const int fishCount = int(state.range(0)), bulletCount = int(state.range(1));
  const int coinCount = state.range(2) > 0 ? int(state.range(2)) : 0;
  std::vector<double> frames;
  size_t contacts = 0, triangles = 0;
  for (auto _ : state) {
    Battle battle(fishCount, bulletCount);
    App::Scope scope(battle.app);
    std::optional<Payoff> payoff;
    if (coinCount > 0) payoff.emplace(battle, coinCount);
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
    ->Args({100, 150, 0})
    ->Args({200, 300, 0})
    ->Args({100, 150, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"fish", "bullets", "coins"});

}  // namespace

BENCHMARK_MAIN();
