#pragma once
// Holds at most one loaded asset and replaces it on each new load: the previous asset is given back
// once the new one's completion has run, not before.
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "resources/LoadTask.h"
#include "resources/LoadTypes.h"

namespace engine {
class Asset;
}

namespace shoal {

class ScriptFunction;

class AssetLoader {
 public:
  using AnyCallback = std::function<void(const std::any&)>;

  AssetLoader() = default;
  AssetLoader(const AssetLoader&) = delete;
  AssetLoader& operator=(const AssetLoader&) = delete;
  // A completion still pending after the loader is gone does nothing.
  ~AssetLoader() {
    if (m_Call) m_Call->superseded = true;
  }

  LoadTaskRPtr m_LoadTask;     // the asset held
  LoadTaskRPtr m_LoadingTask;  // the asset being loaded

  void Load(const std::string& path, const std::string& name, ResourceType assetType, AnyCallback onFinish,
            float delay = 0, AssetCache cache = AssetCache::ShortTime, LoadSource source = LoadSource::Auto,
            LoadPriority priority = LoadPriority::Normal);
  // The script function is called with the loaded asset (none when it could not be loaded).
  void Load(const std::string& path, const std::string& name, ResourceType assetType,
            std::shared_ptr<ScriptFunction> onFinish, float delay = 0,
            AssetCache cache = AssetCache::ShortTime, LoadSource source = LoadSource::Auto,
            LoadPriority priority = LoadPriority::Normal);
  template <class T>
  void Load(const std::string& path, const std::string& name, ResourceType assetType,
            std::function<void(std::shared_ptr<T>)> onFinish, float delay = 0,
            AssetCache cache = AssetCache::ShortTime, LoadSource source = LoadSource::Auto,
            LoadPriority priority = LoadPriority::Normal) {
    AnyCallback call;
    if (onFinish)
      call = [f = std::move(onFinish)](const std::any& v) {
        auto* p = std::any_cast<std::shared_ptr<engine::Asset>>(&v);
        f(p ? std::dynamic_pointer_cast<T>(*p) : nullptr);
      };
    Load(path, name, assetType, std::move(call), delay, cache, source, priority);
  }
  void LoadPrefab(const std::string& path, std::shared_ptr<ScriptFunction> onFinish);

  void StopLoading();
  void UnloadTask();
  void Unload();

  // Both the request and its completion run this once; the second run promotes the new handle.
  void SetLoadDone(bool& loadDone);

  // The asset held, if any.
  std::shared_ptr<engine::Asset> asset() const;

 private:
  struct Call {
    bool loadDone = false;
    bool superseded = false;
  };
  void Start(const std::string& path, ResourceType assetType, std::function<void(Call&)> finish, float delay,
             AssetCache cache, LoadSource source, LoadPriority priority);
  std::shared_ptr<Call> m_Call;
};

}  // namespace shoal
