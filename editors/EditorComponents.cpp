/*
 * Registers the editor components by name together with the fields the registry should know. The
 * path editor and level data types come from their own functions; SpriteRenderer is added only
 * when the registry lacks it, and ColliderEditor comes last.
 */
#include "editors/EditorComponents.h"

#include "editors/ColliderEditor.h"
#include "editors/LevelData.h"
#include "editors/PathEditor.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace shoal {

void RegisterEditorComponents(engine::ComponentRegistry& registry) {
  RegisterPathEditorComponents(registry);
  RegisterLevelDataComponents(registry);
  // The collider editor's sprite renderer, when the engine's types do not name it yet.
  if (!registry.Find("SpriteRenderer"))
    registry.Register<engine::SpriteRenderer>("SpriteRenderer")
        .Field("sortingOrder", &engine::SpriteRenderer::sortingOrder)
        .Field("flipX", &engine::SpriteRenderer::flipX)
        .Field("flipY", &engine::SpriteRenderer::flipY)
        .Field("pixelsPerUnit", &engine::SpriteRenderer::pixelsPerUnit)
        .CopyAlso<engine::SpriteRenderer>([](engine::SpriteRenderer& d, const engine::SpriteRenderer& s) {
          // The sprite and the colour are not among the fields listed above, so this function has
          // to carry them over to a copy.
          d.sprite = s.sprite;
          d.color = s.color;
        });
  // PointList and lineMaterial are left out, being working state that Update and OnRenderObject
  // fill.
  registry.Register<ColliderEditor>("ColliderEditor")
      .Field("ShowText", &ColliderEditor::ShowText)
      .Field("inputField", &ColliderEditor::inputField)
      .Field("spRender", &ColliderEditor::spRender)
      .Field("loadButton", &ColliderEditor::loadButton);
}

}  // namespace shoal
