/*
 * Turns the bundle and asset names a document gives into parsed skeletons and atlas textures. Data
 * loads the text asset through DocumentAssets, drops cache entries whose asset is gone, then
 * returns the cached parse or makes and stores one; Atlas has no cache of its own and hands the
 * request on. CheckAtlasRegions and DefaultAtlas work on parsed data, so they come after a
 * successful Data call.
 */
#include "engine/anim/SkeletonAssets.h"

#include <fmt/format.h>

#include "engine/assets/DocumentAssets.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"

namespace engine {

void FieldCodec<SkeletonAssetName>::Read(const FieldReader& r, SkeletonAssetName& out) {
  if (r.IsNull()) {
    out = {};
    return;
  }
  const rapidjson::Value& v = r.json();
  if (!v.IsObject())
    r.Fail("expected an asset {\"bundle\": \"path/of/bundle\", \"asset\": \"name\"} or null");
  SkeletonAssetName name;
  for (auto& m : v.GetObject()) {
    std::string_view k(m.name.GetString(), m.name.GetStringLength());
    std::string* target = k == "bundle" ? &name.bundle : k == "asset" ? &name.asset : nullptr;
    if (!target)
      r.Fail("unknown member \"" + std::string(k) + "\" in an asset (it takes \"bundle\" and \"asset\")");
    if (!m.value.IsString() || m.value.GetStringLength() == 0)
      r.Fail("\"" + std::string(k) + "\" must be a non-empty string");
    target->assign(m.value.GetString(), m.value.GetStringLength());
  }
  if (name.bundle.empty() || name.asset.empty()) r.Fail("an asset needs both \"bundle\" and \"asset\"");
  name.where = r.where();
  out = std::move(name);
}

void SkeletonCache::Sweep() {
  for (auto it = m_Entries.begin(); it != m_Entries.end();) {
    auto text = it->second.text.lock();
    if (!text || text->IsDestroyed())
      it = m_Entries.erase(it);
    else
      ++it;
  }
}

std::shared_ptr<const SkeletonData> SkeletonCache::Data(const SkeletonAssetName& name, std::string* error) {
  std::string why;
  auto text = AssetCast<TextAsset>(
      m_App.Get<DocumentAssets>().Load(name.bundle, name.asset, AssetType::TextAsset, &why));
  if (!text) {
    if (error) *error = why;
    return nullptr;
  }
  // The map is keyed by raw address, which a new asset may reuse once an old one is freed.
  // Sweeping before the lookup keeps a stale entry from answering for the newcomer.
  Sweep();
  if (auto it = m_Entries.find(text.get()); it != m_Entries.end()) return it->second.data;
  std::shared_ptr<const SkeletonData> data;
  try {
    data = SkeletonData::Parse(text->view(), name.bundle + ":" + name.asset);
  } catch (const SkeletonDataError& e) {
    // Returning here leaves the cache and the parse count untouched, so a broken file is parsed
    // again on the next call.
    if (error) *error = e.what();
    return nullptr;
  }
  ++m_Parses;
  m_Entries[text.get()] = {text, data};
  return data;
}

std::shared_ptr<Texture2D> SkeletonCache::Atlas(const SkeletonAssetName& name, std::string* error) {
  return AssetCast<Texture2D>(
      m_App.Get<DocumentAssets>().Load(name.bundle, name.asset, AssetType::Texture2D, error));
}

bool CheckAtlasRegions(const SkeletonData& data, const Texture2D& atlas, std::string* error) {
  float w = float(atlas.width()), h = float(atlas.height());
  for (const SlotData& slot : data.slots)
    for (const auto& [name, att] : slot.attachments) {
      const Rect& r = att.region;
      // Touching the border is allowed: in an atlas 256 wide, a region at x 200 passes with width
      // 56 and fails with width 57.
      if (r.x >= 0 && r.y >= 0 && r.x + r.width <= w && r.y + r.height <= h) continue;
      if (error)
        *error = fmt::format(
            "the atlas \"{}\" ({}x{}) lacks the region \"{}\" [{}, {}, {}, {}] of slot \"{}\" attachment "
            "\"{}\"",
            atlas.name(), atlas.width(), atlas.height(), att.regionName, r.x, r.y, r.width, r.height,
            slot.name, name);
      return false;
    }
  return true;
}

SkeletonAssetName DefaultAtlas(const SkeletonData& data, const SkeletonAssetName& file) {
  if (data.atlas.empty()) return {};
  std::string asset = data.atlas;
  size_t dot = asset.rfind('.'), slash = asset.rfind('/');
  // The dot must follow at least one character of the last path part to count as an extension.
  // "shark.png" becomes "shark", while "a.b/shark" and "fish/.png" stay whole.
  if (dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1))
    asset.resize(dot);
  return {file.bundle, asset, file.where};
}

}  // namespace engine
