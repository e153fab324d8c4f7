// One frame at 720x1280 in which a camera draws 200 fish (layer 8) into a 256x256 render texture that a
// sprite shows on the screen, against the same frame with that camera switched off: the cost of a
// shadow's picture. On the headless renderer SHOAL_RENDERER picks (OpenGL when there is one; the
// software renderer with SHOAL_RENDERER=software). A frame is Graphics::Render and
// SdlRenderer::Finish (until its pixels are drawn), wall time; the two run interleaved, five
// repetitions each, and the ratios of the best and of the median frames are printed at the end
// (target: at most 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/BenchSupport.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

using namespace engine;

namespace {

constexpr int kWidth = 720, kHeight = 1280, kFish = 200, kSide = 256;

struct ShadowScene {
  App app;
  Graphics* graphics;
  Camera* shadowCamera;
  std::shared_ptr<Texture2D> target;

  ShadowScene() : app(Options()) {
    App::Scope scope(app);
    app.Get<Screen>().SetResolution(kWidth, kHeight);
    graphics = &app.Get<Graphics>();
    graphics->SetRenderer(SdlRenderer::CreateOffscreen(kWidth, kHeight));

    SceneObject* main = app.scene().CreateObject("Main Camera");
    main->tag = "MainCamera";
    main->node()->SetPosition({0, 0, -10});
    Camera* mc = main->AddComponent<Camera>();
    mc->orthographic = true;
    mc->cullingMask = ~(1 << 8);

    target = std::make_shared<Texture2D>(kSide, kSide, "shadow");
    SceneObject* sc = app.scene().CreateObject("ShadowCam");
    sc->node()->SetPosition({10, 0, -10});
    shadowCamera = sc->AddComponent<Camera>();
    shadowCamera->orthographic = true;
    shadowCamera->orthographicSize = 2;
    shadowCamera->cullingMask = 1 << 8;
    shadowCamera->targetTexture = target;

    auto atlas = std::make_shared<Texture2D>(64, 64, "fish");
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) atlas->SetPixel(x, y, 0x2080C0FFu ^ (uint32_t(x * 7 + y * 3) << 8));
    auto fish = Sprite::Create(atlas);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(8.5f, 11.5f), y(-1.5f, 1.5f), angle(0, 360);
    for (int i = 0; i < kFish; ++i) {
      SceneObject* o = app.scene().CreateObject("fish");
      o->layer = 8;
      o->node()->SetPosition({x(rng), y(rng), 0});
      o->node()->SetEulerAngles({0, 0, angle(rng)});
      o->AddComponent<SpriteRenderer>()->sprite = fish;
    }
    SceneObject* shadow = app.scene().CreateObject("shadow");
    auto* r = shadow->AddComponent<SpriteRenderer>();
    r->material.mainTexture = target;
    r->pixelsPerUnit = 64;
    graphics->Render();  // warm: textures uploaded, the render target made
  }
  SdlRenderer& renderer() { return static_cast<SdlRenderer&>(graphics->renderer()); }
  static AppOptions Options() {
    AppOptions o;
    o.manualClock = true;
    return o;
  }
};

ShadowScene& Shadows() {
  static ShadowScene s;
  return s;
}

void BM_RenderTextureFrame(benchmark::State& state) {
  ShadowScene& s = Shadows();
  App::Scope scope(s.app);
  s.shadowCamera->SetEnabled(true);
  for (auto _ : state) {
    s.graphics->Render();
    s.renderer().Finish();
  }
  state.counters["targets"] = s.graphics->targetsDrawn();
  state.counters["targetTriangles"] =
      s.graphics->lastTargetLists().empty() ? 0.0 : double(s.graphics->lastTargetLists()[0].triangleCount());
}
BENCHMARK(BM_RenderTextureFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5);

void BM_RenderTextureFrameWithout(benchmark::State& state) {
  ShadowScene& s = Shadows();
  App::Scope scope(s.app);
  s.shadowCamera->SetEnabled(false);
  for (auto _ : state) {
    s.graphics->Render();
    s.renderer().Finish();
  }
  state.counters["targets"] = s.graphics->targetsDrawn();
  s.shadowCamera->SetEnabled(true);
}
BENCHMARK(BM_RenderTextureFrameWithout)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (!shoal::bench::InitializeInterleaved(argc, argv)) return 1;
  shoal::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto best = reporter.Ratio("BM_RenderTextureFrame", "BM_RenderTextureFrameWithout");
  auto median = reporter.MedianRatio("BM_RenderTextureFrame", "BM_RenderTextureFrameWithout");
  if (best && median)
    std::printf(
        "\nframe with a 256x256 render-texture camera / without, on %s: best %.2fx, median %.2fx "
        "(target <= 2x)\n",
        Shadows().graphics->renderer().name(), *best, *median);
  benchmark::Shutdown();
  return 0;
}
