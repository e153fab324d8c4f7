#pragma once
// The one table of the asset types a bundle carries: each type with its name, the entry extensions
// that make it and the decoder that makes it from an entry's bytes. Bundles, the content packer's
// bundle writer and the shell's resource types all read it; a new type of file is one more row.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

struct AssetTypeInfo {
  AssetType type;
  // Lower case, with the dot; unused places are empty.
  std::array<std::string_view, 3> extensions;
  // Makes the asset named `name` from an entry's bytes; null with the reason in `why` for bytes that
  // are not this type.
  AssetPtr (*decode)(const std::string& name, Bytes bytes, std::string* why);

  const char* name() const { return AssetTypeName(type); }
};

// Every type that an entry of a bundle may be, in the order extensions are looked up.
std::span<const AssetTypeInfo> BundleAssetTypes();
// The row of `type`; null for the types no entry is (Object, Sprite: a sprite is made of a texture).
const AssetTypeInfo* FindBundleAssetType(AssetType type);
// The row of an entry extension (".png", any case); null for one that bundles do not carry.
const AssetTypeInfo* BundleAssetTypeOfExtension(std::string_view extension);

}  // namespace engine
