#pragma once
// Named render textures: pictures that cameras draw into (Camera::targetTexture) and renderers show
// (a fish's shadow). A render texture is an ordinary Texture2D whose pixels a camera rewrites once a
// frame. Scene documents declare them by name and size and refer to them by name; every document
// of an app sees the same texture under one name, so templates instantiated many times share it.
// One per App: App::Get<RenderTextures>().
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Texture2D;

class RenderTextures {
 public:
  // The largest side of a render texture, in pixels.
  static constexpr int kMaxSize = 4096;

  // The texture of that name, or null.
  std::shared_ptr<Texture2D> Find(std::string_view name) const;
  // The texture of that name, made (transparent) when there is none yet. Null with a reason in
  // `error` for an empty name, a side outside 1..kMaxSize, or a name already taken by another size.
  std::shared_ptr<Texture2D> Declare(const std::string& name, int width, int height,
                                     std::string* error = nullptr);
  // Adds textures made elsewhere (a document's, once it is built); a name already there keeps its
  // texture.
  void Adopt(const std::shared_ptr<Texture2D>& texture);
  // Why a declaration of this name and size cannot be made, or "" when it can.
  std::string Check(std::string_view name, int width, int height) const;

  std::vector<std::string> names() const;

 private:
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> m_Textures;
};

}  // namespace engine
