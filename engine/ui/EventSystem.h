#pragma once
// The user-interface event system: pointer changes of the frame (from Input) are raycast against the
// rect nodes of active graphics (topmost wins) and delivered as press, release, click, enter/exit
// and drag events to handler components, found by walking up from the object hit. One per App:
// App::Get<EventSystem>() (made with the first Canvas).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/App.h"
#include "engine/scene/Node.h"

namespace engine {

class Graphic;

struct PointerEventData {
  int pointerId = 0;
  Vector2 position{0, 0};
  Vector2 delta{0, 0};
  Vector2 pressPosition{0, 0};
  int button = 0;  // left
  int clickCount = 0;
  double clickTime = 0;
  bool dragging = false;
  bool eligibleForClick = false;
  Ref<SceneObject> pointerEnter;     // object under the pointer
  Ref<SceneObject> pointerPress;     // handler that took the press (or the click handler)
  Ref<SceneObject> rawPointerPress;  // object hit at the press
  Ref<SceneObject> pointerDrag;      // drag handler
  Ref<SceneObject> pointerCurrentRaycast;
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& data) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& data) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};

enum class PressResult { Pressed, NotFound, Inactive, Hidden };
const char* PressResultText(PressResult r);

class EventSystem {
 public:
  explicit EventSystem(App& app);
  ~EventSystem();

  // The topmost active graphic with raycastTarget whose screen rectangle holds `position`.
  SceneObject* Raycast(Vector2 position) const;
  // Every such graphic's object, topmost first.
  std::vector<SceneObject*> RaycastAll(Vector2 position) const;

  // Presses the object at a scene path as a finger would: pointer down, up and click delivered to
  // it through the handler search. Refused for a missing object, one not active in the hierarchy,
  // or one with no visible area (hidden by a zero scale); widgets check their own interactable.
  PressResult Press(std::string_view path);
  PressResult Press(SceneObject* object);
  // The same, at the next frame's input phase (result logged when refused).
  void QueuePress(std::string path);

  // Minimum movement before a press becomes a drag, in pixels.
  float pixelDragThreshold = 10;
  // The object the pointer is over (pointer 0).
  SceneObject* hovered() const;
  bool IsPointerOverGameObject(int pointerId = 0) const;
  // Whether the pointer belongs to the user interface this frame, so that what reads the pointer for
  // the world leaves it alone: a press that started on a raycast-target element keeps the pointer for
  // the interface until it lifts (the frame of the release included, however far it moved), one that
  // started elsewhere keeps it for the world; a pointer that is not pressed (the mouse moving) is the
  // interface's while such an element lies under it. Pointer 0 is the mouse or the first finger;
  // others are further fingers (Touch.fingerId).
  bool IsPointerOverUI(int pointerId = 0) const;

  // The selected object: a press selects the nearest interactable Selectable at or above the object
  // pressed, or clears the selection when there is none (a press on empty space deselects).
  SceneObject* currentSelectedGameObject() const { return m_Selected.get(); }
  void SetSelectedGameObject(SceneObject* object) { m_Selected = object; }

  static EventSystem& Current();

 private:
  void Process();
  void HandleDown(PointerEventData& d, Vector2 p);
  void HandleMove(PointerEventData& d, Vector2 p);
  void HandleUp(PointerEventData& d, Vector2 p, bool touch);
  void UpdateHover(PointerEventData& d, SceneObject* hit);
  void SelectAt(SceneObject* hit);

  App& m_App;
  App::HookId m_Hook;
  std::unordered_map<int, PointerEventData> m_Pointers;
  // The pointers' current presses: whether each started on the interface, and whether it lifted in
  // this frame (it is forgotten at the next).
  struct Gesture {
    bool held = false, onUI = false, lifted = false;
  };
  std::unordered_map<int, Gesture> m_Gestures;
  std::vector<std::string> m_PressQueue;
  Ref<SceneObject> m_Selected;
};

// The first object from `start` upward with an enabled component implementing `Handler`.
template <class Handler>
SceneObject* GetEventHandler(SceneObject* start);
// Calls `fn` on every enabled component of `object` implementing `Handler`; false when none.
template <class Handler, class Fn>
bool ExecuteEvent(SceneObject* object, Fn&& fn);

}  // namespace engine

#include "engine/scene/SceneObject.h"

namespace engine {
template <class Handler>
SceneObject* GetEventHandler(SceneObject* start) {
  for (Node* n = start ? start->node() : nullptr; n; n = n->parent()) {
    for (auto& c : n->gameObject()->components())
      if (!c->IsDestroyed() && c->isActiveAndEnabled() && dynamic_cast<Handler*>(c.get()))
        return n->gameObject();
  }
  return nullptr;
}
template <class Handler, class Fn>
bool ExecuteEvent(SceneObject* object, Fn&& fn) {
  if (!object || object->IsDestroyed()) return false;
  std::vector<Ref<Component>> targets;
  for (auto& c : object->components())
    if (!c->IsDestroyed() && c->isActiveAndEnabled() && dynamic_cast<Handler*>(c.get()))
      targets.emplace_back(c.get());
  for (auto& r : targets)
    if (Component* c = r.get())
      if (c->isActiveAndEnabled()) fn(*dynamic_cast<Handler*>(c));
  return !targets.empty();
}
}  // namespace engine
