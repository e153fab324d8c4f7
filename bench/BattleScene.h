#pragma once
// The demo's battle, headless, as the benchmarks draw it: fish swimming on the layer-9 collision
// world, bullets flown and bounced by bulletcontrol (kinematic trigger spheres), a scrolling seabed,
// all drawn every frame at 720x1280 through the demo's perspective camera on the manual clock.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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

namespace shoal::bench {

using namespace engine;

constexpr int kBattleWidth = 720, kBattleHeight = 1280;

inline std::shared_ptr<Sprite> Solid(int w, int h, uint32_t rgba, const char* name) {
  auto t = std::make_shared<Texture2D>(w, h, name);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->SetPixel(x, y, ((x + y) % 7 == 0) ? 0xFFFFFFFFu : rgba);
  return Sprite::Create(t);
}

// A flat sprite below `parent`, lying on the ground as the demo's templates have it.
inline void Body(App& app, SceneObject* parent, std::shared_ptr<Sprite> sprite, int order) {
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

  // Drawn by the headless renderer of `kind` (SHOAL_RENDERER's when none).
  Battle(int fishCount, int bulletCount, std::optional<OffscreenKind> kind = std::nullopt) : app(Options()) {
    App::Scope scope(app);
    app.Get<Screen>().SetResolution(kBattleWidth, kBattleHeight);
    graphics = &app.Get<Graphics>();
    graphics->SetRenderer(SdlRenderer::CreateOffscreen(kBattleWidth, kBattleHeight, kind));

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

}  // namespace shoal::bench
