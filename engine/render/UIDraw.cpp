// The user-interface and immediate-mode passes of Graphics.
#include <algorithm>
#include <cmath>

#include "engine/gui/GUI.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

namespace engine {

namespace {

// Screen (top-left origin) from canvas pixels (lower-left origin).
Rect ToScreen(const Rect& canvas, float screenHeight) {
  // The lower-left corner becomes the upper-left one, so the height is subtracted too: on a 100
  // pixel high screen, y 10 with height 20 becomes y 70.
  return Rect{canvas.x, screenHeight - canvas.y - canvas.height, canvas.width, canvas.height};
}

// Walks one canvas after another and appends their meshes to the list. scratch is overwritten by
// each graphic drawn, so nothing may be kept in it between calls.
struct UIPass {
  DrawList& list;
  float screenHeight;
  std::vector<Vertex> scratch;

  void DrawGraphic(Graphic& g) {
    const VertexHelper& mesh = g.GetMesh();
    if (mesh.currentVertCount() == 0 || mesh.currentIndexCount() == 0) return;
    glm::mat4 m = g.node()->localToWorldMatrix();
    scratch.resize(mesh.vertices().size());
    for (size_t i = 0; i < scratch.size(); ++i) {
      const UIVertex& v = mesh.vertices()[i];
      glm::vec4 w = m * glm::vec4(v.position, 1.0f);
      // Points flip without a height, unlike ToScreen's rectangles. The depth w.z is dropped, so
      // overlap is settled by drawing order alone.
      scratch[i] = Vertex{{w.x, screenHeight - w.y}, v.color, v.uv0};
    }
    list.AddTriangles(g.mainTexture(), scratch, mesh.indices());
  }

  // Draws a node's own graphics, then its children in order, so children cover their parent and
  // later siblings cover earlier ones. An inactive object or a zero x or y scale ends the walk
  // there and hides the whole subtree.
  void Tree(Node* n) {
    SceneObject* o = n->gameObject();
    if (!o->activeSelf()) return;
    Vector3 scale = n->localScale();
    if (scale.x == 0 || scale.y == 0) return;  // panels are hidden by a zero scale
    bool clip = false;
    auto* rectMask = o->GetComponent<RectMask2D>();
    auto* mask = o->GetComponent<Mask>();
    bool masking = (rectMask && rectMask->enabled()) || (mask && mask->enabled());
    for (auto& c : o->components()) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g || !g->enabled() || c->IsDestroyed()) continue;
      // A Mask told not to show its graphic hides every graphic on this object, yet the clip below
      // still applies to the children.
      if (mask && mask->enabled() && !mask->showMaskGraphic) continue;
      DrawGraphic(*g);
    }
    if (masking) {
      // Pushed only after the node's own graphics, so the mask cuts the children and not itself.
      // clip records whether a push happened, since a node that is no RectNode pushes nothing and
      // PopClip must match.
      if (auto* r = dynamic_cast<RectNode*>(n)) {
        list.PushClip(ToScreen(r->worldRect(), screenHeight));
        clip = true;
      }
    }
    for (Node* c : n->children()) Tree(c);
    if (clip) list.PopClip();
  }
};

}  // namespace

void Graphics::DrawUserInterface(DrawList& list) {
  float h = float(m_App.Get<Screen>().height());
  std::vector<Canvas*> roots;
  for (SceneObject* o : m_App.scene().objects()) {
    auto* c = o->GetComponent<Canvas>();
    if (c && c->enabled() && o->activeInHierarchy() && c->isRootCanvas()) roots.push_back(c);
  }
  // Stable, so canvases of equal sortingOrder keep the order in which the scene lists their
  // objects.
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  UIPass pass{list, h, {}};
  for (Canvas* c : roots) {
    // Ancestors of a root canvas may hide it by scale too.
    bool hidden = false;
    for (Node* p = c->node()->parent(); p && !hidden; p = p->parent())
      hidden = p->localScale().x == 0 || p->localScale().y == 0;
    if (hidden) continue;
    c->FitToScreen();  // the screen may have changed size (a window, an orientation)
    pass.Tree(c->node());
  }
}

// ---- immediate mode ----

namespace {

// The immediate-mode skin: translucent dark boxes and buttons with white, centred or left-aligned text.
constexpr Color32 kBox{0, 0, 0, 110};
constexpr Color32 kButton{70, 70, 70, 200};
constexpr Color32 kButtonEdge{160, 160, 160, 220};
constexpr int kFontSize = 14;

Color32 Tint(Color32 c, const Color& by) {
  // Clamping first keeps the result within 0..255: the button's alpha of 200 tinted by 0.5 gives
  // 100, and by 1.5 stays 200.
  auto m = [](uint8_t v, float f) { return uint8_t(std::lround(float(v) * std::clamp(f, 0.0f, 1.0f))); };
  return {m(c.r, by.r), m(c.g, by.g), m(c.b, by.b), m(c.a, by.a)};
}

// Lays out the text through vh and scratch, which the caller passes in so that one pair serves all
// labels of a frame. A missing font or empty text draws nothing, so boxes and buttons still appear
// without a font.
void Label(DrawList& list, Font* font, const Rect& rect, const std::string& text, Color color,
           TextAnchor anchor, VertexHelper& vh, std::vector<Vertex>& scratch) {
  if (!font || text.empty()) return;
  vh.Clear();
  TextSettings s;
  s.font = font;
  s.fontSize = kFontSize;
  s.alignment = anchor;
  s.richText = true;
  s.horizontalOverflow = HorizontalWrapMode::Wrap;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  s.color = Color32::From(color);
  // Layout works y up; the rectangle is placed with its top at 0 and flipped below.
  s.rect = Rect{0, -rect.height, rect.width, rect.height};
  // Tabs as the debug view uses them: to the next multiple of four spaces' width.
  std::string expanded;
  expanded.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      expanded += "    ";
    else
      expanded += c;
  }
  LayoutText(expanded, s, vh);
  scratch.resize(vh.vertices().size());
  for (size_t i = 0; i < scratch.size(); ++i) {
    const UIVertex& v = vh.vertices()[i];
    // Layout's y runs from 0 at the top down to -height, so subtracting it moves down the screen:
    // -5 lands 5 pixels below rect.y.
    scratch[i] = Vertex{{rect.x + v.position.x, rect.y - v.position.y}, v.color, v.uv0};
  }
  list.AddTriangles(font->atlas(), scratch, vh.indices());
}

}  // namespace

void Graphics::DrawImmediate(DrawList& list) {
  GUIRecorder& g = m_App.Get<GUIRecorder>();
  if (g.lastFrame().empty()) return;
  Font* font = m_App.Get<FontLibrary>().Default();
  VertexHelper vh;
  std::vector<Vertex> scratch;
  std::vector<Vector2> scrollOffsets;
  for (const GUICommand& c : g.lastFrame()) {
    switch (c.kind) {
      case GUICommand::Rectangle:
        list.AddRect(c.rect, Color32::From(c.color));
        break;
      case GUICommand::Box:
        list.AddRect(c.rect, Tint(kBox, c.color));
        Label(list, font, c.rect, c.text, c.color, TextAnchor::UpperCenter, vh, scratch);
        break;
      case GUICommand::Label:
        Label(list, font, c.rect, c.text, c.color, TextAnchor::UpperLeft, vh, scratch);
        break;
      case GUICommand::Button: {
        Rect r = c.rect;
        list.AddRect(r, Tint(kButtonEdge, c.color));
        // The face sits inside the edge-coloured rectangle and leaves a 1 pixel border: a 100x30
        // button gets a 98x28 face. The max keeps a button under 2 pixels from getting a negative
        // size.
        list.AddRect(Rect{r.x + 1, r.y + 1, std::max(0.0f, r.width - 2), std::max(0.0f, r.height - 2)},
                     Tint(kButton, c.color));
        Label(list, font, r, c.text, c.color, TextAnchor::MiddleCenter, vh, scratch);
        break;
      }
      case GUICommand::BeginArea:
      case GUICommand::BeginScrollView:
        list.PushClip(c.rect);
        break;
      case GUICommand::EndArea:
      case GUICommand::EndScrollView:
        list.PopClip();
        break;
      default:
        break;
    }
  }
}

}  // namespace engine
