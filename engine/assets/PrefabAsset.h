#pragma once
// A template object: a scene-format document of one object tree, instantiated into the scene.
#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

class Node;
class SceneObject;

class PrefabAsset final : public Asset {
 public:
  PrefabAsset(std::string name, Bytes document);
  AssetType type() const override { return AssetType::GameObject; }
  const char* TypeName() const override { return "GameObject"; }

  // The scene-format JSON text.
  const Bytes& document() const { return m_Document; }

  // Builds the template's object tree into the current app's scene under `parent` (a root when
  // null). Null with the reason in `error` when the document does not build (nothing of it stays)
  // or the asset was unloaded.
  SceneObject* Instantiate(Node* parent = nullptr, std::string* error = nullptr) const;

  // Checks that `document` is a JSON object; null with a reason in `error` otherwise.
  static std::shared_ptr<PrefabAsset> FromDocument(std::string name, Bytes document,
                                                   std::string* error = nullptr);

 protected:
  void ReleaseContents() override { m_Document.reset(); }

 private:
  Bytes m_Document;
};

}  // namespace engine
