#pragma once
// Loaded assets: engine objects made from an entry of an asset bundle (or from a download). An asset
// can be destroyed (its bundle unloaded with its objects); weak references to it then read empty,
// while shared owners keep a harmless, emptied object.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

// What a load asks for. `Object` takes any asset; `Sprite` can be made from a texture entry.
enum class AssetType {
  Object,
  TextAsset,
  Texture2D,
  Sprite,
  AudioClip,
  GameObject,  // a template object (.prefab)
  AssetBundleManifest,
  Font,  // .ttf, .otf, .ttc
};

const char* AssetTypeName(AssetType type);
// "Object", "TextAsset", "Texture2D", "Sprite", "AudioClip", "GameObject", "AssetBundleManifest", "Font";
// false for any other text.
bool ParseAssetType(std::string_view name, AssetType* type);

class Asset : public Object {
 public:
  explicit Asset(std::string name = {}) : Object(std::move(name)) {}
  virtual AssetType type() const = 0;
  // True when a load for `wanted` may return this asset.
  bool Is(AssetType wanted) const { return wanted == AssetType::Object || wanted == type(); }
  // Marks the asset destroyed and frees its contents. Idempotent.
  void Destroy();

 protected:
  virtual void ReleaseContents() {}
};

using AssetPtr = std::shared_ptr<Asset>;

template <class T>
std::shared_ptr<T> AssetCast(const AssetPtr& asset) {
  return std::dynamic_pointer_cast<T>(asset);
}

}  // namespace engine
