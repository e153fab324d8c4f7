#pragma once
#include "engine/assets/Texture2D.h"
#include "engine/scene/Node.h"

namespace engine {

// A rectangle of a texture with a pivot; a sprite made from a texture entry covers all of it with the
// pivot at its centre.
class Sprite final : public Asset {
 public:
  Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name = {});
  // Covers the whole texture, pivot at the centre.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, std::string name = {});
  AssetType type() const override { return AssetType::Sprite; }
  const char* TypeName() const override { return "Sprite"; }

  const std::shared_ptr<Texture2D>& texture() const { return m_Texture; }
  const Rect& rect() const { return m_Rect; }
  // In pixels from the rectangle's lower-left corner.
  Vector2 pivot() const { return m_Pivot; }
  // Borders of a sliced sprite in pixels: left, bottom, right, top (x, y, z, w); zero when unsliced.
  Vector4 border{0, 0, 0, 0};

 protected:
  void ReleaseContents() override { m_Texture.reset(); }

 private:
  std::shared_ptr<Texture2D> m_Texture;
  Rect m_Rect;
  Vector2 m_Pivot;
};

}  // namespace engine
