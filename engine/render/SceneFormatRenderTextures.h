#pragma once
// The render textures of a scene document: its "renderTextures" member, read before its objects,
// referred to by its fields, and handed to the app's RenderTextures once the document is built (a
// document that fails leaves the app's textures as they were).
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

class DocumentRenderTextures final : public DocumentTextures {
 public:
  void Read(App& app, const rapidjson::Value& document, const std::string& source) override;
  std::shared_ptr<Texture2D> Find(std::string_view name) const override;
  void Commit() override;

 private:
  App* m_App = nullptr;
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> m_Declared;
};

}  // namespace engine
