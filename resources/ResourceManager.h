#pragma once
// The resource manager component: registered as "ResourceManager", it drives the download queue,
// the bundle manager and the asset manager every frame (in that order) and is the facade through
// which the script API, the sound manager and the hot update load resources. It also hosts the
// delayed completion calls of the callback wrappers (`mono`).
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/io/Bytes.h"
#include "engine/scene/Component.h"
#include "resources/LoadTask.h"
#include "resources/LoadTypes.h"

namespace engine {
class Asset;
class AssetBundle;
class Image;
class SceneObject;
class Sprite;
class Texture2D;
}  // namespace engine

namespace shoal {

class ScriptFunction;

class ResourceManager : public engine::Component {
 public:
  const char* TypeName() const override { return "ResourceManager"; }

  using AnyCallback = std::function<void(const std::any&)>;
  using Assets = std::vector<std::shared_ptr<engine::Asset>>;
  using AssetsCallback = std::function<void(const Assets&)>;

  // Per-app state: the live component, if any.
  struct Statics {
    engine::Ref<ResourceManager> instance;
    // Bundles held for assets that documents name, by lower-case bundle path (see LoadDocumentAsset).
    std::unordered_map<std::string, LoadTaskRPtr> documentBundles;
  };

  // The live resource manager of the current app (null when none exists).
  static ResourceManager* mono();

  // Loads the bundle manifest from `manifestName`; calls `initOK` once it is loaded.
  void Initialize(const std::string& manifestName, std::function<void()> initOK);
  // Hides the debug view, loads the manifest and indexes its bundles by file name.
  void Initialize(const std::string& manifestName);
  void InitBundles(const std::vector<std::string>& bundles);

  // "datas" and names ending in ".ab" unchanged (and everything while loading from the editor),
  // else the name with ".ab" appended.
  static std::string GetRealPath(const std::string& abName);

  void ShowResourceView(bool show);
  bool IsShowResourceView() const;

  // ---- assets ----
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& path, const std::string& name = {},
                                           ResourceType assetType = ResourceType::Object,
                                           AssetCache cache = AssetCache::ShortTime,
                                           LoadSource source = LoadSource::Auto);
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& path, const std::string& name, ResourceType assetType,
                               AssetCache cache = AssetCache::ShortTime,
                               LoadSource source = LoadSource::Auto) {
    return std::dynamic_pointer_cast<T>(LoadAsset(path, name, assetType, cache, source));
  }
  LoadTaskRPtr LoadAssetAsync(const std::string& path, const std::string& name, ResourceType assetType,
                              const FinishPtr& onFinish, AssetCache cache = AssetCache::ShortTime,
                              LoadSource source = LoadSource::Auto,
                              LoadPriority priority = LoadPriority::Normal);
  LoadTaskRPtr LoadAssetAsync(const std::string& path, const std::string& name, ResourceType assetType,
                              AnyCallback onFinish, float delay = 0, AssetCache cache = AssetCache::ShortTime,
                              LoadSource source = LoadSource::Auto,
                              LoadPriority priority = LoadPriority::Normal);
  LoadTaskRPtr LoadAssetAsync(const std::string& path, const std::string& name, ResourceType assetType,
                              std::shared_ptr<ScriptFunction> onFinish, float delay = 0,
                              AssetCache cache = AssetCache::ShortTime, LoadSource source = LoadSource::Auto,
                              LoadPriority priority = LoadPriority::Normal);
  bool UnloadAsset(const std::string& path, const std::string& name, LoadSource source = LoadSource::Auto);
  bool UnloadAsset(const std::string& path);

  LoadTaskRPtr LoadSprite(const std::string& path, const std::string& name,
                          std::shared_ptr<ScriptFunction> onFinish);
  LoadTaskRPtr LoadSprite(const std::string& path, const std::string& name, AnyCallback onFinish);

  // Asynchronous template object.
  LoadTaskRPtr LoadPrefab(const std::string& path, const std::string& name,
                          std::shared_ptr<ScriptFunction> onFinish, AssetCache cache = AssetCache::ShortTime,
                          LoadSource source = LoadSource::Auto, LoadPriority priority = LoadPriority::Normal,
                          float delay = 0);
  // Synchronous template objects, handed to `func` as an array (one per name, none when not found).
  void LoadPrefab(const std::string& path, const std::string& name, const AssetsCallback& func);
  void TBLoadPrefab(const std::string& path, const std::string& name, const AssetsCallback& func) {
    LoadPrefab(path, name, func);
  }
  void LoadPrefab(const std::string& path, const std::vector<std::string>& names, const AssetsCallback& func);
  void TBLoadPrefab(const std::string& path, const std::vector<std::string>& names,
                    const AssetsCallback& func) {
    LoadPrefab(path, names, func);
  }
  // The script-function forms call the function with the array.
  void LoadPrefab(const std::string& path, const std::vector<std::string>& names,
                  const std::shared_ptr<ScriptFunction>& func);
  void TBLoadPrefab(const std::string& path, const std::vector<std::string>& names,
                    const std::shared_ptr<ScriptFunction>& func) {
    LoadPrefab(path, names, func);
  }
  Assets LoadPrefabs(const std::string& path, const std::vector<std::string>& names);

  // ---- bundles ----
  std::shared_ptr<engine::AssetBundle> LoadBundle(const std::string& path,
                                                  LoadSource source = LoadSource::Auto);
  LoadTaskRPtr LoadBundleAsync(const std::string& path, const FinishPtr& onFinish,
                               LoadSource source = LoadSource::Auto,
                               LoadPriority priority = LoadPriority::Normal);
  LoadTaskRPtr LoadBundleAsync(const std::string& path, AnyCallback onFinish, float delay = 0,
                               LoadSource source = LoadSource::Auto,
                               LoadPriority priority = LoadPriority::Normal);
  LoadTaskRPtr LoadBundleAsync(const std::string& path, std::shared_ptr<ScriptFunction> onFinish,
                               float delay = 0, LoadSource source = LoadSource::Auto,
                               LoadPriority priority = LoadPriority::Normal);
  bool UnloadBundle(const std::string& path, LoadSource source);
  bool UnloadBundle(const std::string& path);

  // ---- files ----
  LoadTaskRPtr LoadDataAsync(const std::string& path, ResourceType resouceType, const FinishPtr& onFinish,
                             LoadSource source = LoadSource::Auto,
                             LoadPriority priority = LoadPriority::Normal);
  LoadTaskRPtr LoadDataAsync(const std::string& path, ResourceType resouceType, AnyCallback onFinish,
                             float delay = 0, LoadSource source = LoadSource::Auto,
                             LoadPriority priority = LoadPriority::Normal);
  LoadTaskRPtr LoadDataAsync(const std::string& path, ResourceType resouceType,
                             std::shared_ptr<ScriptFunction> onFinish, float delay = 0,
                             LoadSource source = LoadSource::Auto,
                             LoadPriority priority = LoadPriority::Normal);
  bool FileExists(const std::string& path, LoadSource source = LoadSource::Auto);
  int64_t GetFileSize(const std::string& path, LoadSource source = LoadSource::Auto);
  engine::Bytes LoadData(const std::string& path, LoadSource source = LoadSource::Auto);
  std::string LoadText(const std::string& path, LoadSource source, const std::string& encoding);
  std::string LoadText(const std::string& path);
  engine::Bytes LoadFromCacheDirect(const std::string& path);

  // ---- images ----
  // A sprite over a packed or downloaded image file, made once per path; none when the file is
  // missing or not an image.
  std::shared_ptr<engine::Sprite> LoadTexture(const std::string& url);
  // Shows an image file (isLocal: an absolute path) or a downloaded image (a URL) on `img`.
  void LoadPhotoTexture(const std::string& path, engine::Image* img, bool isLocal);
  // The engine has no renderer materials whose shader could be read or set: nothing to do.
  static void LoadShader(engine::SceneObject* obj, const std::string& shaderName);
  void LoadPhotoTextureDone(const std::string& path, std::shared_ptr<engine::Sprite> sprite);

  const std::unordered_map<std::string, std::string>& allBundles() const { return m_AllBundles; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void ApplyViewSetting();
  std::unordered_map<std::string, std::string> m_AllBundles;  // lower-case file name -> bundle path
  std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> m_loadTextures;
  std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> m_loadPhotoTextures;
  std::string m_SceneName;
  bool m_SceneSeen = false;
};

// The lookup the resource facades, the script API and the resource check use: the manager
// registered as "ResourceManager" (null when none is, or it was destroyed).
class LuaHelper {
 public:
  static ResourceManager* GetResManager();
};

}  // namespace shoal
