#pragma once
// Text and image mesh effects: components beside a Text or Image that rewrite its mesh every time the
// element rebuilds it. TextSpacing adds letter and line spacing, UICircleText bends a text along an
// arc, ImageGradient colours vertices with a vertical two-colour gradient. Arithmetic is in single
// precision, as the designers' layouts were tuned with it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/text/VertexHelper.h"

namespace engine {
class ComponentRegistry;
}

namespace shoal {

class TextSpacing : public engine::Component, public engine::IMeshModifier {
 public:
  const char* TypeName() const override { return "TextSpacing"; }
  bool WantsFrameCalls() const override { return false; }

  float spacing_x = 0;  // extra space per character, local units
  float spacing_y = 0;  // extra space per line, local units
  static constexpr int VERTEXT_RANGE = 6;

  // Triangle stream: the n-th character of a line moves right by (n - 1) * spacing_x, line L moves down
  // by (L - 1) * spacing_y. Lines are found from the geometry: a character whose left edge is at most
  // 10 units right of the line's first one starts a new line.
  void ModifyMesh(engine::VertexHelper& vh) override;

 private:
  // Scratch list kept between rebuilds.
  std::unique_ptr<std::vector<engine::UIVertex>> mVertexList;
};

class UICircleText : public engine::Component, public engine::IMeshModifier {
 public:
  const char* TypeName() const override { return "UICircleText"; }
  bool WantsFrameCalls() const override { return false; }

  int32_t radius = 100;  // 0 turns the effect off
  float spaceCoff = 1;   // spacing factor along the arc

  // Quad form: each quad's centre c goes to the arc at angle pi/2 - c.x * spaceCoff / radius, turned
  // tangent to it; the circle's centre is at (0, c.y - radius), so a character at x = 0 stays put.
  void ModifyMesh(engine::VertexHelper& vh) override;
};

class ImageGradient : public engine::Component, public engine::IMeshModifier {
 public:
  const char* TypeName() const override { return "ImageGradient"; }
  bool WantsFrameCalls() const override { return false; }

  engine::Color32 topColor{255, 255, 255, 255};
  engine::Color32 bottomColor{0, 0, 0, 255};

  // Every vertex gets the colour between bottomColor (lowest vertex) and topColor (highest) for its
  // height, per channel, truncated. When all vertices are at one height they all get topColor.
  void ModifyMesh(engine::VertexHelper& vh) override;
};

// TextSpacing, UICircleText and ImageGradient with their document fields.
void RegisterMeshEffects(engine::ComponentRegistry& registry);

}  // namespace shoal
