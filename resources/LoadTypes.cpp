/*
 * Translates load sources, priorities and result kinds to names, and result kinds to bundle asset
 * types and back. The functions for result kinds scan kTypes from the top and stop at the first
 * match, so a new kind needs its row there. Unknown values give a fallback ("?", false or Object)
 * instead of an error.
 */
#include "resources/LoadTypes.h"

#include <array>
#include <utility>

namespace shoal {

namespace {
constexpr std::pair<LoadSource, const char*> kSourceNames[] = {
    {LoadSource::Auto, "Auto"},     {LoadSource::Package, "Package"}, {LoadSource::Data, "Data"},
    {LoadSource::Server, "Server"}, {LoadSource::None, "None"},
};
}  // namespace

const char* LoadSourceName(LoadSource source) {
  for (auto& [s, n] : kSourceNames)
    if (s == source) return n;
  // Reached by a value outside the table, such as an integer cast to the enum.
  return "?";
}

const char* LoadPriorityName(LoadPriority priority) {
  switch (priority) {
    case LoadPriority::Idle:
      return "Idle";
    case LoadPriority::Low:
      return "Low";
    case LoadPriority::Normal:
      return "Normal";
    case LoadPriority::High:
      return "High";
    case LoadPriority::Realtime:
      return "Realtime";
  }
  return "?";
}

namespace {
// The kinds of result a load asks for, each with the asset type it asks a bundle for. A kind that
// is an asset type has that type's name; the others have names of their own.
struct ResourceTypeInfo {
  ResourceType type;
  engine::AssetType asset;
  const char* ownName;  // null: the asset type's name
  const char* name() const { return ownName ? ownName : engine::AssetTypeName(asset); }
};
// Prefab has no name of its own here, so it goes by the name of the GameObject asset type; the
// word "Prefab" is found through kAliases.
constexpr ResourceTypeInfo kTypes[] = {
    {ResourceType::Object, engine::AssetType::Object, nullptr},
    {ResourceType::Bytes, engine::AssetType::Object, "byte[]"},
    {ResourceType::String, engine::AssetType::Object, "string"},
    {ResourceType::Texture2D, engine::AssetType::Texture2D, nullptr},
    {ResourceType::Sprite, engine::AssetType::Sprite, nullptr},
    {ResourceType::AudioClip, engine::AssetType::AudioClip, nullptr},
    {ResourceType::AssetBundle, engine::AssetType::Object, "AssetBundle"},
    {ResourceType::AssetBundleManifest, engine::AssetType::AssetBundleManifest, nullptr},
    {ResourceType::TextAsset, engine::AssetType::TextAsset, nullptr},
    {ResourceType::Prefab, engine::AssetType::GameObject, nullptr},
};
// Other names scripts may use.
constexpr std::pair<const char*, ResourceType> kAliases[] = {
    {"Prefab", ResourceType::Prefab},
    {"Texture", ResourceType::Texture2D},
};
}  // namespace

const char* ResourceTypeName(ResourceType type) {
  for (const ResourceTypeInfo& t : kTypes)
    if (t.type == type) return t.name();
  return "?";
}

// The table is tried before the aliases, and out keeps its old value when neither knows the name.
// The comparison is exact, so letter case counts.
bool ParseResourceType(std::string_view name, ResourceType& out) {
  for (const ResourceTypeInfo& t : kTypes)
    if (name == t.name()) {
      out = t.type;
      return true;
    }
  for (auto& [n, t] : kAliases)
    if (name == n) {
      out = t;
      return true;
    }
  return false;
}

engine::AssetType AssetTypeOf(ResourceType type) {
  for (const ResourceTypeInfo& t : kTypes)
    if (t.type == type) return t.asset;
  return engine::AssetType::Object;
}

ResourceType ResourceTypeOf(engine::AssetType type) {
  // Rows with a name of their own are passed over: Bytes, String and AssetBundle also carry the
  // Object asset type, but a bundle holds no such assets. GameObject gives Prefab, and a type
  // without a row gives Object.
  for (const ResourceTypeInfo& t : kTypes)
    if (t.asset == type && !t.ownName) return t.type;
  return ResourceType::Object;
}

}  // namespace shoal
