/*
 * Turns the loading enums into printable names, and resource type names back into enum values.
 * Both type lookups scan one small table from the top, so the order of its rows decides which name
 * a type prints as.
 */
#include "resources/LoadTypes.h"

#include <array>
#include <utility>

namespace shoal {

const char* LoadSourceName(LoadSource source) {
  switch (source) {
    case LoadSource::Auto:
      return "Auto";
    case LoadSource::Package:
      return "Package";
    case LoadSource::Data:
      return "Data";
    case LoadSource::Server:
      return "Server";
    case LoadSource::None:
      return "None";
  }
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
// Two types have two rows each, and the main name has to stand before its alias because
// ResourceTypeName returns the first row that matches. Prefab therefore prints as "GameObject" and
// Texture2D as "Texture2D", while parsing also accepts "Prefab" and "Texture".
constexpr std::array<std::pair<const char*, ResourceType>, 12> kTypeNames{{
    {"Object", ResourceType::Object},
    {"byte[]", ResourceType::Bytes},
    {"string", ResourceType::String},
    {"Texture2D", ResourceType::Texture2D},
    {"Sprite", ResourceType::Sprite},
    {"AudioClip", ResourceType::AudioClip},
    {"AssetBundle", ResourceType::AssetBundle},
    {"AssetBundleManifest", ResourceType::AssetBundleManifest},
    {"TextAsset", ResourceType::TextAsset},
    {"GameObject", ResourceType::Prefab},
    // Aliases scripts may use.
    {"Prefab", ResourceType::Prefab},
    {"Texture", ResourceType::Texture2D},
}};
}  // namespace

const char* ResourceTypeName(ResourceType type) {
  for (auto& [name, t] : kTypeNames)
    if (t == type) return name;
  return "?";
}

// The match is exact, letter case included; for an unknown name `out` keeps its old value.
bool ParseResourceType(std::string_view name, ResourceType& out) {
  for (auto& [n, t] : kTypeNames)
    if (name == n) {
      out = t;
      return true;
    }
  return false;
}

}  // namespace shoal
