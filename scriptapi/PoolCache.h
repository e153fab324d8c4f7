#pragma once
// The object pool: pools of inactive scene objects by name (a bullet, an effect), so scripts and
// components reuse objects instead of loading and instantiating them again. Objects are handed out
// oldest first and taken back up to a cap per name; a timed hand-out returns the object by itself.
// Lives on a scene object "PoolCache" that survives scene changes, made on first use.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/SingletonMono.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

namespace shoal {

// An object handed out with an automatic return.
struct TimeObj {
  engine::Ref<engine::SceneObject> obj;
  float time = 0;  // seconds left until the return
};

class PoolCache final : public SingletonMono<PoolCache> {
 public:
  const char* TypeName() const override { return "PoolCache"; }
  bool WantsFrameCalls() const override { return false; }

  // The cap that PrepareGameObject(name) sets.
  static constexpr int32_t CacheLength = 11;

  // Name -> pooled (inactive) objects in the order they were added; a pool exists from its first
  // object until Clear. Entries destroyed by others are skipped and dropped when met.
  std::map<std::string, std::deque<engine::Ref<engine::SceneObject>>> Cache;
  // Name -> cap; a pool without an entry takes every return.
  std::map<std::string, int32_t> LengthMap;
  // Timed hand-outs, in hand-out order.
  std::vector<TimeObj> timeObjs;

  void Awake() override;

  // Cap 11 and 10 fresh instances named `name` under the pool's node.
  void PrepareGameObject(const std::string& name);
  // Cap `maxLength` (`length` when it is 0) and `length` fresh instances.
  void PrepareGameObject(const std::string& name, int32_t length, int32_t maxLength);
  // Tops the pool up to `count` objects; sets no cap. The new instances keep the default instance
  // name (the template's name followed by "(Clone)").
  void PrepareGameObjectToPool(const std::string& name, int32_t count);
  void SetCacheLenth(const std::string& name, int32_t len);

  // The oldest pooled object, or a new instance when the pool is empty or missing; activated. Never
  // throws: failures are logged and yield null.
  engine::SceneObject* GetCacheByName(const std::string& name);
  // The same, returned to the pool by itself (under its name at that time) after `exitTime` seconds.
  engine::SceneObject* GetCacheByName(const std::string& name, float exitTime);
  // As GetCacheByName for a name that has a pool; throws std::out_of_range when it has none.
  engine::SceneObject* GetObj(const std::string& name);
  // Returns `obj` to the pool `name` (made, uncapped, when missing), or destroys it at the end of the
  // frame when the pool is full. Throws std::invalid_argument for a null object.
  void RealseObj(const std::string& name, engine::SceneObject* obj);
  // Destroys every pooled object and every child of the pool's node, empties the tables and sweeps
  // the bundle cache.
  void Clear();

  // Counts the timed returns down by `deltaTime` and returns the objects that are due, in list order.
  // Main runs it every frame.
  void RunTimedReturns(float deltaTime);

  // Number of live objects pooled under `name` (0 when there is no pool).
  size_t PooledCount(const std::string& name) const;

 private:
  void AddCache(const std::string& key, engine::SceneObject* value);
  engine::SceneObject* CreateNew(const std::string& name);
  void Prepare(const std::string& name, int32_t count, const char* failedMessage, const char* errorMessage);
  // The first live object of the pool, taken out; null when none is left.
  static engine::SceneObject* TakeOldest(std::deque<engine::Ref<engine::SceneObject>>& pool);
};

}  // namespace shoal
