#pragma once
// A sprite in the world: drawn through the main view at its node's transform, a sprite pixel being
// 1/pixelsPerUnit world units, the sprite's pivot at the node's position.
#include <memory>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {

class Sprite;
class Texture2D;

// What a renderer draws with beyond its sprite: a main texture shown in place of the sprite's (a
// camera's render target, a shadow) and an offset added to the texture coordinates, in texture
// units, repeating the texture (a scrolling background).
struct Material {
  std::shared_ptr<Texture2D> mainTexture;
  Vector2 mainTextureOffset{0, 0};
};

class SpriteRenderer : public Component {
 public:
  const char* TypeName() const override { return "SpriteRenderer"; }
  bool WantsFrameCalls() const override { return false; }

  std::shared_ptr<Sprite> sprite;
  Color color = Color::white();
  // Lower orders are drawn first; within one order, the farthest first.
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;
  float pixelsPerUnit = 100;
  Material material;
};

}  // namespace engine
