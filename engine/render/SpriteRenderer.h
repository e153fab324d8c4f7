#pragma once
// A sprite in the world: drawn through the main view at its node's transform, a sprite pixel being
// 1/pixelsPerUnit world units, the sprite's pivot at the node's position.
#include <memory>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"

namespace engine {

class Sprite;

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
};

}  // namespace engine
