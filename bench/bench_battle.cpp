// The demo's battle, headless, drawing included: fish swimming on the layer-9 collision world, bullets
// flown and bounced by bulletcontrol (kinematic trigger spheres), a scrolling seabed, all drawn every
// frame by SDL's software renderer at 720x1280 through the demo's perspective camera. 20 s of game
// time on the manual clock (1 200 frames) with 100 fish and 150 bullets, then 200 and 300.
// Reported per run: the mean, 99th-percentile and longest frame (wall time of App::Step), the 99th
// percentile as a share of a 60-frames-a-second budget, and the trigger contacts seen.
// Target: twice the objects cost at most 2.2x (the frame grows linearly with what is on screen).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/input/Screen.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "scene/bulletcontrol.h"

using namespace engine;

namespace {

constexpr int kWidth = 720, kHeight = 1280, kFrames = 1200;

std::shared_ptr<Sprite> Solid(int w, int h, uint32_t rgba, const char* name) {
  auto t = std::make_shared<Texture2D>(w, h, name);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->SetPixel(x, y, ((x + y) % 7 == 0) ? 0xFFFFFFFFu : rgba);
  return Sprite::Create(t);
}

// A flat sprite below `parent`, lying on the ground as the demo's templates have it.
void Body(App& app, SceneObject* parent, std::shared_ptr<Sprite> sprite, int order) {
  SceneObject* body = app.scene().CreateObject("Body", parent->node());
  body->node()->SetLocalEulerAngles({90, 0, 0});
  auto* r = body->AddComponent<SpriteRenderer>();
  r->sprite = std::move(sprite);
  r->sortingOrder = order;
}

struct Battle {
  App app;
  std::vector<SceneObject*> fish;
  std::vector<float> phase;
  size_t contacts = 0;
  Graphics* graphics = nullptr;
  SpriteRenderer* seabed = nullptr;

  Battle(int fishCount, int bulletCount) : app(Options()) {
    App::Scope scope(app);
    app.Get<Screen>().SetResolution(kWidth, kHeight);
    graphics = &app.Get<Graphics>();
    graphics->SetRenderer(SdlRenderer::CreateOffscreen(kWidth, kHeight));

    SceneObject* c = app.scene().CreateObject("Main Camera");
    c->tag = "MainCamera";
    auto* cam = c->AddComponent<Camera>();
    cam->fieldOfView = 65;
    c->node()->SetPosition({0, 11.75f, -11});
    c->node()->SetEulerAngles({57, 0, 0});

    SceneObject* ground = app.scene().CreateObject("Seabed");
    ground->node()->SetPosition({0, 0, 2.5f});
    ground->node()->SetEulerAngles({90, 0, 0});
    ground->node()->SetLocalScale({4.2f, 4.2f, 1});
    seabed = ground->AddComponent<SpriteRenderer>();
    seabed->sprite = Solid(360, 640, 0x1A3C78FFu, "seabed");

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-3.2f, 3.2f), z(-7.5f, 8.5f), turn(0, 360), p(0, 6.283f);
    auto fishSprite = Solid(96, 56, 0xF08020FFu, "fish");
    for (int i = 0; i < fishCount; ++i) {
      SceneObject* f = app.scene().CreateObject("fish");
      f->layer = 9;
      f->node()->SetPosition({x(rng), 0.45f, z(rng)});
      f->AddComponent<SphereCollider>()->radius = 0.42f;
      Body(app, f, fishSprite, 2);
      fish.push_back(f);
      phase.push_back(p(rng));
    }
    auto shell = Solid(28, 28, 0xFFA040FFu, "shell");
    for (int i = 0; i < bulletCount; ++i) {
      SceneObject* b = app.scene().CreateObject("bullet");
      b->node()->SetPosition({x(rng), 0.45f, z(rng)});
      b->node()->SetEulerAngles({0, turn(rng), 0});
      auto* sphere = b->AddComponent<SphereCollider>();
      sphere->radius = 0.16f;
      sphere->isTrigger = true;
      auto* body = b->AddComponent<Rigidbody>();
      body->isKinematic = true;
      body->useGravity = false;
      auto* ctl = b->AddComponent<shoal::bulletcontrol>();
      ctl->speed = 9;
      ctl->SetDelegate([] {}, [this](SceneObject*) { ++contacts; });
      Body(app, b, shell, 3);
    }
    // The fish swim as the scripts move them: a position set by code every frame.
    app.AddHook(FramePhase::FrameStart, [this] {
      const float t = float(app.time().time);
      for (size_t i = 0; i < fish.size(); ++i) {
        Vector3 at = fish[i]->node()->position();
        const float a = t * 0.8f + phase[i];
        at.x = std::clamp(at.x + 0.02f * std::cos(a), -3.4f, 3.4f);
        at.z = std::clamp(at.z + 0.02f * std::sin(a), -8.5f, 9.5f);
        fish[i]->node()->SetPosition(at);
        fish[i]->node()->SetEulerAngles({0, -a * 57.2958f, 0});
      }
      seabed->material.mainTextureOffset.y = std::fmod(t * 0.03f, 1.0f);
    });
  }
  static AppOptions Options() {
    AppOptions o;
    o.manualClock = true;
    return o;
  }
};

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
