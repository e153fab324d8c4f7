/*
 * Keeps asset bundles in a loading list and a cache, and loads each one together with the bundles
 * it depends on. A load first obtains handles on the direct dependencies, then one on the bundle's
 * own file from LoadManager, and gives them to a BundleTask; if a step fails, the handles gathered
 * so far are given back. UpdateTaskes moves finished tasks into the cache, and Sweep releases
 * cached bundles without handles. Dependencies come from the manifest, so Init has to run before
 * bundles that have any are loaded.
 */
#include "resources/BundleManager.h"

#include <fmt/format.h>

#include "core/ContentStore.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/core/App.h"
#include "resources/AssetManager.h"
#include "resources/FinishCall.h"
#include "resources/LoadManager.h"

namespace shoal {

namespace {
double Now() {
  return engine::CurrentApp("BundleManager").time().time;
}

using Deps = std::unique_ptr<std::vector<LoadTaskRPtr>>;

bool HasBytes(const std::string& name) {
  auto& table = ContentStore::Current().LocalFileData;
  auto it = table.find(PathKey(name));
  return it != table.end() && it->second;
}
}  // namespace

BundleManager::Statics::Statics() {
  m_LastUpdateCache = Now();
}

BundleManager::Statics& BundleManager::statics() {
  return engine::CurrentState<Statics>("BundleManager::statics");
}

void BundleManager::Init(const std::string& manifestName) {
  // AssetManager loads the manifest through this class. While no manifest is set,
  // GetDirectDependencies yields nothing, so the manifest's own bundle loads without dependencies.
  auto asset = AssetManager::Load(manifestName, "AssetBundleManifest", ResourceType::AssetBundleManifest,
                                  AssetCache::ShortTime, LoadSource::Auto);
  statics().manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(asset);
}

std::optional<std::vector<std::string>> BundleManager::GetDirectDependencies(const std::string& path,
                                                                             LoadSource source) {
  (void)source;
  auto& m = statics().manifest;
  if (!m) return std::nullopt;
  return m->GetDirectDependencies(path);
}

BundleTask* BundleManager::FindCache(const std::string& path, LoadSource source) {
  return statics().m_Cache.Find(
      PathKey(path), [&](const BundleTask& t) { return LoadTask::SourceMatches(source, t.source); });
}

BundleTask* BundleManager::FindLoadTask(const std::string& path, LoadSource source) {
  return statics().m_Taskes.Find(
      PathKey(path), [&](const BundleTask& t) { return LoadTask::SourceMatches(source, t.source); });
}

BundleTask* BundleManager::FindTask(const std::string& path, LoadSource source) {
  if (BundleTask* t = FindCache(path, source)) return t;
  return FindLoadTask(path, source);
}

std::shared_ptr<engine::AssetBundle> BundleManager::Load(const std::string& path, LoadSource source) {
  LoadTaskRPtr h = LoadTask(path, source);
  return h ? h->resource().as<engine::AssetBundle>() : nullptr;
}

// Calls itself for each dependency, so indirect ones are loaded too, deepest first. A task is
// listed only after its dependencies, so the recursion relies on dependencies that form no cycle.
LoadTaskRPtr BundleManager::LoadTask(const std::string& path, LoadSource source) {
  auto& s = statics();
  if (BundleTask* cached = FindCache(path, source))
    return LoadTaskR::Make(cached->shared_from_this(), nullptr, true);

  Deps deps;
  if (auto names = GetDirectDependencies(path, source); names && !names->empty()) {
    deps = std::make_unique<std::vector<LoadTaskRPtr>>();
    for (const std::string& dep : *names) {
      LoadTaskRPtr h = LoadTask(dep, source);
      if (!h) {
        BundleTask::ReleaseDependencies(deps.get());
        engine::LogError(fmt::format("load dependence {0} failed!", dep));
        return nullptr;
      }
      deps->push_back(std::move(h));
    }
  }
  LoadTaskRPtr www = LoadManager::LoadBundleTask(path, source);
  if (!www) {
    BundleTask::ReleaseDependencies(deps.get());
    return nullptr;
  }

  if (BundleTask* loading = FindLoadTask(path, source)) {
    // The synchronous read has completed the task's own download; the task keeps its handles and
    // stays in the loading list until its dependencies are done. The handles made for this call
    // are given back.
    BundleTaskPtr task = std::static_pointer_cast<BundleTask>(loading->shared_from_this());
    www->Unload();
    BundleTask::ReleaseDependencies(deps.get());
    // Updated here so that the caller need not wait for the next UpdateTaskes. If the task is
    // still not done, the handle returned belongs to an unfinished load.
    task->Update();
    if (task->isDone()) {
      s.m_Taskes.Remove(task.get());
      if (task->error().empty()) {
        s.m_Cache.Append(task);
      } else {
        task->Release();
        return nullptr;
      }
    }
    return LoadTaskR::Make(task, nullptr, true);
  }

  auto task = std::make_shared<BundleTask>(path, www->source());
  task->wwwTask = www;
  task->dependencies = std::move(deps);
  // The task goes straight into the cache, where UpdateTaskes does not reach it, so it gets its
  // Update here.
  task->Update();
  s.m_Cache.Append(task);
  return LoadTaskR::Make(task, nullptr, true);
}

LoadTaskRPtr BundleManager::LoadAsync(const std::string& path, const FinishPtr& onFinish, LoadSource source,
                                      LoadPriority priority) {
  auto& s = statics();
  if (BundleTask* cached = FindCache(path, source)) {
    LoadTaskRPtr h = LoadTaskR::Make(cached->shared_from_this(), onFinish, true);
    cached->CallFunish();
    return h;
  }
  if (BundleTask* loading = FindLoadTask(path, source)) {
    loading->SetPriority(priority);
    return LoadTaskR::Make(loading->shared_from_this(), onFinish, true);
  }

  Deps deps;
  if (auto names = GetDirectDependencies(path, source); names && !names->empty()) {
    deps = std::make_unique<std::vector<LoadTaskRPtr>>();
    for (const std::string& dep : *names) {
      // A dependency whose bytes are already in LocalFileData is loaded synchronously, with Auto
      // as its source. Others load asynchronously at the caller's priority, without a callback.
      LoadTaskRPtr h =
          HasBytes(dep) ? LoadTask(dep, LoadSource::Auto) : LoadAsync(dep, FinishPtr(), source, priority);
      if (!h) {
        // If the third of three dependencies fails, the handles on the first two go back here. The
        // caller's finish call is made directly, as no task will exist to make it.
        BundleTask::ReleaseDependencies(deps.get());
        engine::LogError(fmt::format("load dependence {0} failed!", dep));
        CallFinish(onFinish);
        return nullptr;
      }
      deps->push_back(std::move(h));
    }
  }
  LoadTaskRPtr www = LoadManager::LoadAsync(path, ResourceType::AssetBundle, onFinish, source, priority);
  if (!www) {
    BundleTask::ReleaseDependencies(deps.get());
    engine::LogError(fmt::format("load bundle {0} failed!", path));
    CallFinish(onFinish);
    return nullptr;
  }
  auto task = std::make_shared<BundleTask>(path, www->source());
  task->wwwTask = www;
  task->dependencies = std::move(deps);
  s.m_Taskes.Append(task);
  return LoadTaskR::Make(task, onFinish, true);
}

LoadTaskRPtr BundleManager::LoadAsync(const std::string& path, std::function<void()> onFinish, float delay,
                                      LoadSource source, LoadPriority priority) {
  return LoadAsync(path, MakeFinish(std::move(onFinish), delay), source, priority);
}

// Only drops a reference; taking the task out of its list is left to Sweep or UpdateTaskes.
bool BundleManager::Unload(const std::string& path, LoadSource source) {
  BundleTask* t = FindTask(path, source);
  if (!t) return false;
  t->Release();
  return true;
}

bool BundleManager::Unload(const std::string& path) {
  BundleTask* t = FindTask(path, LoadSource::Auto);
  if (!t) return false;
  t->Release(true);
  return true;
}

// A count of one is the cache's own reference. Bundles have no cache policy as assets do: the
// first sweep after the last handle goes releases them.
void BundleManager::Sweep() {
  auto& cache = statics().m_Cache;
  cache.VisitIdleFromEnd([&](BundleTask* t) {
    if (t->refCount <= 1) {
      BundleTaskPtr keep = cache.Remove(t);
      keep->Release();
    }
    return true;
  });
}

// Sweeping first means that a bundle cached by UpdateTaskes in this call is not swept before the
// next one.
void BundleManager::Update() {
  Sweep();
  UpdateTaskes();
}

void BundleManager::UpdateCache() {
  Sweep();
}

// Unforced calls within UPDATE_CACHE_INTERVAL of the last timed sweep do nothing. The overload
// without a parameter sweeps on each call and leaves that clock alone.
void BundleManager::UpdateCache(bool force) {
  auto& s = statics();
  double now = Now();
  if (!force && now - s.m_LastUpdateCache < UPDATE_CACHE_INTERVAL) return;
  s.m_LastUpdateCache = now;
  Sweep();
}

void BundleManager::UpdateTaskes() {
  auto& s = statics();
  if (s.m_Taskes.empty()) return;
  // LoadAsync lists dependencies before the bundle that needs them, so in list order a dependency
  // is updated ahead of its dependents.
  for (const BundleTaskPtr& t : s.m_Taskes.Snapshot()) {
    if (!s.m_Taskes.Contains(t.get())) continue;
    // Fewer than two references means that no handle is left. The error text set here keeps the
    // cancelled task out of the cache in the second loop.
    if (t->refCount < 2) {
      t->Release();
      t->m_Error = "cancelled";
      s.m_Removes.push_back(t);
      continue;
    }
    t->Update();
    if (t->isDone()) s.m_Removes.push_back(t);
  }
  for (const BundleTaskPtr& t : s.m_Removes) {
    // A later Update in the first loop may have led to a synchronous load that already moved this
    // task, so its membership is checked again.
    if (!s.m_Taskes.Contains(t.get())) continue;
    s.m_Taskes.Remove(t.get());
    if (t->error().empty()) s.m_Cache.Append(t);
  }
  s.m_Removes.clear();
}

}  // namespace shoal
