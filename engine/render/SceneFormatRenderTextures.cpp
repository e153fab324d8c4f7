/*
 * Turns a scene document's "renderTextures" array into textures that its fields can look up by
 * name. Read checks the entries in order and throws SceneFormatError at the first bad one, naming
 * the source and the entry. What it accepts stays in m_Declared, out of the app's RenderTextures,
 * until Commit hands it over, so Read comes first.
 */
#include "engine/render/SceneFormatRenderTextures.h"

#include <fmt/format.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/render/RenderTextures.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

void DocumentRenderTextures::Read(App& app, const rapidjson::Value& document, const std::string& source) {
  // Set before the early return, so a document that declares nothing can still find the app's
  // textures by name.
  m_App = &app;
  auto list = document.FindMember("renderTextures");
  if (list == document.MemberEnd()) return;
  auto fail = [&](const std::string& where, const std::string& message) {
    throw SceneFormatError(source + ": " + where + ": " + message);
  };
  if (!list->value.IsArray()) fail("renderTextures", "must be an array of {\"name\", \"width\", \"height\"}");
  const RenderTextures& known = app.Get<RenderTextures>();
  for (rapidjson::SizeType i = 0; i < list->value.Size(); ++i) {
    const rapidjson::Value& e = list->value[i];
    std::string where = fmt::format("renderTextures[{}]", i);
    if (!e.IsObject()) fail(where, "an entry must be an object {\"name\", \"width\", \"height\"}");
    auto name = e.FindMember("name");
    if (name == e.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0)
      fail(where, "\"name\" (a non-empty string) is required");
    std::string n(name->value.GetString(), name->value.GetStringLength());
    where += " \"" + n + "\"";
    // Runs before the sizes are read, so a misspelt "heigth" is reported as unknown, not as a
    // missing height.
    for (auto& m : e.GetObject()) {
      std::string_view k(m.name.GetString(), m.name.GetStringLength());
      if (k != "name" && k != "width" && k != "height")
        fail(where, "unknown member \"" + std::string(k) + "\"");
    }
    int size[2] = {0, 0};
    const char* keys[2] = {"width", "height"};
    for (int k = 0; k < 2; ++k) {
      auto it = e.FindMember(keys[k]);
      if (it == e.MemberEnd() || !it->value.IsInt64())
        fail(where + " > " + keys[k], "an integer number of pixels is required");
      // Read as 64 bits so that 5000000000 fails the range check instead of wrapping; the cast to
      // int below is then lossless.
      int64_t v = it->value.GetInt64();
      if (v < 1 || v > RenderTextures::kMaxSize)
        fail(where + " > " + keys[k],
             fmt::format("must be 1 to {} pixels, got {}", RenderTextures::kMaxSize, v));
      size[k] = int(v);
    }
    // Check cannot see this document's earlier entries, which reach the app only in Commit; a
    // repeat is refused even at the same size.
    if (m_Declared.count(n)) fail(where, "declared twice in this document");
    if (std::string why = known.Check(n, size[0], size[1]); !why.empty()) fail(where, why);
    std::shared_ptr<Texture2D> t = known.Find(n);
    if (!t) t = std::make_shared<Texture2D>(size[0], size[1], n);
    m_Declared.emplace(n, std::move(t));
  }
}

std::shared_ptr<Texture2D> DocumentRenderTextures::Find(std::string_view name) const {
  if (auto it = m_Declared.find(name); it != m_Declared.end()) return it->second;
  return m_App ? m_App->Get<RenderTextures>().Find(name) : nullptr;
}

void DocumentRenderTextures::Commit() {
  if (!m_App) return;
  RenderTextures& textures = m_App->Get<RenderTextures>();
  for (auto& [name, t] : m_Declared) textures.Adopt(t);
}

}  // namespace engine
