#pragma once
// Skeleton data and atlases named by documents: an asset of an asset bundle each, loaded once per app
// and shared by every skeleton component that names them (SkeletonCache, App::Get<SkeletonCache>()).
// A skeleton file is a text asset (`shark.bytes`, `shark.txt`) in our JSON format, its atlas a texture.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/anim/SkeletonData.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

class App;
class TextAsset;
class Texture2D;

// {"bundle": "fish/shark", "asset": "shark"} in a document; empty when the field was left out or null.
struct SkeletonAssetName {
  std::string bundle, asset;
  std::string where;  // the document and field that named it, for errors
  bool empty() const { return asset.empty(); }
};

// A text field that remembers where the document gave it (for errors found once the skeleton is known).
struct DocumentText {
  std::string value;
  std::string where;
};

template <>
struct FieldCodec<SkeletonAssetName> {
  static void Read(const FieldReader& r, SkeletonAssetName& out);
  static void Remap(SkeletonAssetName&, const ReferenceResolver&) {}
};

template <>
struct FieldCodec<DocumentText> {
  static void Read(const FieldReader& r, DocumentText& out) { out = {r.String(), r.where()}; }
  static void Remap(DocumentText&, const ReferenceResolver&) {}
};

class SkeletonCache {
 public:
  explicit SkeletonCache(App& app) : m_App(app) {}

  // The parsed skeleton file of `name`: parsed on first use and kept while its text asset is loaded
  // (a bundle unloaded with its objects lets it go; instances keep what they hold). Null with the
  // reason in `error` for an unknown asset or a broken file.
  std::shared_ptr<const SkeletonData> Data(const SkeletonAssetName& name, std::string* error);
  // The atlas texture of `name`; null with the reason in `error`.
  std::shared_ptr<Texture2D> Atlas(const SkeletonAssetName& name, std::string* error);

  // Skeleton files parsed so far (each asset once while it stays loaded).
  int parseCount() const { return m_Parses; }

 private:
  struct Entry {
    std::weak_ptr<TextAsset> text;
    std::shared_ptr<const SkeletonData> data;
  };
  void Sweep();

  App& m_App;
  std::unordered_map<const TextAsset*, Entry> m_Entries;
  int m_Parses = 0;
};

// False, with the first region attachment that lies outside the atlas described in `error`, when the
// atlas lacks a region the skeleton draws.
bool CheckAtlasRegions(const SkeletonData& data, const Texture2D& atlas, std::string* error);

// The atlas a skeleton file names for itself (`skeleton.atlas`, "shark.png"), as an asset of the
// file's own bundle ("shark"); empty when the file names none.
SkeletonAssetName DefaultAtlas(const SkeletonData& data, const SkeletonAssetName& file);

}  // namespace engine
