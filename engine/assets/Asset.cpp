/*
 * Implements the asset classes' shared behaviour: type names, destruction, prefab checking and
 * instantiation, sprite creation and a font signature test. Destroy marks the asset and then calls
 * the virtual ReleaseContents, which is how a prefab loses its document. A prefab keeps its JSON
 * as text: FromDocument parses it only to check it, and Instantiate hands the text to SceneFormat.
 */
#include "engine/assets/Asset.h"

#include <array>
#include <utility>

#include "engine/assets/PrefabAsset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/io/Json.h"
#include "engine/scene/SceneFormat.h"

#include <fmt/format.h>
#include <rapidjson/document.h>

namespace engine {

namespace {
// Both lookups below scan this table. The array size must equal the number of rows, since a spare
// row would hold a null name for ParseAssetType to compare with.
constexpr std::array<std::pair<AssetType, const char*>, 8> kTypeNames{{
    {AssetType::Object, "Object"},
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Texture2D, "Texture2D"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::GameObject, "GameObject"},
    {AssetType::AssetBundleManifest, "AssetBundleManifest"},
    {AssetType::Font, "Font"},
}};
}  // namespace

const char* AssetTypeName(AssetType type) {
  for (auto& [t, n] : kTypeNames)
    if (t == type) return n;
  return "Object";
}

// The match is exact and case-sensitive. On failure `type` keeps its old value, and it may be null
// when only the answer matters.
bool ParseAssetType(std::string_view name, AssetType* type) {
  for (auto& [t, n] : kTypeNames)
    if (name == n) {
      if (type) *type = t;
      return true;
    }
  return false;
}

void Asset::Destroy() {
  if (IsDestroyed()) return;
  // Marked before the contents go, so a nested Destroy from ReleaseContents returns at once.
  MarkDestroyed();
  ReleaseContents();
}

TextAsset::TextAsset(std::string name, Bytes bytes) : Asset(std::move(name)), m_Bytes(std::move(bytes)) {
  // A null buffer becomes an empty one, so readers of a new asset need no null check.
  if (!m_Bytes) m_Bytes = MakeBytes(std::string());
}

PrefabAsset::PrefabAsset(std::string name, Bytes document)
    : Asset(std::move(name)), m_Document(std::move(document)) {}

std::shared_ptr<PrefabAsset> PrefabAsset::FromDocument(std::string name, Bytes document, std::string* error) {
  std::string_view text = document ? document->view() : std::string_view();
  rapidjson::Document doc;
  if (auto parsed = ParseJson(doc, text); !parsed) {
    if (error) *error = fmt::format("template object '{}' is not valid JSON: {}", name, parsed.Describe());
    return nullptr;
  }
  if (!doc.IsObject()) {
    if (error) *error = fmt::format("template object '{}' is not a JSON object", name);
    return nullptr;
  }
  // `name` and `document` are moved only here because the failure messages above still need the
  // name.
  return std::make_shared<PrefabAsset>(std::move(name), std::move(document));
}

SceneObject* PrefabAsset::Instantiate(Node* parent, std::string* error) const {
  auto fail = [&](std::string why) -> SceneObject* {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (IsDestroyed() || !m_Document) return fail(fmt::format("template object '{}' was unloaded", name()));
  App* app = App::Current();
  if (!app) return fail("no running app to instantiate into");
  // Exceptions from building the tree end here as a null result with their text in `error`.
  try {
    return SceneFormat::Instantiate(*app, m_Document->view(), parent, name() + ".prefab");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name)
    : Asset(std::move(name)), m_Texture(std::move(texture)), m_Rect(rect), m_Pivot(pivot) {}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, std::string name) {
  // The size is read before `texture` is moved below. A 256x128 texture gives the rectangle 0, 0,
  // 256, 128 and the pivot (128, 64); a null texture gives an empty rectangle.
  float w = texture ? static_cast<float>(texture->width()) : 0.0f;
  float h = texture ? static_cast<float>(texture->height()) : 0.0f;
  if (name.empty() && texture) name = texture->name();
  return std::make_shared<Sprite>(std::move(texture), Rect{0, 0, w, h}, Vector2(w / 2, h / 2),
                                  std::move(name));
}

}  // namespace engine

#include "engine/assets/FontAsset.h"

namespace engine {

bool FontAsset::LooksLikeFont(std::string_view b) {
  if (b.size() < 12) return false;
  std::string_view tag = b.substr(0, 4);
  // The first tag contains zero bytes, so its length is given; without it the view would end at
  // the leading zero and be empty.
  return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "OTTO" || tag == "ttcf" || tag == "true" ||
         tag == "typ1";
}

}  // namespace engine
