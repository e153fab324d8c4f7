#pragma once
// Turns bundle paths into loaded asset bundles: dependencies first (as the manifest lists them), a
// reference-counted cache, and unloading of a bundle with every asset loaded from it as soon as no
// handle refers to it any more.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/BundleTask.h"
#include "resources/TaskList.h"

namespace engine {
class AssetBundle;
class AssetBundleManifest;
}  // namespace engine

namespace shoal {

class BundleManager {
 public:
  static constexpr float UPDATE_CACHE_INTERVAL = 1;

  struct Statics {
    Statics();
    std::shared_ptr<engine::AssetBundleManifest> manifest;
    TaskList<BundleTask> m_Cache;  // loaded, in order of arrival
    double m_LastUpdateCache = 0;
    TaskList<BundleTask> m_Taskes;  // loading
    std::vector<BundleTaskPtr> m_Removes;
  };
  static Statics& statics();

  static void Init(const std::string& manifestName);
  static void Update();
  static void UpdateCache();
  static void UpdateCache(bool force);
  static void UpdateTaskes();

  static std::shared_ptr<engine::AssetBundle> Load(const std::string& path,
                                                   LoadSource source = LoadSource::Auto);
  static LoadTaskRPtr LoadTask(const std::string& path, LoadSource source = LoadSource::Auto);
  static LoadTaskRPtr LoadAsync(const std::string& path, const FinishPtr& onFinish,
                                LoadSource source = LoadSource::Auto,
                                LoadPriority priority = LoadPriority::Normal);
  static LoadTaskRPtr LoadAsync(const std::string& path, std::function<void()> onFinish, float delay = 0,
                                LoadSource source = LoadSource::Auto,
                                LoadPriority priority = LoadPriority::Normal);
  static bool Unload(const std::string& path, LoadSource source);
  static bool Unload(const std::string& path);

  static std::optional<std::vector<std::string>> GetDirectDependencies(const std::string& path,
                                                                       LoadSource source = LoadSource::Auto);
  static BundleTask* FindCache(const std::string& path, LoadSource source = LoadSource::Auto);
  static BundleTask* FindLoadTask(const std::string& path, LoadSource source = LoadSource::Auto);
  static BundleTask* FindTask(const std::string& path, LoadSource source = LoadSource::Auto);
  static int cacheCount() { return static_cast<int>(statics().m_Cache.size()); }
  static int taskCount() { return static_cast<int>(statics().m_Taskes.size()); }

 private:
  static void Sweep();
};

}  // namespace shoal
