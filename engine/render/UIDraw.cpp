// The user-interface and immediate-mode passes of Graphics.
#include <algorithm>

#include "engine/gui/GUI.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {

// Screen (top-left origin) from canvas pixels (lower-left origin).
Rect ToScreen(const Rect& canvas, float screenHeight) {
  return Rect{canvas.x, screenHeight - canvas.y - canvas.height, canvas.width, canvas.height};
}

void DrawTree(DrawList& list, Node* n, float screenHeight) {
  SceneObject* o = n->gameObject();
  if (!o->activeSelf()) return;
  if (auto* r = dynamic_cast<RectNode*>(n)) {
    if (auto* img = o->GetComponent<Image>(); img && img->enabled()) {
      list.AddRect(ToScreen(r->worldRect(), screenHeight), Color32::From(img->color));
    }
  }
  for (Node* c : n->children()) DrawTree(list, c, screenHeight);
}

}  // namespace

void Graphics::DrawUserInterface(DrawList& list) {
  float h = float(m_App.Get<Screen>().height());
  std::vector<Canvas*> roots;
  for (SceneObject* o : m_App.scene().objects()) {
    auto* c = o->GetComponent<Canvas>();
    if (c && c->enabled() && o->activeInHierarchy() && c->isRootCanvas()) roots.push_back(c);
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (Canvas* c : roots) DrawTree(list, c->node(), h);
}

void Graphics::DrawImmediate(DrawList& list) {
  GUIRecorder& g = m_App.Get<GUIRecorder>();
  for (const GUICommand& c : g.lastFrame()) {
    if (c.kind == GUICommand::Rectangle) list.AddRect(c.rect, Color32::From(c.color));
  }
}

}  // namespace engine
