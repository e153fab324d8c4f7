#pragma once
// Assets that scene and template documents name by bundle and asset name
// ({"bundle": "fish/shark", "asset": "shark"}). The engine opens no bundles by itself: the app's
// resource layer installs the loader that finds them (one per App: App::Get<DocumentAssets>()).
#include <functional>
#include <string>

#include "engine/assets/Asset.h"

namespace engine {

class DocumentAssets {
 public:
  // Loads `asset` of `bundle` as `type`; null with the reason in `error` when there is none.
  using Loader = std::function<AssetPtr(const std::string& bundle, const std::string& asset, AssetType type,
                                        std::string* error)>;

  // Installs the loader; `owner` tells whose it is, so that only the owner's ClearLoader removes it.
  void SetLoader(Loader loader, const void* owner) {
    m_Loader = std::move(loader);
    m_Owner = owner;
  }
  void ClearLoader(const void* owner) {
    if (m_Owner != owner) return;
    m_Loader = nullptr;
    m_Owner = nullptr;
  }
  bool hasLoader() const { return static_cast<bool>(m_Loader); }

  AssetPtr Load(const std::string& bundle, const std::string& asset, AssetType type,
                std::string* error) const {
    if (!m_Loader) {
      if (error) *error = "no asset bundles can be loaded here (no resource manager is running)";
      return nullptr;
    }
    std::string why;
    AssetPtr found = m_Loader(bundle, asset, type, &why);
    if (found && !found->Is(type)) found = nullptr, why = "it is no " + std::string(AssetTypeName(type));
    if (!found && error)
      *error = "no " + std::string(AssetTypeName(type)) + " \"" + asset + "\" in bundle \"" + bundle + "\"" +
               (why.empty() ? "" : " (" + why + ")");
    return found;
  }

 private:
  Loader m_Loader;
  const void* m_Owner = nullptr;
};

}  // namespace engine
