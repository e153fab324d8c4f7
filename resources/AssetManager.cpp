/*
 * Serves assets from two lists: tasks still loading, and a cache in which tasks that loaded
 * without error end up. A request is answered from the cache when possible; otherwise it joins or
 * completes a matching loading task, or makes a new one, on a bundle that BundleManager supplies.
 * Handles count as references on the task, and a count of one means that only the list holds it.
 * UpdateTaskes drives pending loads, while UpdateCache and OnEnterScene release cached assets
 * without handles, guided by policy and by the expiry times OnUnheld records.
 */
#include "resources/AssetManager.h"

#include <algorithm>
#include <limits>

#include "engine/assets/Asset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "resources/BundleManager.h"
#include "resources/FinishCall.h"
#include "resources/LoadManager.h"

namespace shoal {

namespace {
double Now() {
  return engine::CurrentApp("AssetManager").time().time;
}

// The size test comes first because p.size() - 3 would wrap around for a shorter string. The match
// is case-sensitive.
bool EndsWithAb(const std::string& p) {
  return p.size() >= 3 && p.compare(p.size() - 3, 3, ".ab") == 0;
}
}  // namespace

// The first unforced sweep waits a full interval from here. The idle hook feeds the expiry list;
// the loading list needs none, as UpdateTaskes checks the reference counts itself.
AssetManager::Statics::Statics() {
  m_LastUpdateCache = Now();
  m_Taskes.DisableIdleTracking();
  m_Cache.SetIdleHook([](AssetTask* t) { AssetManager::OnUnheld(t); });
}

AssetManager::Statics& AssetManager::statics() {
  return engine::CurrentState<Statics>("AssetManager::statics");
}

// Gives loads and lookups one spelling of a bundle path: ui/icons and ui/icons.ab both become
// ui/icons.ab, while datas stays as it is.
std::string AssetManager::CheckPathExtension(const std::string& path) {
  if (path == "datas" || EndsWithAb(path)) return path;
  return path + ".ab";
}

// m_ExpiryPos is valid only while m_InExpiry is set. Call this before a task leaves the cache, or
// m_Expiring would keep a raw pointer to a task that may be gone.
void AssetManager::ForgetExpiry(AssetTask* t) {
  if (!t->m_InExpiry) return;
  statics().m_Expiring.erase(t->m_ExpiryPos);
  t->m_InExpiry = false;
}

// The last handle of a cached asset went (or it was just cached): stamp its last use and list it by
// the time at which its policy lets an unforced sweep release it.
void AssetManager::OnUnheld(AssetTask* t) {
  auto& s = statics();
  ForgetExpiry(t);
  double due;
  if (t->refCount <= 0) {
    due = -std::numeric_limits<double>::infinity();
  } else {
    t->lastUseTime = Now();
    switch (t->cache) {
      case AssetCache::None:
        due = -std::numeric_limits<double>::infinity();
        break;
      case AssetCache::ShortTime:
        // With SHORT_CACHE_TIME at 60, an asset last held at 100 is due at 160. The sweep compares
        // strictly, so one at exactly 160 still leaves it.
        due = t->lastUseTime + SHORT_CACHE_TIME;
        break;
      case AssetCache::LongTime:
        due = t->lastUseTime + LONG_CACHE_TIME;
        break;
      default:
        return;  // Scene and Persistant: only OnEnterScene, Unload or a forced sweep
    }
  }
  t->m_ExpiryPos = s.m_Expiring.emplace(due, t);
  t->m_InExpiry = true;
}

// A policy is only raised, so a later request cannot shorten the stay an earlier one asked for.
// This rests on the numeric order of the AssetCache values.
void AssetManager::RaisePolicy(AssetTask* t, AssetCache cache) {
  if (t->cache < cache) t->cache = cache;
}

namespace {
AssetTask* FindIn(const TaskList<AssetTask>& list, const std::string& key, const std::string& nameKey,
                  LoadSource source) {
  return list.FindWithSubKey(key, nameKey,
                             [&](const AssetTask& t) { return LoadTask::SourceMatches(source, t.source); });
}

}  // namespace

AssetTask* AssetManager::UseCached(const std::string& key, const std::string& nameKey, LoadSource source,
                                   AssetCache cache) {
  AssetTask* cached = FindIn(statics().m_Cache, key, nameKey, source);
  if (!cached) return nullptr;
  // A listed task keeps its old expiry entry. A sweep drops that entry while a handle is held, and
  // OnUnheld lists the task again under the raised policy when the last handle goes.
  RaisePolicy(cached, cache);
  cached->lastUseTime = Now();
  return cached;
}

AssetTask* AssetManager::FindCache(const std::string& path, const std::string& name, LoadSource source) {
  return FindIn(statics().m_Cache, PathKey(CheckPathExtension(path)), AssetTask::NameKey(name), source);
}

AssetTask* AssetManager::FindLoadTask(const std::string& path, const std::string& name, LoadSource source) {
  return FindIn(statics().m_Taskes, PathKey(CheckPathExtension(path)), AssetTask::NameKey(name), source);
}

AssetTask* AssetManager::FindTask(const std::string& path, const std::string& name, LoadSource source) {
  if (AssetTask* t = FindCache(path, name, source)) return t;
  return FindLoadTask(path, name, source);
}

std::shared_ptr<engine::Asset> AssetManager::Load(const std::string& path, const std::string& name,
                                                  ResourceType assetType, AssetCache cache,
                                                  LoadSource source) {
  LoadTaskRPtr h = LoadTask(path, name, assetType, cache, source);
  return h ? h->resource().as<engine::Asset>() : nullptr;
}

// Returns a handle on a finished task, or null when the bundle or the asset cannot be had.
// Failures after the bundle was obtained give its handle back, or the bundle would stay loaded.
LoadTaskRPtr AssetManager::LoadTask(const std::string& pathIn, const std::string& name,
                                    ResourceType assetType, AssetCache cache, LoadSource source) {
  auto& s = statics();
  std::string path = CheckPathExtension(pathIn);
  std::string key = PathKey(path), nameKey = AssetTask::NameKey(name);
  if (AssetTask* cached = UseCached(key, nameKey, source, cache))
    return LoadTaskR::Make(cached->shared_from_this(), nullptr, true);
  LoadTaskRPtr bundleHandle = BundleManager::LoadTask(path, source);
  if (!bundleHandle) return nullptr;
  auto bundle = bundleHandle->resource().as<engine::AssetBundle>();
  if (!bundle || bundle->GetAllAssetNames().empty()) {
    bundleHandle->Unload();
    return nullptr;
  }
  std::string assetName = name.empty() ? bundle->firstAssetName() : name;
  auto asset = bundle->LoadAsset(assetName, AssetTypeOf(assetType));
  if (!asset) {
    bundleHandle->Unload();
    return nullptr;
  }
  AssetTaskPtr task;
  // An asynchronous load of this asset is under way. Its task is taken over, not doubled, so
  // SetDone below also serves those already waiting on it.
  if (AssetTask* loading = FindIn(s.m_Taskes, key, nameKey, source)) {
    RaisePolicy(loading, cache);
    task = s.m_Taskes.Remove(loading);
    // The synchronous read replaces the task's own bundle handle (and any read in flight).
    if (task->request) {
      task->request.reset();
      --AssetTask::statics().requestCount;
    }
    // The new bundle handle was obtained before the old one is given back, so a bundle shared by
    // both is not without a holder in between.
    if (task->bundleTask) {
      LoadTaskRPtr old = std::move(task->bundleTask);
      task->bundleTask = nullptr;
      old->Unload();
    }
  } else {
    task = std::make_shared<AssetTask>(path, name, source, assetType, cache);
  }
  task->lastUseTime = Now();
  task->SetDone(asset);
  task->bundleTask = bundleHandle;
  s.m_Cache.Append(task);
  return LoadTaskR::Make(task, nullptr, true);
}

LoadTaskRPtr AssetManager::LoadAsync(const std::string& pathIn, const std::string& name,
                                     ResourceType assetType, const FinishPtr& onFinish, AssetCache cache,
                                     LoadSource source, LoadPriority priority) {
  auto& s = statics();
  std::string path = CheckPathExtension(pathIn);
  std::string key = PathKey(path), nameKey = AssetTask::NameKey(name);
  if (AssetTask* cached = UseCached(key, nameKey, source, cache)) {
    // The handle carries onFinish, so it must exist before CallFunish runs; made afterwards, it
    // would miss the call.
    LoadTaskRPtr h = LoadTaskR::Make(cached->shared_from_this(), onFinish, true);
    cached->CallFunish();
    return h;
  }
  if (AssetTask* loading = FindIn(s.m_Taskes, key, nameKey, source)) {
    loading->SetPriority(priority);
    RaisePolicy(loading, cache);
    return LoadTaskR::Make(loading->shared_from_this(), onFinish, true);
  }
  // The caller's callback belongs to the bundle request. A request that fails has called it
  // already (once); it is not called a second time here.
  LoadTaskRPtr bundleHandle = BundleManager::LoadAsync(path, onFinish, source, priority);
  if (!bundleHandle) return nullptr;
  auto task = std::make_shared<AssetTask>(path, name, bundleHandle->source(), assetType, cache);
  task->bundleTask = bundleHandle;
  task->lastUseTime = Now();
  s.m_Taskes.Append(task);
  return LoadTaskR::Make(task, nullptr, true);
}

LoadTaskRPtr AssetManager::LoadAsync(const std::string& path, const std::string& name, ResourceType assetType,
                                     std::function<void()> onFinish, float delay, AssetCache cache,
                                     LoadSource source, LoadPriority priority) {
  return LoadAsync(path, name, assetType, MakeFinish(std::move(onFinish), delay), cache, source, priority);
}

// True when a matching task was found. A cached one leaves the cache at once, whatever handles
// remain; a loading one only loses a reference here.
bool AssetManager::Unload(const std::string& path, const std::string& name, LoadSource source) {
  auto& s = statics();
  AssetTask* t = FindTask(path, name, source);
  if (!t) return false;
  AssetTaskPtr keep = std::static_pointer_cast<AssetTask>(t->shared_from_this());
  t->Release();
  if (AssetTask* cached = FindCache(path, name, source)) {
    ForgetExpiry(cached);
    s.m_Cache.Remove(cached);
  }
  return true;
}

void AssetManager::Update() {
  UpdateTaskes();
}

void AssetManager::UpdateTaskes() {
  auto& s = statics();
  if (s.m_Taskes.empty()) return;
  // Update can run finish calls that start or end other loads, so the loop walks a copy and checks
  // that a task is still listed both before and after updating it.
  for (const AssetTaskPtr& t : s.m_Taskes.SnapshotFromEnd()) {
    if (!s.m_Taskes.Contains(t.get())) continue;
    if (t->refCount == 1) {
      s.m_Taskes.Remove(t.get());
      t->Destroy();
      t->m_Error = "cancelled";
      continue;
    }
    t->Update();
    if (t->isDone() && s.m_Taskes.Contains(t.get())) {
      s.m_Taskes.Remove(t.get());
      // A failed task is not cached, so the next request for the asset starts afresh.
      if (t->error().empty()) s.m_Cache.Append(t);
    }
  }
}

// A forced sweep ignores interval and policy and releases all cached assets without handles. An
// unforced one runs at most once per UPDATE_CACHE_INTERVAL and takes only entries that are due.
void AssetManager::UpdateCache(bool force) {
  auto& s = statics();
  double now = Now();
  if (!force && now - s.m_LastUpdateCache < UPDATE_CACHE_INTERVAL) return;
  s.m_LastUpdateCache = now;
  if (force) {
    for (const AssetTaskPtr& t : s.m_Cache.SnapshotFromEnd()) {
      if (!s.m_Cache.Contains(t.get()) || t->refCount > 1) continue;
      ForgetExpiry(t.get());
      s.m_Cache.Remove(t.get());
      t->Release();
    }
    return;
  }
  // Those whose time has come, released from the last in list order to the first.
  std::vector<AssetTask*> due;
  // The map is ordered by time, so the walk ends at the first entry not yet due. Tasks are
  // gathered first because ForgetExpiry erases from this map.
  for (auto it = s.m_Expiring.begin(); it != s.m_Expiring.end() && it->first < now; ++it)
    due.push_back(it->second);
  if (due.empty()) return;
  std::sort(due.begin(), due.end(),
            [&](AssetTask* a, AssetTask* b) { return s.m_Cache.SeqOf(a) > s.m_Cache.SeqOf(b); });
  for (AssetTask* t : due) {
    ForgetExpiry(t);
    if (!s.m_Cache.Contains(t) || t->refCount > 1) continue;  // held again: listed anew when it goes
    AssetTaskPtr keep = s.m_Cache.Remove(t);
    keep->Release();
  }
}

// Scene assets get no expiry entry, so their policy takes effect here. One that still has a handle
// stays cached until a later call finds it without.
void AssetManager::OnEnterScene() {
  auto& s = statics();
  for (const AssetTaskPtr& t : s.m_Cache.SnapshotFromEnd()) {
    if (!s.m_Cache.Contains(t.get())) continue;
    if (t->refCount == 1 && t->cache == AssetCache::Scene) {
      ForgetExpiry(t.get());
      s.m_Cache.Remove(t.get());
      t->Release();
    }
  }
}

}  // namespace shoal
