#pragma once
// An asset bundle opened from bytes in memory: a zip archive whose entries are the assets (format in
// docs/bundle-format.md). The archive is read in place; the bundle keeps the bytes alive.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

class AssetBundle;

// Asynchronous asset load; completed at the start of a later frame.
class AssetBundleRequest {
 public:
  bool isDone() const { return m_Done; }
  float progress() const { return m_Done ? 1.0f : 0.0f; }
  // The loaded asset; null when done without one (no such asset, bundle unloaded, bad data).
  const AssetPtr& asset() const { return m_Asset; }
  // Why no asset came; empty on success.
  const std::string& error() const { return m_Error; }

 private:
  friend class AssetBundle;
  friend struct AssetBundleLoads;
  std::weak_ptr<AssetBundle> m_Bundle;
  std::string m_Name;
  AssetType m_Type = AssetType::Object;
  bool m_Done = false;
  AssetPtr m_Asset;
  std::string m_Error;
};

class AssetBundle final : public Object, public std::enable_shared_from_this<AssetBundle> {
 public:
  // Null with a reason in `error` for bytes that are not a bundle (not a zip archive, an entry
  // without a known type, an encrypted or damaged entry). `name` is the bundle's own name.
  static std::shared_ptr<AssetBundle> LoadFromMemory(Bytes bytes, std::string name = {},
                                                     std::string* error = nullptr);
  ~AssetBundle() override;
  const char* TypeName() const override { return "AssetBundle"; }

  // False once unloaded.
  bool isLoaded() const { return m_Archive != nullptr; }
  const Bytes& bytes() const { return m_Bytes; }

  // Asset names in entry order; the first is the first asset.
  std::vector<std::string> GetAllAssetNames() const;
  const std::string& firstAssetName() const;
  // Names compare ignoring letter case.
  bool Contains(std::string_view name) const;
  // The first entry of that name whose type fits `type` (an entry whose name matches exactly wins
  // over one that differs in letter case), decoded once and kept: loading it again gives the same
  // object. Null (reason in `error`) when there is none, the bundle is unloaded, or
  // the entry does not decode. A texture entry loads as a Sprite covering it when asked for one.
  AssetPtr LoadAsset(std::string_view name, AssetType type = AssetType::Object, std::string* error = nullptr);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name, AssetType type) {
    return AssetCast<T>(LoadAsset(name, type));
  }
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                     AssetType type = AssetType::Object);
  // Every entry whose type fits, in entry order; entries that fail to decode are skipped and logged.
  std::vector<AssetPtr> LoadAllAssets(AssetType type = AssetType::Object);

  // Closes the bundle; with `unloadAllLoadedObjects` every asset loaded from it is destroyed as well
  // (weak references to them read empty). The bundle object itself reads as destroyed afterwards.
  void Unload(bool unloadAllLoadedObjects);

  struct EntryInfo {
    std::string name;       // asset name: entry path without its last extension
    std::string entryName;  // path inside the archive
    std::string extension;  // lower case, with the dot
    AssetType type;         // what the extension makes it
    uint64_t index;         // archive index
  };
  const std::vector<EntryInfo>& entries() const { return m_Entries; }
  // Loads one entry of entries() as `type` (same rules and cache as LoadAsset).
  AssetPtr LoadEntry(const EntryInfo& entry, AssetType type = AssetType::Object,
                     std::string* error = nullptr);

  // The asset type of an entry extension (".png"), or false for one that bundles do not carry.
  static bool TypeOfExtension(std::string_view extension, AssetType* type);

 private:
  struct Private {};

 public:
  AssetBundle(Private, Bytes bytes, std::string name);

 private:
  AssetPtr Decode(const EntryInfo& entry, AssetType wanted, std::string* error);
  Bytes ReadEntry(const EntryInfo& entry, std::string* error);

  Bytes m_Bytes;
  void* m_Archive = nullptr;  // zip_t*
  std::vector<EntryInfo> m_Entries;
  std::unordered_map<std::string, std::vector<size_t>> m_ByName;  // lower-case name -> entries, in order
  // (entry index, Sprite or not) -> the loaded asset
  std::unordered_map<uint64_t, AssetPtr> m_Loaded;
  std::unordered_map<uint64_t, AssetPtr> m_LoadedSprites;
};

}  // namespace engine
