/*
 * Keeps a map from name to shared texture in which a destroyed texture counts as absent. Declare
 * runs Check first, so a size clash is refused before Find hands back the existing texture, and
 * Adopt fills only names that Find reports free.
 */
#include "engine/render/RenderTextures.h"

#include <fmt/format.h>

#include "engine/assets/Texture2D.h"

namespace engine {

std::shared_ptr<Texture2D> RenderTextures::Find(std::string_view name) const {
  auto it = m_Textures.find(name);
  if (it == m_Textures.end() || it->second->IsDestroyed()) return nullptr;
  return it->second;
}

std::string RenderTextures::Check(std::string_view name, int width, int height) const {
  if (name.empty()) return "a render texture needs a name";
  for (auto [what, side] : {std::pair{"width", width}, std::pair{"height", height}})
    if (side < 1 || side > kMaxSize)
      return fmt::format("\"{}\" must be 1 to {} pixels, got {}", what, kMaxSize, side);
  // A destroyed texture cannot clash: Find hides it, so its name can be declared again at another
  // size.
  if (auto t = Find(name); t && (t->width() != width || t->height() != height))
    return fmt::format("the render texture \"{}\" is already {}x{}, not {}x{}", name, t->width(), t->height(),
                       width, height);
  return {};
}

std::shared_ptr<Texture2D> RenderTextures::Declare(const std::string& name, int width, int height,
                                                   std::string* error) {
  if (std::string why = Check(name, width, height); !why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  if (auto t = Find(name)) return t;
  auto t = std::make_shared<Texture2D>(width, height, name);
  // Assigned rather than emplaced, since a destroyed texture may still hold the name and must be
  // replaced.
  m_Textures[name] = t;
  return t;
}

void RenderTextures::Adopt(const std::shared_ptr<Texture2D>& texture) {
  if (!texture || Find(texture->name())) return;
  m_Textures[texture->name()] = texture;
}

std::vector<std::string> RenderTextures::names() const {
  std::vector<std::string> out;
  for (auto& [name, t] : m_Textures)
    if (!t->IsDestroyed()) out.push_back(name);
  return out;
}

}  // namespace engine
