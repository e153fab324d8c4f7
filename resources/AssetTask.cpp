/*
 * Carries one asset from its bundle into memory. Update waits for the bundle handle, then reads
 * the asset at once or, when Statics::async is set, starts a request that a later Update collects.
 * Success and failure both end in OnFinish, which marks the task done before the finish calls run.
 * requestCount is shared between tasks, so whoever collects or drops a request must lower it by
 * one.
 */
#include "resources/AssetTask.h"

#include <fmt/format.h>

#include "engine/assets/Asset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "resources/BundleTask.h"
#include "resources/LoadManager.h"

namespace shoal {

AssetTask::Statics& AssetTask::statics() {
  return engine::CurrentState<Statics>("AssetTask::statics");
}

AssetTask::AssetTask(std::string p, std::string n, LoadSource s, ResourceType type, AssetCache c)
    : LoadTask(std::move(p), s, type), name(std::move(n)), cache(c), m_NameKey(NameKey(name)) {}

std::string AssetTask::NameKey(const std::string& name) {
  std::string key = name;
  for (char& ch : key)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return key;
}

AssetTask::~AssetTask() = default;

std::shared_ptr<engine::Asset> AssetTask::asset() const {
  return resource.as<engine::Asset>();
}
void AssetTask::SetAsset(std::shared_ptr<engine::Asset> a) {
  resource = std::move(a);
}

// With BUNDLE_PERCENT at 0.8, a half-loaded bundle gives 0.4 and a half-done request 0.8 + 0.2 *
// 0.5 = 0.9. A finished task reports 1 even when it failed.
float AssetTask::progress() const {
  if (m_IsDone) return 1;
  if (request) return BUNDLE_PERCENT + (1 - BUNDLE_PERCENT) * request->progress();
  if (bundleTask) return BUNDLE_PERCENT * bundleTask->progress();
  return 0;
}

void AssetTask::Update() {
  if (m_IsDone) return;
  if (request) {
    if (!request->isDone()) return;
    resource = request->asset();
    request.reset();
    --statics().requestCount;
  } else {
    if (!bundleTask || !bundleTask->isDone()) return;
    std::string bundleError = bundleTask->error();
    if (!bundleError.empty()) {
      m_Error = bundleError;
      OnFinish();
      return;
    }
    auto bundle = bundleTask->resource().as<engine::AssetBundle>();
    if (!bundle) {
      m_Error = "bundle not exist!";
      OnFinish();
      return;
    }
    std::string assetName = name.empty() ? bundle->firstAssetName() : name;
    auto& s = statics();
    if (s.async) {
      // At the limit nothing is started; the task stays pending and tries again on its next
      // Update.
      if (s.requestCount < s.maxRequestCount) {
        request = bundle->LoadAssetAsync(assetName, AssetTypeOf(resourceType));
        ++s.requestCount;
      }
      return;
    }
    resource = bundle->LoadAsset(assetName, AssetTypeOf(resourceType));
  }
  if (resource.empty()) m_Error = fmt::format("asset {0} not exist!", name);
  OnFinish();
}

void AssetTask::OnFinish() {
  m_IsDone = true;
  CallFunish();
}

// A null asset is ignored and leaves the task as it was.
void AssetTask::SetDone(std::shared_ptr<engine::Asset> a) {
  if (!a) return;
  resource = std::move(a);
  OnFinish();
}

void AssetTask::Destroy() {
  if (request) {
    // An abandoned request must not keep its place in the limit of requests in flight.
    request.reset();
    --statics().requestCount;
  }
  if (bundleTask) {
    LoadTaskRPtr h = std::move(bundleTask);
    bundleTask = nullptr;
    h->Unload();
  }
  LoadTask::Destroy();
}

void AssetTask::SetPriority(LoadPriority p) {
  if (!bundleTask) return;
  if (auto* b = dynamic_cast<BundleTask*>(bundleTask->task.get())) b->SetPriority(p);
}

// An empty name on either side matches any name. The size test spares building two lower-case
// copies when the lengths already differ.
bool AssetTask::NameEquals(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return true;
  return a.size() == b.size() && NameKey(a) == NameKey(b);
}

bool AssetTask::PathEquals(const std::string& p, const std::string& n, LoadSource s) const {
  return LoadTask::PathEquals(p, s) && NameEquals(name, n);
}

}  // namespace shoal
