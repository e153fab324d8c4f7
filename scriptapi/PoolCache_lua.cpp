// PoolCache as scripts see it: every public operation, and the three tables as snapshots.
#include <map>
#include <string>
#include <vector>

#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "scriptapi/PoolCache.h"
#include "scriptapi/Services_lua.h"

namespace shoal {

// Registers TimeObj and PoolCache with the script environment. Operations go straight to the pool
// object, while the tables are handed over by value, so a script that edits Cache, LengthMap or
// timeObjs changes its own copy and leaves the pool as it was.
void BindPoolCacheForScripts(lua::LuaEnv& env) {
  // The entries of timeObjs reach scripts as this type, so it has a class entry of its own.
  env.Class<TimeObj>("TimeObj")
      .Doc("An object handed out with an automatic return.")
      .Field("obj", &TimeObj::obj)
      .Field("time", &TimeObj::time, "Seconds left until the return.");

  using Objects = std::vector<engine::Ref<engine::SceneObject>>;
  env.Class<PoolCache>("PoolCache")
      .Base<engine::Component>()
      .Doc("Pools of inactive scene objects by name, handed out oldest first and taken back up to a cap.")
      .StaticProperty(
          "Instance", [] { return PoolCache::Instance(); }, "The pool; made on first use.")
      .StaticProperty(
          "CacheLength", [] { return PoolCache::CacheLength; }, "The cap that PrepareGameObject(name) sets.")
      .Property(
          "Cache",
          [](PoolCache& p) {
            std::map<std::string, Objects> out;
            for (const auto& [name, pool] : p.Cache) {
              // The entry is made before any object is looked at, so a pool whose objects were all
              // destroyed still shows up, with an empty list.
              Objects& list = out[name];
              // Refs to destroyed objects are left out and the order of the rest is kept: a pool
              // holding A, a destroyed object and B arrives as A, B. The list can therefore be
              // shorter than the pool itself.
              for (const auto& r : pool)
                if (r) list.push_back(r);
            }
            return out;
          },
          "A copy of the pools: name -> pooled objects, oldest first.")
      .Property(
          "LengthMap", [](PoolCache& p) { return p.LengthMap; }, "A copy of the caps: name -> cap.")
      .Property(
          "timeObjs", [](PoolCache& p) { return p.timeObjs; },
          "A copy of the timed hand-outs (TimeObj), in hand-out order.")
      .Method(
          "PrepareGameObject", [](PoolCache& p, const std::string& name) { p.PrepareGameObject(name); },
          "name", "Cap 11 and 10 fresh instances")
      .Method(
          "PrepareGameObject",
          [](PoolCache& p, const std::string& name, int32_t length, int32_t maxLength) {
            // Two script entries share this name, and a lambda for each pins down which argument
            // list it takes. GetCacheByName below is bound in the same way.
            p.PrepareGameObject(name, length, maxLength);
          },
          "name, length, maxLength", "Cap maxLength (length when 0) and length fresh instances")
      .Method("PrepareGameObjectToPool", &PoolCache::PrepareGameObjectToPool, "name, count",
              "Tops the pool up to count objects; sets no cap")
      .Method("SetCacheLenth", &PoolCache::SetCacheLenth, "name, len")
      .Method(
          "GetCacheByName", [](PoolCache& p, const std::string& name) { return p.GetCacheByName(name); },
          "name", "The oldest pooled object or a new instance, activated; nil on failure (logged)")
      .Method(
          "GetCacheByName",
          [](PoolCache& p, const std::string& name, float exitTime) {
            return p.GetCacheByName(name, exitTime);
          },
          "name, exitTime", "The same, returned to the pool by itself after exitTime seconds")
      .Method("GetObj", &PoolCache::GetObj, "name", "As GetCacheByName for a name that has a pool")
      .Method("RealseObj", &PoolCache::RealseObj, "name, obj",
              "Returns obj to the pool, or destroys it when the pool is full")
      .Method("Clear", &PoolCache::Clear);
}

}  // namespace shoal
