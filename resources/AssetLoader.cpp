/*
 * Runs one load at a time beside the asset already held. Start cancels the pending load, shares a
 * new Call record with the completion and sends the request. Both Start and the completion then
 * run SetLoadDone, so the new handle is promoted by whichever comes second. The completion calls
 * the finish function first and gives back the old asset after it.
 */
#include "resources/AssetLoader.h"

#include "core/FunctionWrapper.h"
#include "engine/assets/Asset.h"
#include "resources/AssetManager.h"
#include "resources/ResourceManager.h"

namespace shoal {

std::shared_ptr<engine::Asset> AssetLoader::asset() const {
  // Only the promoted handle counts, so during a finish callback this still gives the previous
  // asset, if there was one.
  return m_LoadTask ? m_LoadTask->resource().as<engine::Asset>() : nullptr;
}

void AssetLoader::StopLoading() {
  // Marked before the handle is given back, so a completion arriving from here on does nothing.
  // The asset held in m_LoadTask is untouched.
  if (m_Call) m_Call->superseded = true;
  if (m_LoadingTask) {
    m_LoadingTask->Unload();
    m_LoadingTask = nullptr;
  }
}

void AssetLoader::UnloadTask() {
  if (m_LoadTask) {
    m_LoadTask->Unload();
    m_LoadTask = nullptr;
  }
}

void AssetLoader::Unload() {
  // The pending load is stopped first, so its completion cannot put a new asset in place
  // afterwards.
  StopLoading();
  UnloadTask();
}

void AssetLoader::SetLoadDone(bool& loadDone) {
  if (loadDone) {
    // Reached on the second run only, when the request has returned its handle and the completion
    // has given back the old one. The first run just sets the flag.
    m_LoadTask = m_LoadingTask;
    m_LoadingTask = nullptr;
  } else {
    loadDone = true;
  }
}

void AssetLoader::Start(const std::string& path, ResourceType assetType, std::function<void(Call&)> finish,
                        float delay, AssetCache cache, LoadSource source, LoadPriority priority) {
  StopLoading();
  auto call = std::make_shared<Call>();
  m_Call = call;
  // The completion of a load that a later Load has replaced does nothing: it would otherwise give
  // back or promote the later load's handles.
  AnyCallback completion = [this, call, finish = std::move(finish)](const std::any&) {
    // The flag lives in the shared Call, so it can be read even after the loader is destroyed;
    // this must not be touched before the test.
    if (call->superseded) return;
    finish(*call);
    UnloadTask();
    SetLoadDone(call->loadDone);
  };
  ResourceManager* rm = ResourceManager::mono();
  // Without a manager nothing is requested: the finish function is not called and the held asset
  // stays.
  if (!rm) return;
  // No asset name is passed on: the request selects the bundle's first asset.
  m_LoadingTask =
      rm->LoadAssetAsync(path, {}, assetType, std::move(completion), delay, cache, source, priority);
  // If the completion already ran inside LoadAssetAsync, the handle was not stored yet, so this
  // second run promotes it.
  if (!call->superseded) SetLoadDone(call->loadDone);
}

void AssetLoader::Load(const std::string& path, const std::string& name, ResourceType assetType,
                       AnyCallback onFinish, float delay, AssetCache cache, LoadSource source,
                       LoadPriority priority) {
  (void)name;
  Start(
      path, assetType,
      [onFinish = std::move(onFinish)](Call&) {
        if (onFinish) onFinish(std::any());
      },
      delay, cache, source, priority);
}

void AssetLoader::Load(const std::string& path, const std::string& name, ResourceType assetType,
                       std::shared_ptr<ScriptFunction> onFinish, float delay, AssetCache cache,
                       LoadSource source, LoadPriority priority) {
  (void)name;
  std::string realPath = ResourceManager::GetRealPath(path);
  Start(
      path, assetType,
      [this, onFinish = std::move(onFinish), realPath, assetType, cache](Call&) {
        if (!onFinish) return;
        // The completion belongs to the bundle request: read the asset now if its task has not yet.
        std::shared_ptr<engine::Asset> asset;
        // The handle is still null when the completion runs inside LoadAssetAsync; the asset is
        // then fetched through AssetManager below.
        if (m_LoadingTask && m_LoadingTask->isDone()) asset = m_LoadingTask->resource().as<engine::Asset>();
        if (!asset) {
          LoadTaskRPtr sync = AssetManager::LoadTask(realPath, {}, assetType, cache, LoadSource::Auto);
          if (sync) {
            asset = sync->resource().as<engine::Asset>();
            sync->Unload();
          }
        }
        // Scripts receive engine objects as plain object references.
        onFinish->Call(asset ? std::any(static_cast<engine::Object*>(asset.get())) : std::any());
      },
      delay, cache, source, priority);
}

void AssetLoader::LoadPrefab(const std::string& path, std::shared_ptr<ScriptFunction> onFinish) {
  Load(path, {}, ResourceType::Prefab, std::move(onFinish), 0, AssetCache::ShortTime, LoadSource::Auto,
       LoadPriority::Normal);
}

}  // namespace shoal
