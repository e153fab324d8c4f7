/*
 * Turns the bytes of a bundle entry into an asset through one constant table that ties an asset
 * type to its file extensions and a decoder. A caller finds a row by type or by extension and
 * calls its decode, which gives the asset, or null with a reason. Font decoding also reaches
 * outside the table: it loads the font into the library of the app current on the thread.
 */
#include "engine/bundle/AssetTypes.h"

#include "engine/assets/AudioClip.h"
#include "engine/assets/FontAsset.h"
#include "engine/assets/PrefabAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"
#include "engine/text/Font.h"

namespace engine {

namespace {

// Accepts any bytes, so no reason for failure is ever set.
AssetPtr DecodeText(const std::string& name, Bytes bytes, std::string*) {
  return std::make_shared<TextAsset>(name, std::move(bytes));
}

AssetPtr DecodeImage(const std::string& name, Bytes bytes, std::string* why) {
  return DecodeTexture(bytes->view(), name, why);
}

AssetPtr DecodeSound(const std::string& name, Bytes bytes, std::string* why) {
  return DecodeAudioClip(bytes->view(), name, why);
}

AssetPtr DecodeTemplate(const std::string& name, Bytes bytes, std::string* why) {
  return PrefabAsset::FromDocument(name, std::move(bytes), why);
}

AssetPtr DecodeManifest(const std::string& name, Bytes bytes, std::string* why) {
  return AssetBundleManifest::Parse(name, bytes->view(), why);
}

// A font entry: checked by FreeType and made known to the app's font library by its name.
AssetPtr DecodeFont(const std::string& name, Bytes bytes, std::string* why) {
  if (!FontAsset::LooksLikeFont(bytes->view())) {
    *why = "not a TrueType or OpenType font";
    return nullptr;
  }
  // With no current app the asset is still made, but no font library learns of it.
  if (App* app = App::Current()) {
    // `bytes` is not moved here because the asset below still needs it.
    if (!app->Get<FontLibrary>().Load(name, bytes, why)) return nullptr;
  }
  return std::make_shared<FontAsset>(name, std::move(bytes));
}

constexpr AssetTypeInfo kTypes[] = {
    {AssetType::TextAsset, {".bytes", ".txt"}, DecodeText},
    {AssetType::Texture2D, {".png", ".jpg"}, DecodeImage},
    {AssetType::AudioClip, {".wav", ".ogg"}, DecodeSound},
    {AssetType::GameObject, {".prefab"}, DecodeTemplate},
    {AssetType::AssetBundleManifest, {".manifest"}, DecodeManifest},
    {AssetType::Font, {".ttf", ".otf", ".ttc"}, DecodeFont},
};

}  // namespace

std::span<const AssetTypeInfo> BundleAssetTypes() {
  return kTypes;
}

const AssetTypeInfo* FindBundleAssetType(AssetType type) {
  for (const AssetTypeInfo& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const AssetTypeInfo* BundleAssetTypeOfExtension(std::string_view extension) {
  std::string ext = AsciiLower(extension);
  // Rows with fewer than three extensions leave empty places; without the empty test, an entry
  // with no extension would match the TextAsset row.
  for (const AssetTypeInfo& t : kTypes)
    for (std::string_view e : t.extensions)
      if (!e.empty() && e == ext) return &t;
  return nullptr;
}

}  // namespace engine
