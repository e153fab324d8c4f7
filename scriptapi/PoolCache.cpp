/*
 * Keeps inactive scene objects in queues by name and hands them out again, making new instances
 * when a queue has none left. Objects enter a queue by preparation or by RealseObj, and leave it
 * from the front through GetCacheByName or GetObj. Timed hand-outs are also listed in timeObjs,
 * which RunTimedReturns counts down and feeds back into RealseObj. The queues hold Refs that go
 * null when an object is destroyed elsewhere, so dead entries are dropped before a queue's size is
 * relied on.
 */
#include "scriptapi/PoolCache.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/assets/PrefabAsset.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "resources/BundleManager.h"
#include "scriptapi/LCC.h"

namespace shoal {

namespace {

// Drops the entries of destroyed objects (a scene change or a script may destroy a pooled object).
void Prune(std::deque<engine::Ref<engine::SceneObject>>& pool) {
  std::erase_if(pool, [](const engine::Ref<engine::SceneObject>& r) { return !r; });
}

// Throws when the template's document is gone; the preparing methods catch this and log it.
engine::SceneObject* InstantiateTemplate(const engine::PrefabAsset& prefab, const std::string& name) {
  if (!prefab.document()) throw std::runtime_error("the template " + name + " has been unloaded");
  return engine::SceneFormat::Instantiate(engine::CurrentApp("PoolCache::InstantiateTemplate"),
                                          prefab.document()->view(), nullptr, name);
}

}  // namespace

void PoolCache::Awake() {
  SingletonMono<PoolCache>::Awake();
}

// Ten instances under a cap of 11 leave room for one more return before the pool is full. The cap
// stays set even if loading fails.
void PoolCache::PrepareGameObject(const std::string& name) {
  SetCacheLenth(name, CacheLength);
  Prepare(name, 10,
          "PrepareGameObject37 Failed to load asset: ", "PrepareGameObject42 An exception occurred: ");
}

void PoolCache::PrepareGameObject(const std::string& name, int32_t length, int32_t maxLength) {
  // A maxLength of 0 means the cap equals length: (name, 5, 0) caps at 5, and (name, 5, 8) makes 5
  // and caps at 8.
  SetCacheLenth(name, maxLength != 0 ? maxLength : length);
  Prepare(name, length,
          "PrepareGameObject71 Failed to load asset: ", "PrepareGameObject76 An exception occurred: ");
}

// Adds count instances on top of what the pool already holds, without looking at the cap, so two
// calls with 10 leave 20 pooled. If an instance fails, the ones made before it stay in the pool.
void PoolCache::Prepare(const std::string& name, int32_t count, const char* failedMessage,
                        const char* errorMessage) {
  try {
    std::shared_ptr<engine::PrefabAsset> prefab = LCC::LoadAssetNoIns(name);
    if (!prefab) {
      engine::LogError(failedMessage + name);
      return;
    }
    for (int32_t i = 0; i < count; ++i) {
      engine::SceneObject* instance = InstantiateTemplate(*prefab, name);
      // The object's name equals its pool key, which matters for timed returns: they look the pool
      // up by the object's name.
      instance->SetName(name);
      instance->node()->SetParent(node(), true);
      AddCache(name, instance);
    }
  } catch (const std::exception& e) {
    engine::LogError(errorMessage + std::string(e.what()));
  }
}

void PoolCache::PrepareGameObjectToPool(const std::string& name, int32_t count) {
  try {
    if (auto it = Cache.find(name); it != Cache.end()) {
      // Destroyed objects must go first, or they would count as stock. With 3 live objects and a
      // count of 5, two more are made.
      Prune(it->second);
      // Compared as signed 64-bit numbers, because a negative count would turn into a huge value
      // in an unsigned comparison.
      if (static_cast<int64_t>(it->second.size()) >= count) return;
      count -= static_cast<int32_t>(it->second.size());
    }
    if (count <= 0) return;
    std::shared_ptr<engine::PrefabAsset> prefab = LCC::LoadAssetNoIns(name);
    if (!prefab) {
      engine::LogError("PrepareGameObjectToPool113 Failed to load asset: " + name);
      return;
    }
    for (int32_t i = 0; i < count; ++i) {
      engine::SceneObject* instance = InstantiateTemplate(*prefab, name);
      // The engine's default name for an instance of a template.
      instance->SetName(prefab->name() + "(Clone)");
      instance->node()->SetParent(node(), true);
      AddCache(name, instance);
    }
  } catch (const std::exception& e) {
    engine::LogError("PrepareGameObjectToPool119 An exception occurred: " + std::string(e.what()));
  }
}

void PoolCache::SetCacheLenth(const std::string& name, int32_t len) {
  try {
    // A lower cap does not trim the pool; it takes effect at the next return.
    LengthMap[name] = len;
  } catch (const std::exception& e) {
    engine::LogError("SetCacheLength139 An exception occurred while setting cache length: " +
                     std::string(e.what()));
  }
}

// Deactivates the object before queuing it, so pooled objects are inactive. The cap is not checked
// here, and a null object ends as a log line.
void PoolCache::AddCache(const std::string& key, engine::SceneObject* value) {
  try {
    if (!value) throw std::invalid_argument("no object to add to the pool " + key);
    if (value->activeSelf()) value->SetActive(false);
    Cache[key].emplace_back(value);
  } catch (const std::exception& e) {
    engine::LogError("AddCache164 An exception occurred while adding to cache: " + std::string(e.what()));
  }
}

engine::SceneObject* PoolCache::CreateNew(const std::string& name) {
  engine::SceneObject* go = LCC::LoadAsset(name);
  go->node()->SetParent(node(), true);
  return go;
}

// Destroyed entries met on the way are removed for good: a queue of dead, A, B yields A and keeps
// B.
engine::SceneObject* PoolCache::TakeOldest(std::deque<engine::Ref<engine::SceneObject>>& pool) {
  while (!pool.empty()) {
    engine::SceneObject* o = pool.front().get();
    pool.pop_front();
    if (o) return o;
  }
  return nullptr;
}

engine::SceneObject* PoolCache::GetCacheByName(const std::string& name) {
  try {
    engine::SceneObject* go = nullptr;
    if (auto it = Cache.find(name); it != Cache.end()) go = TakeOldest(it->second);
    // Covers a missing pool, an empty one and one that held only destroyed objects.
    if (!go) go = CreateNew(name);
    if (!go->activeSelf()) go->SetActive(true);
    return go;
  } catch (const std::exception& e) {
    engine::LogError("An exception occurred in GetCacheByName: " + std::string(e.what()));
    return nullptr;
  }
}

engine::SceneObject* PoolCache::GetCacheByName(const std::string& name, float exitTime) {
  engine::SceneObject* go = GetCacheByName(name);
  // A failed hand-out gets no timer, so the list does not gain an empty entry.
  if (go) timeObjs.push_back(TimeObj{go, exitTime});
  return go;
}

engine::SceneObject* PoolCache::GetObj(const std::string& name) {
  auto it = Cache.find(name);
  // A pool that has been emptied still exists and passes this check; only a name that never had an
  // object since the last Clear throws.
  if (it == Cache.end()) throw std::out_of_range("PoolCache.GetObj: there is no pool named " + name);
  engine::SceneObject* go = TakeOldest(it->second);
  if (!go) go = CreateNew(name);
  if (!go->activeSelf()) go->SetActive(true);
  return go;
}

void PoolCache::RealseObj(const std::string& name, engine::SceneObject* obj) {
  if (!obj) throw std::invalid_argument("PoolCache.RealseObj: no object to return to the pool " + name);
  if (auto it = Cache.find(name); it != Cache.end()) {
    // Pruned before the size is compared with the cap, so destroyed objects take up no room. At a
    // cap of 11, a return is kept with 10 live objects and destroyed with 11.
    Prune(it->second);
    if (auto cap = LengthMap.find(name);
        cap != LengthMap.end() && static_cast<int64_t>(it->second.size()) >= cap->second) {
      app().scene().Destroy(obj);
      return;
    }
    if (obj->activeSelf()) obj->SetActive(false);
    // Looked up again: the object's OnDisable calls may have cleared the pools.
    Cache[name].emplace_back(obj);
    return;
  }
  // The first object of a name is taken without a cap check and creates the pool; the cap applies
  // from the next return on.
  obj->SetActive(false);
  Cache[name].emplace_back(obj);
}

void PoolCache::Clear() {
  engine::LogInfo("------------Clear");
  // Pending returns are dropped first, so that no timer brings an object back into the emptied
  // pools.
  timeObjs.clear();
  engine::Scene& scene = app().scene();
  // Taken out first: the OnDestroy calls of the objects may return objects to the pools.
  auto cache = std::move(Cache);
  // A moved-from map is valid but not guaranteed to be empty, so it is cleared before callbacks
  // can add to it.
  Cache.clear();
  for (auto& [name, pool] : cache)
    for (auto& ref : pool)
      if (engine::SceneObject* o = ref.get()) scene.DestroyImmediate(o);
  std::vector<engine::SceneObject*> children;
  // Copied into a list first, because destroying a child changes the node's children while they
  // are being walked.
  for (int i = 0; i < node()->childCount(); ++i) children.push_back(node()->GetChild(i)->gameObject());
  for (engine::SceneObject* child : children)
    if (!child->IsDestroyed()) scene.DestroyImmediate(child);
  // Drops whatever OnDestroy calls put back during the loops above. The caps go as well, so pools
  // built afterwards are uncapped until one is set again.
  Cache.clear();
  LengthMap.clear();
  // Swept last, once the instances have been destroyed.
  BundleManager::UpdateCache();
}

void PoolCache::RunTimedReturns(float deltaTime) {
  // Uses an index and reads the size anew on each pass, since a return can run callbacks that add
  // to the list or clear it, which would invalidate iterators. The index advances only past
  // entries still waiting; after a removal the next entry has moved into the same place.
  for (size_t i = 0; i < timeObjs.size();) {
    timeObjs[i].time -= deltaTime;
    // With 0.05 seconds left and frames of 0.016, the time falls to 0.034, 0.018, 0.002 and then
    // below zero, so the object returns on the fourth frame.
    if (timeObjs[i].time > 0) {
      ++i;
      continue;
    }
    // Copied out before the erase, which ends the element's life, and erased before the return, so
    // callbacks see a list without this entry.
    engine::Ref<engine::SceneObject> due = timeObjs[i].obj;
    timeObjs.erase(timeObjs.begin() + static_cast<std::ptrdiff_t>(i));
    // An object destroyed while it was out has nothing left to return.
    if (engine::SceneObject* o = due.get()) {
      // Caught for each object, so one failed return is logged and the others that are due still
      // go back.
      try {
        RealseObj(o->name(), o);
      } catch (const std::exception& e) {
        engine::LogError(e.what());
      }
    }
  }
}

// Counts past destroyed entries instead of removing them, because the method is const.
size_t PoolCache::PooledCount(const std::string& name) const {
  auto it = Cache.find(name);
  if (it == Cache.end()) return 0;
  size_t n = 0;
  for (const auto& r : it->second)
    if (r) ++n;
  return n;
}

}  // namespace shoal
