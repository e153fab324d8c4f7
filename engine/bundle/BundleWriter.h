#pragma once
// Produces bundle bytes: a zip archive of assets, each entry stored or deflated. Used by the content
// builder and by tests.
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/AssetBundleManifest.h"
#include "engine/io/Bytes.h"

namespace engine {

enum class BundleCompression { Stored, Deflated };

class BundleWriter {
 public:
  // `entryName` is the asset name plus its type's extension ("icon.png", "main.lua.bytes").
  // Refused (false, reason in `error`): an empty name, an unknown extension, a name already added,
  // a name that is absolute, has a backslash or a ".." part.
  bool Add(std::string entryName, Bytes data, BundleCompression compression = BundleCompression::Deflated,
           std::string* error = nullptr);
  bool Add(std::string entryName, std::string_view data,
           BundleCompression compression = BundleCompression::Deflated, std::string* error = nullptr);
  size_t size() const { return m_Entries.size(); }

  // The archive bytes; null with a reason in `error` when the archive cannot be made. Entries keep
  // the order they were added in; times are fixed so equal inputs give equal bytes.
  Bytes Finish(std::string* error = nullptr) const;

 private:
  struct Entry {
    std::string name;
    Bytes data;
    BundleCompression compression;
  };
  std::vector<Entry> m_Entries;
};

// The bundle manifest of a content set.
class ManifestWriter {
 public:
  // Bundles keep the order they are added in. Adding a bundle twice replaces its dependencies.
  void AddBundle(std::string name, std::vector<std::string> dependencies = {});
  // The JSON text of the ".manifest" entry.
  std::string ToJson() const;
  // The manifest bundle: one entry `assetName` + ".manifest". Null (reason in `error`) when the
  // manifest breaks its rules (a dependency not listed, a cycle).
  Bytes ToBundle(std::string* error = nullptr, std::string_view assetName = "AssetBundleManifest") const;

 private:
  std::vector<AssetBundleManifest::Entry> m_Bundles;
};

}  // namespace engine
