#pragma once
// Loads single assets out of asset bundles, by bundle path and asset name, synchronously or
// asynchronously, and keeps each loaded asset cached under a cache policy.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "resources/AssetTask.h"
#include "resources/TaskList.h"

namespace engine {
class Asset;
}

namespace shoal {

class AssetManager {
 public:
  static constexpr float SHORT_CACHE_TIME = 60;
  static constexpr float LONG_CACHE_TIME = 600;
  static constexpr float UPDATE_CACHE_INTERVAL = 1;

  struct Statics {
    Statics();
    TaskList<AssetTask> m_Cache;   // loaded, in order of arrival
    TaskList<AssetTask> m_Taskes;  // loading
    double m_LastUpdateCache = 0;
    // Cached assets without handles, by the time at which their policy lets a sweep release them;
    // a sweep visits only those that are due.
    std::multimap<double, AssetTask*> m_Expiring;
  };
  static Statics& statics();

  static std::shared_ptr<engine::Asset> Load(const std::string& path, const std::string& name = {},
                                             ResourceType assetType = ResourceType::Object,
                                             AssetCache cache = AssetCache::ShortTime,
                                             LoadSource source = LoadSource::Auto);
  template <class T>
  static std::shared_ptr<T> Load(const std::string& path, const std::string& name, ResourceType assetType,
                                 AssetCache cache = AssetCache::ShortTime,
                                 LoadSource source = LoadSource::Auto) {
    return std::dynamic_pointer_cast<T>(Load(path, name, assetType, cache, source));
  }
  static LoadTaskRPtr LoadTask(const std::string& path, const std::string& name = {},
                               ResourceType assetType = ResourceType::Object,
                               AssetCache cache = AssetCache::ShortTime,
                               LoadSource source = LoadSource::Auto);
  static LoadTaskRPtr LoadAsync(const std::string& path, const std::string& name, ResourceType assetType,
                                const FinishPtr& onFinish, AssetCache cache = AssetCache::ShortTime,
                                LoadSource source = LoadSource::Auto,
                                LoadPriority priority = LoadPriority::Normal);
  static LoadTaskRPtr LoadAsync(const std::string& path, const std::string& name, ResourceType assetType,
                                std::function<void()> onFinish, float delay = 0,
                                AssetCache cache = AssetCache::ShortTime,
                                LoadSource source = LoadSource::Auto,
                                LoadPriority priority = LoadPriority::Normal);
  static bool Unload(const std::string& path, const std::string& name = {},
                     LoadSource source = LoadSource::Auto);

  static void Update();
  static void UpdateTaskes();
  static void UpdateCache(bool force = false);
  static void OnEnterScene();

  static std::string CheckPathExtension(const std::string& path);
  static AssetTask* FindCache(const std::string& path, const std::string& name, LoadSource source);
  static AssetTask* FindLoadTask(const std::string& path, const std::string& name, LoadSource source);
  static AssetTask* FindTask(const std::string& path, const std::string& name, LoadSource source);
  static const TaskList<AssetTask>& cache() { return statics().m_Cache; }
  static const TaskList<AssetTask>& taskes() { return statics().m_Taskes; }
  static int cacheCount() { return static_cast<int>(statics().m_Cache.size()); }
  static int taskCount() { return static_cast<int>(statics().m_Taskes.size()); }

 private:
  static void OnUnheld(AssetTask* task);
  static void ForgetExpiry(AssetTask* task);
  static void RaisePolicy(AssetTask* task, AssetCache cache);
  // A cached asset asked for again: its policy raised to `cache`, its last use now; null when none.
  static AssetTask* UseCached(const std::string& key, const std::string& nameKey, LoadSource source,
                              AssetCache cache);
};

}  // namespace shoal
