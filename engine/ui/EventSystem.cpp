/*
 * Turns a frame's pointer changes into press, release, click, hover and drag calls on handler
 * components. Process runs in the input phase: it passes each change to HandleDown, HandleMove or
 * HandleUp, which raycast the scene and search upward from the hit for a handler. State that must
 * outlast a frame is kept per pointer id in m_Pointers, while m_Gestures remembers whether a press
 * began on the interface. Queued presses by path run after the real pointers and go through Press,
 * which skips the raycast and uses pointer data of its own.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <stdexcept>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine {

const char* PressResultText(PressResult r) {
  switch (r) {
    case PressResult::Pressed:
      return "pressed";
    case PressResult::NotFound:
      return "no such object";
    case PressResult::Inactive:
      return "object is inactive";
    case PressResult::Hidden:
      return "object has no visible area";
  }
  // Reached only by a value outside the enum, since the cases above cover its four members.
  return "?";
}

EventSystem::EventSystem(App& app) : m_App(app) {
  app.Get<Input>();  // its hook runs first, so this frame's pointer changes are known here
  m_Hook = app.AddHook(FramePhase::Input, [this] { Process(); });
}

EventSystem::~EventSystem() {
  m_App.RemoveHook(m_Hook);
}

EventSystem& EventSystem::Current() {
  return CurrentState<EventSystem>("EventSystem::Current");
}

namespace {
// One object under the point, with the two keys that rank it: canvas order first, then position in
// the tree walk.
struct Candidate {
  int order;
  size_t sequence;
  SceneObject* object;
};

// Walks depth first and numbers a parent before its children, so a child outranks its parent and a
// later sibling an earlier one. An inactive object ends the walk for its whole subtree. A canvas
// replaces the inherited order for itself and everything below; the orders are not added up. It is
// fitted to the screen before any rectangle under it is read.
void Collect(SceneObject* o, int order, size_t& seq, Vector2 p, std::vector<Candidate>& out) {
  if (!o->activeInHierarchy()) return;
  if (auto* c = o->GetComponent<Canvas>()) {
    c->FitToScreen();
    order = c->sortingOrder;
  }
  ++seq;
  // One matching graphic is enough: the break keeps an object with several graphics from being
  // listed twice.
  for (Graphic* g : o->GetComponents<Graphic>()) {
    if (!g->isActiveAndEnabled() || !g->raycastTarget || !o->rectNode() || !g->canvas()) continue;
    Rect r = o->rectNode()->worldRect();
    if (r.width > 0 && r.height > 0 && r.Contains(p)) {
      out.push_back({order, seq, o});
      break;
    }
  }
  for (Node* child : o->node()->children()) Collect(child->gameObject(), order, seq, p, out);
}
}  // namespace

std::vector<SceneObject*> EventSystem::RaycastAll(Vector2 position) const {
  std::vector<Candidate> hits;
  size_t seq = 0;
  for (SceneObject* root : m_App.scene().roots()) Collect(root, 0, seq, position, hits);
  // Topmost first. With (order, sequence) pairs (0, 7), (1, 2) and (0, 3) the result is (1, 2),
  // (0, 7), (0, 3).
  std::stable_sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) {
    return a.order != b.order ? a.order > b.order : a.sequence > b.sequence;
  });
  std::vector<SceneObject*> out;
  for (auto& h : hits) out.push_back(h.object);
  return out;
}

SceneObject* EventSystem::Raycast(Vector2 position) const {
  auto all = RaycastAll(position);
  return all.empty() ? nullptr : all.front();
}

SceneObject* EventSystem::hovered() const {
  auto it = m_Pointers.find(0);
  return it == m_Pointers.end() ? nullptr : it->second.pointerEnter.get();
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto it = m_Pointers.find(pointerId);
  return it != m_Pointers.end() && it->second.pointerEnter;
}

// While a press is held, and in the frame it lifts, the answer recorded at the press wins over
// what lies under the pointer. Otherwise the mouse is raycast afresh instead of reading
// pointerEnter, which changes only with pointer events, so elements that moved or appeared under a
// resting mouse count.
bool EventSystem::IsPointerOverUI(int pointerId) const {
  auto g = m_Gestures.find(pointerId);
  if (g != m_Gestures.end() && (g->second.held || g->second.lifted)) return g->second.onUI;
  auto it = m_Pointers.find(pointerId);
  if (it == m_Pointers.end()) return false;
  // A finger that is not down is nowhere; the mouse points at what lies under it now.
  return pointerId == 0 && Raycast(it->second.position) != nullptr;
}

void EventSystem::UpdateHover(PointerEventData& d, SceneObject* hit) {
  SceneObject* old = d.pointerEnter.get();
  if (old == hit) return;
  // Objects keep their hover while the pointer moves between their descendants.
  auto chain = [](SceneObject* o) {
    std::vector<SceneObject*> c;
    for (Node* n = o ? o->node() : nullptr; n; n = n->parent()) c.push_back(n->gameObject());
    return c;
  };
  auto oldChain = chain(old), newChain = chain(hit);
  auto in = [](const std::vector<SceneObject*>& v, SceneObject* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
  };
  // Exits run from the old object up to the root, enters from the root side down to the new one.
  // Moving from A/B/C to A/D exits C, then B, and enters D; A is in both chains and hears nothing.
  for (SceneObject* o : oldChain)
    if (!in(newChain, o))
      ExecuteEvent<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(d); });
  // Changed between the two passes, so exit handlers still see the old object in the data and
  // enter handlers the new one.
  d.pointerEnter = hit;
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (!in(oldChain, *it))
      ExecuteEvent<IPointerEnterHandler>(*it, [&](IPointerEnterHandler& h) { h.OnPointerEnter(d); });
}

void EventSystem::SelectAt(SceneObject* hit) {
  // Cleared first, so a search that finds nothing leaves no selection. A Selectable that is not
  // interactable is passed over and the search goes on to its parents.
  m_Selected = nullptr;
  for (Node* n = hit ? hit->node() : nullptr; n; n = n->parent())
    if (auto* s = n->gameObject()->GetComponent<Selectable>(); s && s->IsInteractable()) {
      m_Selected = n->gameObject();
      break;
    }
  // A press anywhere else ends the editing of the focused field.
  if (InputField* f = InputField::Focused(m_App); f && f->gameObject() != m_Selected.get()) f->EndEdit();
}

void EventSystem::HandleDown(PointerEventData& d, Vector2 p) {
  // Must come before the position is overwritten, as it is measured from the previous one.
  d.delta = p - d.position;
  d.position = p;
  d.pressPosition = p;
  SceneObject* hit = Raycast(p);
  d.pointerCurrentRaycast = hit;
  UpdateHover(d, hit);
  d.eligibleForClick = true;
  d.dragging = false;
  d.rawPointerPress = hit;
  // Runs before the down handlers, so they see the new selection and a field being edited
  // elsewhere has already ended.
  SelectAt(hit);
  SceneObject* press = GetEventHandler<IPointerDownHandler>(hit);
  if (press) ExecuteEvent<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
  // An object that handles clicks only still has to be remembered as pressed, or HandleUp would
  // have nothing to compare the release with.
  if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
  double now = m_App.time().realtimeSinceStartup;
  if (press && press == d.pointerPress.get() && now - d.clickTime < 0.3)
    ++d.clickCount;
  else
    d.clickCount = 1;
  d.clickTime = now;
  d.pointerPress = press;
  d.pointerDrag = GetEventHandler<IDragHandler>(hit);
}

void EventSystem::HandleMove(PointerEventData& d, Vector2 p) {
  d.delta = p - d.position;
  d.position = p;
  SceneObject* hit = Raycast(p);
  d.pointerCurrentRaycast = hit;
  UpdateHover(d, hit);
  SceneObject* drag = d.pointerDrag.get();
  if (!drag || !d.rawPointerPress.cell()) return;
  // Measured from the press, not from the last move: with a threshold of 10, three moves of 4
  // pixels the same way give 4, 8 and 12, and the third starts the drag. That same move also
  // delivers the first OnDrag.
  if (!d.dragging && glm::length(p - d.pressPosition) >= pixelDragThreshold) {
    d.dragging = true;
    d.eligibleForClick = false;  // a drag is not a click
    ExecuteEvent<IBeginDragHandler>(GetEventHandler<IBeginDragHandler>(drag),
                                    [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
  }
  if (d.dragging) ExecuteEvent<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

void EventSystem::HandleUp(PointerEventData& d, Vector2 p, bool touch) {
  d.delta = p - d.position;
  d.position = p;
  SceneObject* hit = Raycast(p);
  d.pointerCurrentRaycast = hit;
  SceneObject* press = d.pointerPress.get();
  if (press) ExecuteEvent<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
  SceneObject* clickHere = GetEventHandler<IPointerClickHandler>(hit);
  // A click needs the release to lead to the same handler as the press, so sliding from a button's
  // label to its icon still clicks, while releasing outside it does not.
  if (press && d.eligibleForClick && clickHere == press)
    ExecuteEvent<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
  if (d.dragging) {
    if (SceneObject* drag = d.pointerDrag.get())
      ExecuteEvent<IEndDragHandler>(GetEventHandler<IEndDragHandler>(drag),
                                    [&](IEndDragHandler& h) { h.OnEndDrag(d); });
  }
  // The press state is reset only after the handlers above have read it; with pointerDrag empty,
  // later moves only update the hover.
  d.dragging = false;
  d.eligibleForClick = false;
  d.pointerDrag = nullptr;
  d.rawPointerPress = nullptr;
  d.pointerPress = nullptr;
  // A finger leaves the screen; a mouse stays over what it points at.
  UpdateHover(d, touch ? nullptr : hit);
}

void EventSystem::Process() {
  Input& input = m_App.Get<Input>();
  // Lifted gestures are dropped here, not at the release, so IsPointerOverUI can still answer for
  // them during the rest of that frame.
  std::erase_if(m_Gestures, [](const auto& g) { return g.second.lifted; });
  for (const PointerChange& c : input.pointerChanges()) {
    PointerEventData& d = m_Pointers[c.pointerId];
    d.pointerId = c.pointerId;
    switch (c.kind) {
      case PointerChange::Down:
        HandleDown(d, c.position);
        m_Gestures[c.pointerId] = Gesture{true, d.rawPointerPress.get() != nullptr, false};
        break;
      case PointerChange::Move:
        HandleMove(d, c.position);
        break;
      case PointerChange::Up:
        HandleUp(d, c.position, c.pointerId != 0);
        if (auto g = m_Gestures.find(c.pointerId); g != m_Gestures.end()) {
          g->second.held = false;
          g->second.lifted = true;
        }
        break;
    }
  }
  std::vector<std::string> presses;
  // The queue is emptied before any press runs, so a path queued by one of the handlers waits for
  // the next frame and cannot extend this loop.
  presses.swap(m_PressQueue);
  for (auto& path : presses) {
    PressResult r = Press(path);
    if (r != PressResult::Pressed) m_App.log().Warning("press " + path + " ignored: " + PressResultText(r));
  }
}

void EventSystem::QueuePress(std::string path) {
  m_PressQueue.push_back(std::move(path));
}

PressResult EventSystem::Press(std::string_view path) {
  App::Scope scope(m_App);
  return Press(m_App.scene().Find(path));
}

// Does not check what covers the object, and sends no enter or exit events. The selection is
// shared with real pointers and does change. Pressed is returned even when no handler was found.
PressResult EventSystem::Press(SceneObject* object) {
  if (!object || object->IsDestroyed()) return PressResult::NotFound;
  if (!object->activeInHierarchy()) return PressResult::Inactive;
  Vector2 centre{0, 0};
  // An object without a rect node has no area to test, so it is not refused as hidden and its
  // press is reported at (0, 0).
  if (RectNode* r = object->rectNode()) {
    Rect w = r->worldRect();
    if (!(w.width > 0 && w.height > 0)) return PressResult::Hidden;
    centre = w.center();
  }
  // A separate pointer, so a real finger's state is not disturbed.
  PointerEventData d;
  d.pointerId = -1;
  d.position = d.pressPosition = centre;
  d.eligibleForClick = true;
  d.clickCount = 1;
  d.clickTime = m_App.time().realtimeSinceStartup;
  d.rawPointerPress = object;
  d.pointerCurrentRaycast = object;
  d.pointerEnter = object;
  SelectAt(object);
  SceneObject* press = GetEventHandler<IPointerDownHandler>(object);
  if (press) ExecuteEvent<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
  if (!press) press = GetEventHandler<IPointerClickHandler>(object);
  d.pointerPress = press;
  if (press) {
    ExecuteEvent<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    // If a child takes the pointer down and only its parent handles clicks, the two differ and no
    // click is sent, as in HandleUp.
    if (GetEventHandler<IPointerClickHandler>(object) == press)
      ExecuteEvent<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
  }
  return PressResult::Pressed;
}

}  // namespace engine
