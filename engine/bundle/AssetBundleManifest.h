#pragma once
// Every bundle of a content set with its direct dependencies. Lives as the ".manifest" entry of the
// manifest bundle (format in docs/bundle-format.md). Names compare ignoring letter case and slash
// direction; answers use the names as the manifest writes them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

class AssetBundleManifest final : public Asset {
 public:
  struct Entry {
    std::string name;
    std::vector<std::string> dependencies;
  };

  AssetBundleManifest(std::string name, std::vector<Entry> bundles);
  AssetType type() const override { return AssetType::AssetBundleManifest; }
  const char* TypeName() const override { return "AssetBundleManifest"; }

  // Parses and checks the JSON form: a bundle listed twice, a dependency that is not listed, or a
  // cycle of dependencies makes it fail with the reason in `error`.
  static std::shared_ptr<AssetBundleManifest> Parse(std::string name, std::string_view json,
                                                    std::string* error = nullptr);

  std::vector<std::string> GetAllAssetBundles() const;
  bool Contains(std::string_view bundle) const;
  // Empty for an unknown bundle.
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  // Transitive, each once, dependencies before the bundles that need them.
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

 protected:
  void ReleaseContents() override;

 private:
  const Entry* Find(std::string_view bundle) const;
  std::vector<Entry> m_Bundles;
  std::unordered_map<std::string, size_t> m_Index;  // normalised name -> position
};

// Lower case, backslashes to slashes: the form bundle names are compared in.
std::string NormaliseBundleName(std::string_view name);

}  // namespace engine
