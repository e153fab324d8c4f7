// The object pool against loading: taking a pooled bullet and returning it, versus instantiating the
// same template (its asset already cached) and destroying the instance. The pool must be at least
// 20 times cheaper.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/AppFacade.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "resources/ResourceManager.h"
#include "scriptapi/LCC.h"
#include "scriptapi/PoolCache.h"

namespace {

using namespace shoal;

// A bullet as the game has them: a body with an image, a collider and a trail of two children.
const char* kBullet = R"({"objects": [{"name": "Bullet", "rect": true,
  "components": [{"type": "Image"}, {"type": "BoxCollider"}],
  "children": [{"name": "Trail", "rect": true, "children": [{"name": "Spark", "rect": true}]},
               {"name": "Glow", "rect": true}]}]})";

struct PoolWorld {
  PoolWorld() {
    engine::AppOptions o;
    o.manualClock = true;
    app = std::make_unique<engine::App>(o);
    app->log().AddSink(memory);
    app->scene().CreateObject("GameManager");
    AppFacade::Instance().AddManager<ResourceManager>("ResourceManager");
    engine::BundleWriter w;
    w.Add("Bullet.prefab", std::string_view(kBullet));
    CheckResource::LocalFileData()["bullet/b1.ab"] = w.Finish();
    pool = PoolCache::Instance();
    pool->PrepareGameObject("bullet/b1");
    if (pool->PooledCount("bullet/b1") != 10)
      throw std::runtime_error("bench: the pool was not prepared: " + [this] {
        std::string t;
        for (auto& l : memory->Texts()) t += l + "\n";
        return t;
      }());
  }
  std::shared_ptr<engine::MemoryLogSink> memory = std::make_shared<engine::MemoryLogSink>();
  std::unique_ptr<engine::App> app;
  PoolCache* pool = nullptr;
};

void BM_PoolTakeAndReturn(benchmark::State& state) {
  PoolWorld world;
  for (auto _ : state) {
    engine::SceneObject* go = world.pool->GetCacheByName("bullet/b1");
    benchmark::DoNotOptimize(go);
    world.pool->RealseObj("bullet/b1", go);
  }
}
BENCHMARK(BM_PoolTakeAndReturn);

void BM_InstantiateAndDestroy(benchmark::State& state) {
  PoolWorld world;
  for (auto _ : state) {
    engine::SceneObject* go = LCC::LoadAsset("bullet/b1");
    benchmark::DoNotOptimize(go);
    world.app->scene().DestroyImmediate(go);
  }
}
BENCHMARK(BM_InstantiateAndDestroy);

}  // namespace

BENCHMARK_MAIN();
