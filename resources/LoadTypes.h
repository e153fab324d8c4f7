#pragma once
// Shared vocabulary of resource loading: where a file comes from, how urgent a download is, how long
// a loaded asset stays cached, and which kind of result a load asks for.
#include <iterator>
#include <string>
#include <string_view>

#include "engine/assets/Asset.h"

namespace shoal {

enum class LoadSource : int { Auto = 0, Package = 1, Data = 2, Server = 3, None = 4 };

// The local places a load that names no source (`Auto`) looks in, in order: the data folder, where
// the update writes, before the package. The last is the one named when a file is in neither.
inline constexpr LoadSource kLocalSources[] = {LoadSource::Data, LoadSource::Package};
inline constexpr LoadSource kLastLocalSource = kLocalSources[std::size(kLocalSources) - 1];

enum class LoadPriority : int { Idle = 0, Low = 1, Normal = 2, High = 3, Realtime = 4 };

// Compared by value: a request only ever raises a task's policy.
enum class AssetCache : int { None = 0, ShortTime = 1, LongTime = 2, Scene = 3, Persistant = 4 };

// The kind of result a load asks for. `Object` is the engine's base object type (any asset).
enum class ResourceType : int {
  Object = 0,
  Bytes,
  String,
  Texture2D,
  Sprite,
  AudioClip,
  AssetBundle,
  AssetBundleManifest,
  TextAsset,
  Prefab,  // template object
};

const char* LoadSourceName(LoadSource source);
const char* LoadPriorityName(LoadPriority priority);
const char* ResourceTypeName(ResourceType type);
// Script-facing type names ("Sprite", "GameObject", "TextAsset", ...); false when unknown.
bool ParseResourceType(std::string_view name, ResourceType& out);
// The bundle asset type a load of `type` asks a bundle for (Object for the kinds no asset is).
engine::AssetType AssetTypeOf(ResourceType type);
// The load that asks a bundle for `type` (Object when no load does).
ResourceType ResourceTypeOf(engine::AssetType type);

}  // namespace shoal
