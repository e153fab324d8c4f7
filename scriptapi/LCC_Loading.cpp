// LCC: template objects, assets and loading.
#include <fmt/format.h>

#include <stdexcept>

#include "core/AppFacade.h"
#include "core/FunctionWrapper.h"
#include "engine/assets/PrefabAsset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "resources/AssetManager.h"
#include "resources/BundleManager.h"
#include "resources/ResourceManager.h"
#include "scriptapi/LCC.h"

namespace shoal {

namespace {

// Asks for the manager on every call instead of keeping it, so a missing registration becomes an
// exception and not a null dereference.
ResourceManager& RM() {
  ResourceManager* rm = LuaHelper::GetResManager();
  if (!rm) throw std::runtime_error("LCC: no resource manager is registered");
  return *rm;
}

// Accepts the result of a failed load directly: a null prefab and one without a document raise the
// same error, which names `what`.
engine::SceneObject* Instantiate(const std::shared_ptr<engine::PrefabAsset>& prefab,
                                 const std::string& what) {
  if (!prefab || !prefab->document())
    throw std::runtime_error(fmt::format("LCC: template {0} not found", what));
  return engine::SceneFormat::Instantiate(engine::CurrentApp("LCC_Loading::Instantiate"),
                                          prefab->document()->view(), nullptr, what);
}

// Fixes the type, cache and source used for the synchronous template loads. The result may be
// null; Instantiate turns that into an error, while LoadAssetNoIns hands it on.
std::shared_ptr<engine::PrefabAsset> LoadTemplate(const std::string& path, const std::string& name) {
  return RM().LoadAsset<engine::PrefabAsset>(path, name, ResourceType::Prefab, AssetCache::ShortTime,
                                             LoadSource::Auto);
}

// The type under which the current app keeps its template instances. A key may be present while
// its Ref no longer yields an object, so lookups must test both.
struct PrefabCache {
  std::unordered_map<std::string, engine::Ref<engine::SceneObject>> instances;
};

// Returns the live map, so changes made through the reference are seen by FindPrefabInstance and
// UnLoadAsset.
std::unordered_map<std::string, engine::Ref<engine::SceneObject>>& Instances() {
  return engine::CurrentState<PrefabCache>("LCC_Loading::Instances").instances;
}

// A null function is allowed and means that nobody wants the notice; without `arg` the script
// function gets an empty value.
void CallScript(const std::shared_ptr<ScriptFunction>& func, const std::any& arg = {}) {
  if (func) func->Call(arg);
}

// The file-table entry for an on-demand bundle, required to exist.
const engine::Bytes& RequiredEntry(const std::string& remoteName) {
  auto& table = CheckResource::LocalFileData();
  auto it = table.find(remoteName);
  if (it == table.end())
    throw std::runtime_error(fmt::format("LCC: {0} is not in the file table", remoteName));
  return it->second;
}

// Unlike RequiredEntry, treats an unlisted bundle as absent instead of throwing. A listed bundle
// without bytes is absent too.
bool HasBytes(const std::string& remoteName) {
  auto& table = CheckResource::LocalFileData();
  auto it = table.find(remoteName);
  return it != table.end() && it->second;
}

}  // namespace

std::unordered_map<std::string, engine::Ref<engine::SceneObject>>& LCC::PrefabsInstance() {
  return Instances();
}

engine::SceneObject* LCC::FindPrefabInstance(const std::string& prefabName) {
  auto& instances = Instances();
  // An entry whose object is gone counts as a miss and is overwritten further down.
  if (auto it = instances.find(prefabName); it != instances.end() && it->second) return it->second.get();
  engine::LogInfo(" LoadAsset name:" + prefabName);
  // Looked up before instantiating, so that an object named "Canvas" inside the template cannot be
  // taken for the scene's.
  engine::SceneObject* canvas = engine::SceneObject::Find("Canvas");
  engine::SceneObject* go = Instantiate(LoadTemplate(prefabName, {}), prefabName);
  // Only the object's name is shortened: ui/shop/Panel becomes "Panel", while the cache key stays
  // the full path.
  size_t slash = prefabName.find_last_of('/');
  go->SetName(slash == std::string::npos ? prefabName : prefabName.substr(slash + 1));
  // The fresh instance has to go before the throw, or it would stay in the scene without a parent
  // or a cache entry.
  if (!canvas) {
    engine::CurrentApp("LCC::FindPrefabInstance").scene().DestroyImmediate(go);
    throw std::runtime_error("LCC.FindPrefabInstance: the scene has no object named \"Canvas\"");
  }
  go->node()->SetParent(canvas->node(), false);
  go->node()->SetAsFirstSibling();
  // Only a fresh instance is switched off; a cache hit returns the object in whatever state it has
  // by then.
  go->SetActive(false);
  // Stored last, so a failed attempt leaves no entry behind and the next call starts again.
  instances[prefabName] = go;
  engine::LogInfo("add prefab:" + prefabName);
  return go;
}

engine::SceneObject* LCC::LoadAsset(const std::string& prefabName) {
  return LoadAsset(prefabName, {});
}

// Makes a new object on each call and does not cache it. The object keeps the full `prefabName`,
// path included, as its name.
engine::SceneObject* LCC::LoadAsset(const std::string& prefabName, const std::string& name) {
  engine::SceneObject* go = Instantiate(LoadTemplate(prefabName, name), prefabName);
  go->SetName(prefabName);
  return go;
}

std::shared_ptr<engine::PrefabAsset> LCC::LoadAssetNoIns(const std::string& prefabName) {
  auto prefab = LoadTemplate(prefabName, {});
  // This renames the asset itself, so other holders of the same pointer see the new name. A null
  // result is passed on, not raised.
  if (prefab) prefab->SetName(prefabName);
  return prefab;
}

void LCC::LoadPrefabAnsy(const std::string& prefabName, std::shared_ptr<ScriptFunction> func) {
  // Resolved here because AssetManager::LoadTask is given the real path, whereas LoadAssetAsync
  // below takes the script's name. The lambda copies both, since it can outlive the arguments.
  std::string realPath = ResourceManager::GetRealPath(prefabName);
  // The completion runs when the bundle is ready, before the asset task reads the asset: read it
  // from the bundle now (which also completes the asset task for the data and package sources).
  ResourceManager::AnyCallback completion = [realPath, prefabName, func](const std::any&) {
    LoadTaskRPtr sync =
        AssetManager::LoadTask(realPath, {}, ResourceType::Prefab, AssetCache::ShortTime, LoadSource::Auto);
    // Takes shared ownership of the prefab before the task is unloaded, as Instantiate still needs
    // its document. With no task the prefab is null, Instantiate throws and `func` is not called.
    auto prefab = sync ? sync->resource().as<engine::PrefabAsset>() : nullptr;
    if (sync) sync->Unload();
    engine::SceneObject* go = Instantiate(prefab, prefabName);
    CallScript(func, std::any(go));
  };
  RM().LoadAssetAsync(prefabName, {}, ResourceType::Prefab, std::move(completion), 0, AssetCache::ShortTime,
                      LoadSource::Auto, LoadPriority::Normal);
}

// Only loads: nothing is instantiated, and `func` is called without a value.
void LCC::LoadUIAsync(const std::string& prefabName, std::shared_ptr<ScriptFunction> func) {
  RM().LoadAssetAsync(
      prefabName, {}, ResourceType::Prefab, [func](const std::any&) { CallScript(func); }, 0,
      AssetCache::ShortTime, LoadSource::Server, LoadPriority::Normal);
}

std::shared_ptr<engine::Sprite> LCC::LoadSpriteNoIns(const std::string& path) {
  return LoadSpriteNoIns(path, {});
}

std::shared_ptr<engine::Sprite> LCC::LoadSpriteNoIns(const std::string& path, const std::string& name) {
  return RM().LoadAsset<engine::Sprite>(path, name, ResourceType::Sprite, AssetCache::ShortTime,
                                        LoadSource::Auto);
}

void LCC::LoadSprite(const std::string& path, const std::string& name,
                     std::shared_ptr<ScriptFunction> onFinish) {
  (void)name;  // not passed on: the bundle's first sprite
  RM().LoadSprite(path, "", std::move(onFinish));
}

void LCC::LoadSpriteAsync(const std::string& name, std::shared_ptr<ScriptFunction> func) {
  // The name "Icons" is looked up as "icons.ab". An unlisted bundle throws; one whose bytes are
  // already here calls `func` before this function returns, so callers must not count on a later
  // callback.
  if (RequiredEntry(engine::AsciiLower(name) + ".ab")) {
    CallScript(func);
    return;
  }
  RM().LoadAssetAsync(
      name, {}, ResourceType::Prefab, [func](const std::any&) { CallScript(func); }, 0, AssetCache::ShortTime,
      LoadSource::Server, LoadPriority::Normal);
}

std::string LCC::LoadJsonNoIns(const std::string& path) {
  return LoadJsonNoIns(path, {});
}

std::string LCC::LoadJsonNoIns(const std::string& path, const std::string& name) {
  auto text = RM().LoadAsset<engine::TextAsset>(path, name, ResourceType::TextAsset, AssetCache::ShortTime,
                                                LoadSource::Auto);
  // Only a missing asset is an error; an asset with empty text returns an empty string.
  if (!text) throw std::runtime_error(fmt::format("LCC.LoadJsonNoIns: text asset {0} not found", path));
  return text->text();
}

void LCC::UnLoadAsset(const std::string& prefabName) {
  auto& instances = Instances();
  // The cached object may be missing or already gone; the asset and bundle are released
  // regardless.
  auto it = instances.find(prefabName);
  if (it != instances.end() && it->second)
    engine::CurrentApp("LCC::UnLoadAsset").scene().Destroy(it->second.get());
  RM().UnloadAsset(prefabName);
  RM().UnloadBundle(prefabName, LoadSource::Auto);
  // Erased by key and not through `it`, which stays correct even if the calls in between altered
  // the map; an absent key is harmless.
  instances.erase(prefabName);
}

// For objects the caller owns, such as those from LoadAsset: the instance cache is not touched,
// and a null `go` skips only the destruction.
void LCC::UnLoadAsset(engine::SceneObject* go, const std::string& prefabName) {
  if (go) engine::CurrentApp("LCC::UnLoadAsset").scene().Destroy(go);
  RM().UnloadAsset(prefabName);
  RM().UnloadBundle(prefabName, LoadSource::Auto);
}

// Leaves instances and their cache entries alone, and lets UnloadBundle use its default source.
void LCC::UnLoad(const std::string& prefabName) {
  RM().UnloadAsset(prefabName);
  RM().UnloadBundle(prefabName);
}

void LCC::LoadBundleFromServer(const std::string& BundleName, ResourceType assetType,
                               std::shared_ptr<ScriptFunction> func, LoadPriority loadPriority) {
  RM().LoadAssetAsync(
      BundleName, "", assetType, [func](const std::any&) { CallScript(func); }, 0, AssetCache::ShortTime,
      LoadSource::Server, loadPriority);
}

bool LCC::CheckLocalFileData(const std::string& prefabName) {
  std::string remoteName = engine::AsciiLower(prefabName) + ".ab";
  // Dependencies are asked for under the name as given, but looked up in lower case: for "UI/Shop"
  // the query uses "UI/Shop.ab" and the table "ui/shop.ab". One direct dependency without bytes is
  // enough for false; when no dependency list is returned, only the bundle itself decides.
  auto deps = BundleManager::GetDirectDependencies(prefabName + ".ab", LoadSource::Auto);
  if (deps)
    for (const std::string& d : *deps)
      if (!HasBytes(engine::AsciiLower(d))) return false;
  if (HasBytes(remoteName)) return true;
  engine::LogInfo(prefabName + "__" + "False");
  return false;
}

void LCC::LoadServerCache(const std::string& abname, std::shared_ptr<ScriptFunction> func,
                          LoadPriority loadPriority) {
  engine::LogInfo("LoadServerCache:" + abname);
  std::string remoteName = engine::AsciiLower(abname) + ".ab";
  // An unlisted bundle is no error here and goes on to the server load. When the bytes are
  // present, `func` runs before this function returns.
  if (HasBytes(remoteName)) {
    CallScript(func);
    return;
  }
  CheckResource::GetNeedDownloadSize(remoteName);
  LoadBundleFromServer(abname, ResourceType::Object, std::move(func), loadPriority);
}

void LCC::LoadServerSprite(const std::string& abname, std::shared_ptr<ScriptFunction> func) {
  std::string remoteName = engine::AsciiLower(abname) + ".ab";
  // Stricter than LoadServerCache: a bundle that is not in the file table throws, and `func` is
  // not called.
  if (RequiredEntry(remoteName)) {
    CallScript(func);
    return;
  }
  CheckResource::GetNeedDownloadSize(remoteName);
  LoadBundleFromServer(abname, ResourceType::Sprite, std::move(func), LoadPriority::Normal);
}

}  // namespace shoal
