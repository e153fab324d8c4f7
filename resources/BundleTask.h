#pragma once
// One asset bundle in memory or on its way: the task that delivers the bundle itself and the
// bundle tasks of its direct dependencies.
#include <memory>
#include <string>
#include <vector>

#include "resources/LoadTask.h"

namespace engine {
class AssetBundle;
}

namespace shoal {

class WWWTask;

class BundleTask : public LoadTask {
 public:
  BundleTask(std::string path, LoadSource source);
  ~BundleTask() override;

  LoadTaskRPtr wwwTask;
  std::unique_ptr<std::vector<LoadTaskRPtr>> dependencies;
  std::string m_Error;
  bool m_IsDone = false;

  float progress() const override;
  const std::string& error() const override { return m_Error; }
  bool isDone() const override { return m_IsDone; }
  void Update() override;
  void Destroy() override;

  WWWTask* GetWWWTask() const;
  void SetPriority(LoadPriority priority);
  bool CheckIsDone() const;
  std::string GetError() const;
  std::shared_ptr<engine::AssetBundle> bundle() const;
  void SetDependencies(std::unique_ptr<std::vector<LoadTaskRPtr>> deps);
  static void ReleaseDependencies(std::vector<LoadTaskRPtr>* deps);
};

using BundleTaskPtr = std::shared_ptr<BundleTask>;

}  // namespace shoal
