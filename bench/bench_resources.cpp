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

// Names of one length whatever the count, so that string storage costs the same in every run.
std::string BundleName(int i) {
  std::string digits = std::to_string(i);
  return "bundles/b" + std::string(6 - digits.size(), '0') + digits;
}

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
      std::string name = BundleName(i) + ".ab";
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
  std::string path = BundleName(count / 2);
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

// Named assets of one large bundle (an atlas): lookups by name must not walk the bundle's assets.
void BM_NamedAssetOfALargeBundle(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  engine::AppOptions o;
  o.manualClock = true;
  engine::App app(o);
  app.scene().CreateObject("GameManager")->AddComponent<ResourceManager>();
  engine::BundleWriter w;
  for (int i = 0; i < count; ++i) w.Add(BundleName(i).substr(8) + ".txt", std::string_view("x"));
  CheckResource::LocalFileData()["atlas.ab"] = w.Finish();
  std::vector<LoadTaskRPtr> handles;
  for (int i = 0; i < count; ++i)
    handles.push_back(AssetManager::LoadTask("atlas", BundleName(i).substr(8), ResourceType::TextAsset));
  std::string name = "B" + BundleName(count / 2).substr(9);
  for (auto _ : state) {
    LoadTaskRPtr h = AssetManager::LoadTask("atlas", name, ResourceType::TextAsset);
    h->Unload();
  }
  state.counters["cached"] = count;
}
BENCHMARK(BM_NamedAssetOfALargeBundle)->Arg(10)->Arg(1000)->Arg(10000);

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
