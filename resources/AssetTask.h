#pragma once
// One asset in memory or on its way, with a handle on the bundle it comes from: a cached asset
// keeps its bundle loaded.
#include <map>
#include <memory>
#include <string>

#include "resources/LoadTask.h"

namespace engine {
class Asset;
class AssetBundleRequest;
}  // namespace engine

namespace shoal {

class AssetTask : public LoadTask {
 public:
  // Share of the bundle in an asset's progress.
  static constexpr float BUNDLE_PERCENT = 0.8f;

  struct Statics {
    bool async = false;  // read assets with asynchronous requests
    int maxRequestCount = INT32_MAX;
    int requestCount = 0;
  };
  static Statics& statics();

  AssetTask(std::string path, std::string name, LoadSource source, ResourceType resourceType,
            AssetCache cache);
  ~AssetTask() override;

  std::string name;  // empty: the bundle's first asset
  LoadTaskRPtr bundleTask;
  std::shared_ptr<engine::AssetBundleRequest> request;
  AssetCache cache;
  double lastUseTime = 0;
  std::string m_Error;
  bool m_IsDone = false;

  std::shared_ptr<engine::Asset> asset() const;
  void SetAsset(std::shared_ptr<engine::Asset> asset);

  float progress() const override;
  const std::string& error() const override { return m_Error; }
  bool isDone() const override { return m_IsDone; }
  void Update() override;
  void OnFinish() override;
  void Destroy() override;

  void SetDone(std::shared_ptr<engine::Asset> asset);
  void SetPriority(LoadPriority priority);
  bool PathEquals(const std::string& path, const std::string& name, LoadSource source) const;
  static bool NameEquals(const std::string& a, const std::string& b);
  // The name as lookups compare it (lower case); the asset list's second index.
  const std::string& subKey() const { return m_NameKey; }
  static std::string NameKey(const std::string& name);

 private:
  friend class AssetManager;
  std::string m_NameKey;
  // Entry in the asset manager's set of unheld assets by expiry time, when listed there.
  bool m_InExpiry = false;
  std::multimap<double, AssetTask*>::iterator m_ExpiryPos;
};

using AssetTaskPtr = std::shared_ptr<AssetTask>;

}  // namespace shoal
