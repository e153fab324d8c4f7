// Cost of a cached asset's asynchronous request (its callback runs inside the request) and of an
// idle frame step, with 10, 1 000 and 10 000 cached assets: neither may grow with the cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/bundle/BundleWriter.h"
#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "resources/AssetManager.h"
#include "resources/FinishCall.h"
#include "resources/ResourceManager.h"

namespace {

using namespace shoal;

// An app whose resource manager holds `count` cached assets, each from a bundle of its own.
struct CachedWorld {
  explicit CachedWorld(int count) {
    engine::AppOptions o;
    o.manualClock = true;
    app = std::make_unique<engine::App>(o);
    engine::SceneObject* gm = app->scene().CreateObject("GameManager");
    rm = gm->AddComponent<ResourceManager>();
    for (int i = 0; i < count; ++i) {
      engine::BundleWriter w;
      w.Add("asset.txt", std::string_view("payload"));
      std::string name = "bundles/b" + std::to_string(i) + ".ab";
      CheckResource::LocalFileData()[name] = w.Finish();
      auto h = AssetManager::LoadTask(name, "", ResourceType::TextAsset, AssetCache::Persistant);
      if (!h) throw std::runtime_error("bench: bundle did not load");
      handles.push_back(h);
    }
    app->Step();
  }
  std::unique_ptr<engine::App> app;
  ResourceManager* rm = nullptr;
  std::vector<LoadTaskRPtr> handles;
};

void BM_CachedAssetAsyncRequest(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  CachedWorld world(count);
  std::string path = "bundles/b" + std::to_string(count / 2);
  int calls = 0;
  for (auto _ : state) {
    // Each request has a wrapper of its own: giving a handle back clears its wrapper.
    LoadTaskRPtr h = AssetManager::LoadAsync(path, "", ResourceType::TextAsset, MakeFinish([&] { ++calls; }));
    h->Unload();
    benchmark::DoNotOptimize(h);
  }
  if (calls != static_cast<int>(state.iterations()))
    state.SkipWithError("callback did not run inside the request");
  state.counters["cached"] = count;
}
BENCHMARK(BM_CachedAssetAsyncRequest)->Arg(10)->Arg(1000)->Arg(10000);

void BM_IdleFrameStep(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  CachedWorld world(count);
  for (auto _ : state) world.app->Step();
  state.counters["cached"] = count;
}
BENCHMARK(BM_IdleFrameStep)->Arg(10)->Arg(1000)->Arg(10000);

// The resource manager's own step alone, without the rest of the frame.
void BM_ResourceManagerStep(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  CachedWorld world(count);
  for (auto _ : state) world.rm->Update();
  state.counters["cached"] = count;
}
BENCHMARK(BM_ResourceManagerStep)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
