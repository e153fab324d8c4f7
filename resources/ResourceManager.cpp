/*
 * Gives scripts and game code one entry point for loading assets, bundles, plain files and
 * pictures. Requests are passed on to AssetManager, BundleManager and LoadManager, after bundle
 * names are completed and callbacks are wrapped. Awake publishes the manager in per-app state and
 * registers it for delayed callbacks and document assets, and OnDestroy takes this back. Update
 * drives the three managers and watches for scene changes, which release scene-cached assets and
 * the bundles held for documents. Bundle loading relies on Initialize having stored a manifest in
 * BundleManager.
 */
#include "resources/ResourceManager.h"

#include <fmt/format.h>

#include "core/AppFacade.h"
#include "core/FunctionWrapper.h"
#include "engine/assets/DocumentAssets.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/core/App.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "resources/AssetManager.h"
#include "resources/BundleManager.h"
#include "resources/FinishCall.h"
#include "resources/LoadManager.h"
#include "resources/ResourceView.h"

namespace shoal {

namespace {
ResourceManager::Statics& S() {
  return engine::CurrentState<ResourceManager::Statics>("ResourceManager");
}

// An empty function becomes a null wrapper, which LoadTask::AddFinish ignores, so a load without a
// callback registers nothing.
FinishPtr Wrap(ResourceManager::AnyCallback f, float delay) {
  if (!f) return nullptr;
  return FunctionWrapper::Create(std::move(f), delay);
}
FinishPtr Wrap(std::shared_ptr<ScriptFunction> f, float delay) {
  if (!f) return nullptr;
  return FunctionWrapper::Create(std::move(f), delay);
}

// Changes ASCII capitals only and, unlike PathKey, leaves backslashes alone.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A texture decoded from image bytes, made as the engine does: 1 by 1, then resized by the decoder.
std::shared_ptr<engine::Texture2D> Decode(const engine::Bytes& bytes, const std::string& what) {
  // Missing bytes return null without a log line here; only bytes that are present but cannot be
  // decoded are logged as an error.
  if (!bytes) return nullptr;
  auto texture = std::make_shared<engine::Texture2D>(1, 1);
  std::string error;
  if (!texture->LoadImage(bytes, &error)) {
    engine::LogError(fmt::format("{0} is not an image: {1}", what, error));
    return nullptr;
  }
  return texture;
}
// Assets that documents name (skeleton files, atlases), through the same caches as scripts' loads,
// kept until the scene changes. The asset manager keeps one asset per bundle path and name whatever
// its type, so a template "shark" and its skeleton file "shark" meet there: an asset of another type
// under that name comes from the bundle itself, whose handle is kept while the manager lives.
engine::AssetPtr LoadDocumentAsset(const std::string& bundle, const std::string& asset,
                                   engine::AssetType type, std::string* error) {
  engine::AssetPtr found = AssetManager::Load(bundle, asset, ResourceTypeOf(type), AssetCache::Scene);
  // A null result ends the search. Only an asset that was found with the wrong type goes on to the
  // bundle.
  if (!found || found->Is(type)) return found;
  std::string path = AssetManager::CheckPathExtension(bundle);
  // The lower-case path is the key, so "UI/Fish.ab" and "ui/fish.ab" share one handle. The
  // reference points at the stored slot, which the next line fills; a handle already there is used
  // again, so the bundle is not retained once per asset.
  LoadTaskRPtr& handle = S().documentBundles[LowerAscii(path)];
  if (!handle) handle = BundleManager::LoadTask(path);
  // The cast gives null both for a load without a result and for a result that is no bundle, so
  // the check below covers the two cases.
  auto b = handle ? handle->resource().as<engine::AssetBundle>() : nullptr;
  if (!b) {
    if (error) *error = "the bundle cannot be loaded";
    return nullptr;
  }
  return b->LoadAsset(asset, type, error);
}

// Gives back the bundles held for documents' assets, as the scene policy's sweep gives back assets.
void ReleaseDocumentBundles() {
  // Unload has to run before the clear: dropping a LoadTaskR does not give back its reference, so
  // clearing alone would keep the bundles loaded.
  for (auto& [path, handle] : S().documentBundles)
    if (handle) handle->Unload();
  S().documentBundles.clear();
}
}  // namespace

// Returns null when there is no current app, when the app has no such state yet, or when no
// manager is registered, so callers have to test the result.
ResourceManager* ResourceManager::mono() {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  auto* s = app->Find<Statics>();
  return s ? s->instance.get() : nullptr;
}

ResourceManager* AppFacade::resourceManager() {
  // Looks the manager up by its registered name in the facade, while mono() reads the pointer that
  // Awake stored. The name has to match the one given to AddManager.
  return Instance().GetManager<ResourceManager>("ResourceManager");
}

ResourceManager* LuaHelper::GetResManager() {
  return AppFacade::resourceManager();
}

// Each registration made here hands out this object, so each needs its counterpart in OnDestroy;
// otherwise a callback or document load could reach a destroyed manager.
void ResourceManager::Awake() {
  S().instance = this;
  FunctionWrapper::SetDelayedCallRunner(this);
  app().Get<engine::DocumentAssets>().SetLoader(LoadDocumentAsset, this);
}

void ResourceManager::OnDestroy() {
  // The instance is reset only while it is still this object. If a newer manager has run Awake in
  // the meantime, its registration stays.
  if (S().instance.get() == this) S().instance.reset();
  FunctionWrapper::ClearDelayedCallRunner(this);
  app().Get<engine::DocumentAssets>().ClearLoader(this);
  ReleaseDocumentBundles();
}

void ResourceManager::Update() {
  LoadManager::Update();
  BundleManager::Update();
  AssetManager::Update();
  // The timed policies need a sweep; once a second, and the scene policy at each scene change.
  AssetManager::UpdateCache(false);
  const std::string& scene = app().scene().activeSceneName;
  // The first frame only records the scene name, so assets loaded before it with the scene policy
  // are not swept at once. With "login" on the first frame and "battle" later, the sweep runs
  // once, on the frame that first sees "battle".
  if (!m_SceneSeen) {
    m_SceneSeen = true;
    m_SceneName = scene;
  } else if (scene != m_SceneName) {
    m_SceneName = scene;
    AssetManager::OnEnterScene();
    ReleaseDocumentBundles();
  }
}

// Completes a bundle name: "ui/shop" becomes "ui/shop.ab", while "ui/shop.ab" and "datas" stay as
// they are. Names also stay unchanged when loading from the editor. A second pass changes nothing,
// so a completed name may be passed in again.
std::string ResourceManager::GetRealPath(const std::string& abName) {
  if (abName == "datas" || LoadManager::loadFromEditor()) return abName;
  if (abName.size() >= 3 && abName.compare(abName.size() - 3, 3, ".ab") == 0) return abName;
  return abName + ".ab";
}

void ResourceManager::ApplyViewSetting() {
  // The preference "ResourceView": 1 shows the debug view, 2 with its detail list.
  int setting = engine::Preferences::Current().GetInt("ResourceView", 0);
  if (setting < 1) return;
  ShowResourceView(true);
  // ShowResourceView adds the component when it is missing, so this lookup finds one.
  if (setting >= 2) gameObject()->GetComponent<ResourceView>()->m_ShowDetail = true;
}

// Leaves the loading to BundleManager::Init and judges success by the shared manifest. initOK runs
// before this returns, and only when a manifest is there; on failure the caller gets just the log
// line.
void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
  ApplyViewSetting();
  BundleManager::Init(manifestName);
  if (!BundleManager::statics().manifest) {
    engine::LogError(fmt::format("bundle manifest {0} not loaded", manifestName));
    return;
  }
  if (initOK) initOK();
}

void ResourceManager::Initialize(const std::string& manifestName) {
  // Hidden first, so that the view ends up visible only if the preference asks for it.
  ShowResourceView(false);
  ApplyViewSetting();
  auto manifest = AssetManager::Load<engine::AssetBundleManifest>(manifestName, "AssetBundleManifest",
                                                                  ResourceType::AssetBundleManifest,
                                                                  AssetCache::ShortTime, LoadSource::Auto);
  // Without a manifest the function stops here: BundleManager keeps what it had and m_AllBundles
  // gets no entries.
  if (!manifest) return;
  BundleManager::statics().manifest = manifest;
  InitBundles(manifest->GetAllAssetBundles());
}

// Indexes bundles by bare file name: "ui/Shop.ab" is stored under "shop.ab" with its full path as
// the value. A path without a slash is its own file name.
void ResourceManager::InitBundles(const std::vector<std::string>& bundles) {
  for (const std::string& path : bundles) {
    size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // try_emplace keeps the first entry, so of two bundles with the same file name in different
    // folders the one listed earlier wins.
    m_AllBundles.try_emplace(LowerAscii(file), path);
  }
}

// The component is created even when show is false, so hiding the view for the first time adds a
// disabled one.
void ResourceManager::ShowResourceView(bool show) {
  auto* view = gameObject()->GetComponent<ResourceView>();
  if (!view) view = gameObject()->AddComponent<ResourceView>();
  view->SetEnabled(show);
  view->m_Show = show;
}

// A view that was never added counts as hidden.
bool ResourceManager::IsShowResourceView() const {
  auto* view = gameObject()->GetComponent<ResourceView>();
  return view && view->enabled();
}

// ---- assets ----

std::shared_ptr<engine::Asset> ResourceManager::LoadAsset(const std::string& path, const std::string& name,
                                                          ResourceType assetType, AssetCache cache,
                                                          LoadSource source) {
  return AssetManager::Load(GetRealPath(path), name, assetType, cache, source);
}

LoadTaskRPtr ResourceManager::LoadAssetAsync(const std::string& path, const std::string& name,
                                             ResourceType assetType, const FinishPtr& onFinish,
                                             AssetCache cache, LoadSource source, LoadPriority priority) {
  // The other LoadAssetAsync overloads end up here, so this is the one place where their bundle
  // name is completed.
  return AssetManager::LoadAsync(GetRealPath(path), name, assetType, onFinish, cache, source, priority);
}

LoadTaskRPtr ResourceManager::LoadAssetAsync(const std::string& path, const std::string& name,
                                             ResourceType assetType, AnyCallback onFinish, float delay,
                                             AssetCache cache, LoadSource source, LoadPriority priority) {
  // The delay goes into the wrapper and not into the request, so it holds back the callback while
  // the load itself starts at once.
  return LoadAssetAsync(path, name, assetType, Wrap(std::move(onFinish), delay), cache, source, priority);
}

LoadTaskRPtr ResourceManager::LoadAssetAsync(const std::string& path, const std::string& name,
                                             ResourceType assetType, std::shared_ptr<ScriptFunction> onFinish,
                                             float delay, AssetCache cache, LoadSource source,
                                             LoadPriority priority) {
  return LoadAssetAsync(path, name, assetType, Wrap(std::move(onFinish), delay), cache, source, priority);
}

bool ResourceManager::UnloadAsset(const std::string& path, const std::string& name, LoadSource source) {
  return AssetManager::Unload(GetRealPath(path), name, source);
}

bool ResourceManager::UnloadAsset(const std::string& path) {
  // The path is completed here and again in the three-argument overload, which is harmless because
  // GetRealPath leaves a completed name alone.
  return UnloadAsset(GetRealPath(path), {}, LoadSource::Auto);
}

LoadTaskRPtr ResourceManager::LoadSprite(const std::string& path, const std::string& name,
                                         std::shared_ptr<ScriptFunction> onFinish) {
  AnyCallback call;
  // The lambda shares ownership of the script function, which therefore lives until the load has
  // finished with it. A null function leaves call empty, so Wrap still yields no wrapper; a lambda
  // around null would be called and fail.
  if (onFinish) call = [f = std::move(onFinish)](const std::any& value) { f->Call(value); };
  // The argument is now an AnyCallback, which selects the overload below instead of calling this
  // one again.
  return LoadSprite(path, name, std::move(call));
}

LoadTaskRPtr ResourceManager::LoadSprite(const std::string& path, const std::string& name,
                                         AnyCallback onFinish) {
  // The fixed choices for sprites: no callback delay, the short cache time, any local source and
  // normal priority.
  return LoadAssetAsync(path, name, ResourceType::Sprite, std::move(onFinish), 0, AssetCache::ShortTime,
                        LoadSource::Auto, LoadPriority::Normal);
}

LoadTaskRPtr ResourceManager::LoadPrefab(const std::string& path, const std::string& name,
                                         std::shared_ptr<ScriptFunction> onFinish, AssetCache cache,
                                         LoadSource source, LoadPriority priority, float delay) {
  return LoadAssetAsync(path, name, ResourceType::Prefab, std::move(onFinish), delay, cache, source,
                        priority);
}

// Loads one after another and blocks until the last is done. The result has one entry per name in
// the same order, so a prefab that gives null still keeps its place and out[i] belongs to
// names[i].
ResourceManager::Assets ResourceManager::LoadPrefabs(const std::string& path,
                                                     const std::vector<std::string>& names) {
  Assets out;
  out.reserve(names.size());
  for (const std::string& n : names)
    out.push_back(LoadAsset(path, n, ResourceType::Prefab, AssetCache::ShortTime, LoadSource::Auto));
  return out;
}

void ResourceManager::LoadPrefab(const std::string& path, const std::string& name,
                                 const AssetsCallback& func) {
  // The load runs even without a callback, which still puts the prefab through the asset cache.
  // The callback gets a list of one and is called before this returns.
  Assets one{LoadAsset(path, name, ResourceType::Prefab, AssetCache::ShortTime, LoadSource::Auto)};
  if (func) func(one);
}

void ResourceManager::LoadPrefab(const std::string& path, const std::vector<std::string>& names,
                                 const AssetsCallback& func) {
  Assets all = LoadPrefabs(path, names);
  if (func) func(all);
}

void ResourceManager::LoadPrefab(const std::string& path, const std::vector<std::string>& names,
                                 const std::shared_ptr<ScriptFunction>& func) {
  Assets all = LoadPrefabs(path, names);
  // The whole list travels as a single value, so the script function receives one argument however
  // many names were asked for.
  if (func) func->Call(std::any(all));
}

// ---- bundles ----

std::shared_ptr<engine::AssetBundle> ResourceManager::LoadBundle(const std::string& path, LoadSource source) {
  return BundleManager::Load(GetRealPath(path), source);
}

LoadTaskRPtr ResourceManager::LoadBundleAsync(const std::string& path, const FinishPtr& onFinish,
                                              LoadSource source, LoadPriority priority) {
  // The callback overloads below end here, so bundle names are completed once, as with assets.
  return BundleManager::LoadAsync(GetRealPath(path), onFinish, source, priority);
}

LoadTaskRPtr ResourceManager::LoadBundleAsync(const std::string& path, AnyCallback onFinish, float delay,
                                              LoadSource source, LoadPriority priority) {
  return LoadBundleAsync(path, Wrap(std::move(onFinish), delay), source, priority);
}

LoadTaskRPtr ResourceManager::LoadBundleAsync(const std::string& path,
                                              std::shared_ptr<ScriptFunction> onFinish, float delay,
                                              LoadSource source, LoadPriority priority) {
  return LoadBundleAsync(path, Wrap(std::move(onFinish), delay), source, priority);
}

bool ResourceManager::UnloadBundle(const std::string& path, LoadSource source) {
  return BundleManager::Unload(GetRealPath(path), source);
}

bool ResourceManager::UnloadBundle(const std::string& path) {
  // Names no source, so the choice is left to the one-argument BundleManager::Unload.
  return BundleManager::Unload(GetRealPath(path));
}

// ---- files ----

LoadTaskRPtr ResourceManager::LoadDataAsync(const std::string& path, ResourceType type,
                                            const FinishPtr& onFinish, LoadSource source,
                                            LoadPriority priority) {
  // File paths go through as given, without GetRealPath: "config.json" must not turn into
  // "config.json.ab".
  return LoadManager::LoadAsync(path, type, onFinish, source, priority);
}

LoadTaskRPtr ResourceManager::LoadDataAsync(const std::string& path, ResourceType type, AnyCallback onFinish,
                                            float delay, LoadSource source, LoadPriority priority) {
  return LoadDataAsync(path, type, Wrap(std::move(onFinish), delay), source, priority);
}

LoadTaskRPtr ResourceManager::LoadDataAsync(const std::string& path, ResourceType type,
                                            std::shared_ptr<ScriptFunction> onFinish, float delay,
                                            LoadSource source, LoadPriority priority) {
  return LoadDataAsync(path, type, Wrap(std::move(onFinish), delay), source, priority);
}

bool ResourceManager::FileExists(const std::string& path, LoadSource source) {
  return LoadManager::FileExists(path, source);
}
int64_t ResourceManager::GetFileSize(const std::string& path, LoadSource source) {
  return LoadManager::GetFileSize(path, source);
}
engine::Bytes ResourceManager::LoadData(const std::string& path, LoadSource source) {
  return LoadManager::LoadData(path, source);
}
std::string ResourceManager::LoadText(const std::string& path, LoadSource source,
                                      const std::string& encoding) {
  return LoadManager::LoadText(path, source, encoding);
}
std::string ResourceManager::LoadText(const std::string& path) {
  return LoadManager::LoadText(path, LoadSource::Auto, {});
}
engine::Bytes ResourceManager::LoadFromCacheDirect(const std::string& path) {
  // Does the same read as LoadData with the Auto source.
  return LoadManager::LoadData(path, LoadSource::Auto);
}

// ---- images ----

std::shared_ptr<engine::Sprite> ResourceManager::LoadTexture(const std::string& url) {
  // Sprites are kept under the exact url string, so a repeated request returns the same sprite
  // without reading or decoding again. Failures are not stored, and the next call tries afresh.
  if (auto it = m_loadTextures.find(url); it != m_loadTextures.end()) return it->second;
  auto texture = Decode(LoadManager::LoadData(url, LoadSource::Auto), url);
  if (!texture) return nullptr;
  auto sprite = engine::Sprite::Create(texture);
  m_loadTextures[url] = sprite;
  return sprite;
}

namespace {
// Finishes a picture download across frames. The parameters are taken by value because the
// coroutine outlives the call that started it; references to the caller's variables would dangle
// after the first suspension.
engine::Task ShowDownloadedPhoto(LoadTaskRPtr handle, engine::Ref<engine::Image> img, std::string path) {
  // Resumes after a failed download too, which is why the texture is checked before use.
  co_await *handle;
  // The texture has to be taken before Unload, which empties the handle: resource() would return
  // nothing afterwards. The local pointer then keeps the texture alive without the task.
  auto texture = handle->resource().as<engine::Texture2D>();
  handle->Unload();
  if (!texture) co_return;  // the download's error is logged by the queue
  engine::LogInfo(fmt::format("aaaaaaaaaaaaaaaaa{0}", texture->name()));
  auto sprite = engine::Sprite::Create(texture);
  // The image may be gone after the wait, so it is looked up again through its reference.
  if (engine::Image* image = img.get()) image->sprite = sprite;
  // The manager is looked up again for the same reason. The sprite is stored even if the image has
  // gone, so the next request for this path is served from the map.
  if (ResourceManager* rm = ResourceManager::mono()) rm->LoadPhotoTextureDone(path, sprite);
}
}  // namespace

// Shows a picture in one of three ways: from the map of earlier photos, from a local file decoded
// at once, or from a download that sets the image on a later frame. img may be null, in which case
// the sprite is only stored.
void ResourceManager::LoadPhotoTexture(const std::string& path, engine::Image* img, bool isLocal) {
  if (auto it = m_loadPhotoTextures.find(path); it != m_loadPhotoTextures.end()) {
    if (img) img->sprite = it->second;
    return;
  }
  if (isLocal) {
    engine::LogInfo("LoadTexture url " + path);
    auto texture = Decode(LoadManager::LoadData(path, LoadSource::None), path);
    // A failed read or decode leaves the image as it was and stores nothing, so a later call tries
    // again.
    if (!texture) return;
    auto sprite = engine::Sprite::Create(texture);
    if (img) img->sprite = sprite;
    m_loadPhotoTextures[path] = sprite;
    return;
  }
  // A plain download runs no callbacks when it ends; the texture is picked up once it is done.
  LoadTaskRPtr handle = LoadManager::LoadAsync(path, ResourceType::Texture2D, FinishPtr(), LoadSource::None,
                                               LoadPriority::Normal);
  if (!handle) return;
  // The path enters the map only when the download is done. Two requests made before that each
  // start a coroutine and set their own image, and the one that finishes last leaves its sprite in
  // the map.
  StartCoroutine(ShowDownloadedPhoto(handle, engine::Ref<engine::Image>(img), path));
}

void ResourceManager::LoadPhotoTextureDone(const std::string& path, std::shared_ptr<engine::Sprite> sprite) {
  // Assignment replaces an earlier sprite for the path; images that already show the old one keep
  // it through their own pointer.
  m_loadPhotoTextures[path] = std::move(sprite);
}

void ResourceManager::LoadShader(engine::SceneObject* obj, const std::string& shaderName) {
  (void)obj;
  (void)shaderName;
}

}  // namespace shoal
