/*
 * Joins the load of one bundle file with the handles on the bundles it depends on. Update polls
 * both and finishes the task once all of them are done, taking over the file's resource and the
 * first error found. Destroy unloads the bundle and gives the dependency handles back.
 */
#include "resources/BundleTask.h"

#include "engine/bundle/AssetBundle.h"
#include "resources/WWWTask.h"

namespace shoal {

BundleTask::BundleTask(std::string p, LoadSource s) : LoadTask(std::move(p), s, ResourceType::AssetBundle) {}

BundleTask::~BundleTask() = default;

// Null without a download handle or when its task is of another type; callers must check.
WWWTask* BundleTask::GetWWWTask() const {
  return wwwTask ? dynamic_cast<WWWTask*>(wwwTask->task.get()) : nullptr;
}

std::shared_ptr<engine::AssetBundle> BundleTask::bundle() const {
  return resource.as<engine::AssetBundle>();
}

// A failed part has to count as done too, or the error would never be collected by Update.
bool BundleTask::CheckIsDone() const {
  if (!wwwTask || !wwwTask->isDone()) return false;
  if (dependencies)
    for (const auto& d : *dependencies)
      if (!d->isDone()) return false;
  return true;
}

// The bundle's own error comes before those of its dependencies, which are asked in list order.
std::string BundleTask::GetError() const {
  std::string e = wwwTask ? wwwTask->error() : std::string();
  if (!e.empty()) return e;
  if (dependencies)
    for (const auto& d : *dependencies) {
      std::string de = d->error();
      if (!de.empty()) return de;
    }
  return {};
}

// The plain average of the file and its direct dependencies: a file at 0.5 with dependencies at 1
// and 0 gives 1.5 / 3 = 0.5.
float BundleTask::progress() const {
  if (m_IsDone) return 1;
  if (!wwwTask) return 0;
  float sum = wwwTask->progress();
  size_t n = 0;
  if (dependencies) {
    n = dependencies->size();
    for (const auto& d : *dependencies) sum += d->progress();
  }
  return sum / static_cast<float>(1 + n);
}

void BundleTask::Update() {
  if (m_IsDone || !CheckIsDone()) return;
  m_IsDone = true;
  m_Error = GetError();
  resource = wwwTask->resource();
  if (m_Error.empty()) {
    OnFinish();
  } else if (WWWTask* w = GetWWWTask(); w && w->priority == LoadPriority::Idle) {
    // Higher priorities have told the scripts through "DownLoadTimeOut" already.
    OnFinish();
  }
}

// Only raises the priority. A download already at p or above ends the call before the dependencies
// are visited.
void BundleTask::SetPriority(LoadPriority p) {
  WWWTask* w = GetWWWTask();
  if (!w || w->priority >= p) return;
  w->priority = p;
  if (dependencies)
    for (const auto& d : *dependencies)
      if (auto* dep = dynamic_cast<BundleTask*>(d->task.get())) dep->SetPriority(p);
}

void BundleTask::SetDependencies(std::unique_ptr<std::vector<LoadTaskRPtr>> deps) {
  ReleaseDependencies(dependencies.get());
  dependencies = std::move(deps);
}

// Unloads each handle but leaves the vector as it is, so the owner must drop or replace it
// afterwards. Null is accepted.
void BundleTask::ReleaseDependencies(std::vector<LoadTaskRPtr>* deps) {
  if (!deps) return;
  for (auto& d : *deps)
    if (d) d->Unload();
}

void BundleTask::Destroy() {
  // Passing true unloads the assets read from the bundle as well. The bundle goes before its
  // dependencies are given back.
  if (auto b = bundle(); b && b->isLoaded()) b->Unload(true);
  // A download still running goes on to its end; its own list holds it.
  wwwTask.reset();
  ReleaseDependencies(dependencies.get());
  dependencies.reset();
}

}  // namespace shoal
