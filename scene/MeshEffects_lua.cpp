// The mesh effects as scripts see them: their fields; a change shows at the element's next rebuild
// (SetVerticesDirty on the text or image forces one).
#include "scene/MeshEffects_lua.h"

#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scene/MeshEffects.h"

namespace shoal {

void BindMeshEffectsForScripts(lua::LuaEnv& env) {
  env.Class<TextSpacing>("TextSpacing")
      .Base<engine::Component>()
      .Doc("Extra letter and line spacing of the text beside it.")
      .Field("spacing_x", &TextSpacing::spacing_x, "Per character, local units.")
      .Field("spacing_y", &TextSpacing::spacing_y, "Per line, local units.");
  env.Class<UICircleText>("UICircleText")
      .Base<engine::Component>()
      .Doc("Bends the text beside it along a circle.")
      .Field("radius", &UICircleText::radius, "Local units; 0 turns the effect off.")
      .Field("spaceCoff", &UICircleText::spaceCoff, "Spacing factor along the arc.");
  env.Class<ImageGradient>("ImageGradient")
      .Base<engine::Component>()
      .Doc("A vertical two-colour gradient over the image or text beside it.")
      .Property(
          "topColor", [](const ImageGradient& g) { return g.topColor.ToColor(); },
          [](ImageGradient& g, engine::Color c) { g.topColor = engine::Color32::From(c); })
      .Property(
          "bottomColor", [](const ImageGradient& g) { return g.bottomColor.ToColor(); },
          [](ImageGradient& g, engine::Color c) { g.bottomColor = engine::Color32::From(c); });
}

}  // namespace shoal
