#pragma once
// The render textures of a scene document: its "renderTextures" member, read before its objects,
// referred to by its fields, and handed to the app's RenderTextures once the document is built (a
// document that fails leaves the app's textures as they were).
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace engine {

class App;
class Texture2D;

class DocumentRenderTextures {
 public:
  // Reads `document["renderTextures"]` when present; throws SceneFormatError naming `source` and
  // the entry.
  void Read(App& app, const rapidjson::Value& document, const std::string& source);
  // This document's texture of that name, else the app's; null when neither has one.
  std::shared_ptr<Texture2D> Find(std::string_view name) const;
  // Adds this document's new textures to the app's.
  void Commit();

 private:
  App* m_App = nullptr;
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> m_Declared;
};

}  // namespace engine
