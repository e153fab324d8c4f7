/*
 * Follows one finger per stick, frame by frame, and turns its place into a direction, a knob
 * position and events. Update claims a finger from the frame's pointer changes, then finds it
 * again by id in the touch list. A negative m_Finger means the stick is free, and Release is the
 * one place that frees it, whether the finger lifts or the stick is disabled or deactivated.
 * Listeners run in the middle of these steps, so the fields are set before each Invoke.
 */
#include "engine/ui/VirtualJoystick.h"

#include <algorithm>
#include <vector>

#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {

// Kept per app. An entry whose stick is gone reads as null until the next enable or disable prunes
// it.
struct JoystickList {
  std::vector<Ref<VirtualJoystick>> sticks;
};

void ShowGraphics(SceneObject* o, bool on) {
  if (!o) return;
  for (Graphic* g : o->GetComponents<Graphic>()) g->SetEnabled(on);
}

}  // namespace

void VirtualJoystick::OnEnable() {
  auto& list = app().Get<JoystickList>().sticks;
  // Removing this stick's earlier entry keeps it listed once, at the end. Find takes the first
  // match, so of two sticks with one name the one enabled earlier wins.
  std::erase_if(list, [this](const Ref<VirtualJoystick>& r) { return !r.get() || r.get() == this; });
  list.emplace_back(this);
  // Only hiding is reapplied; a visible stick leaves its graphics' own enabled flags alone.
  if (!m_Visible) ApplyVisible();
}

void VirtualJoystick::OnDisable() {
  Release();
  auto& list = app().Get<JoystickList>().sticks;
  std::erase_if(list, [this](const Ref<VirtualJoystick>& r) { return !r.get() || r.get() == this; });
}

VirtualJoystick* VirtualJoystick::Find(std::string_view name) {
  App* app = App::Current();
  if (!app) return nullptr;
  auto* list = app->Find<JoystickList>();
  if (!list) return nullptr;
  // One destroyed in this frame (scripts reloading tear their controls down and build them again
  // before the end of the frame) is not the one asked for.
  for (auto& r : list->sticks)
    if (VirtualJoystick* j = r.get())
      if (j->isActiveAndEnabled() && j->gameObject()->name() == name &&
          !app->scene().IsBeingDestroyed(j->gameObject()))
        return j;
  return nullptr;
}

RectNode* VirtualJoystick::Area() const {
  if (RectNode* a = touchArea.get()) return a;
  return rectNode();
}

void VirtualJoystick::SetActivated(bool on) {
  m_Activated = on;
  if (!on) Release();
}

void VirtualJoystick::SetVisible(bool on) {
  m_Visible = on;
  ApplyVisible();
}

void VirtualJoystick::ApplyVisible() {
  if (RectNode* a = Area()) ShowGraphics(a->gameObject(), m_Visible);
  if (RectNode* k = knob.get()) ShowGraphics(k->gameObject(), m_Visible);
}

// Without a held finger this returns at once, so callers need not check and the closing events run
// once per hold.
void VirtualJoystick::Release() {
  if (m_Finger < 0) return;
  m_Finger = -1;
  m_Axis = {0, 0};
  if (RectNode* k = knob.get()) k->SetAnchoredPosition({0, 0});
  if (m_Moving) {
    m_Moving = false;
    onMove.Invoke(Vector2(0, 0));
    onMoveEnd.Invoke();
  }
  onTouchUp.Invoke();
}

bool VirtualJoystick::CoveredAt(Vector2 position) const {
  if (!app().Get<GestureSettings>().uiCompatibility) return false;
  auto* events = app().Find<EventSystem>();
  SceneObject* hit = events ? events->Raycast(position) : nullptr;
  RectNode* area = Area();
  // A hit below the area in the node tree, such as a knob placed there, does not count as cover.
  return hit && area && !hit->node()->IsChildOf(area);
}

void VirtualJoystick::Update() {
  if (!m_Activated) return;
  RectNode* area = Area();
  if (!area) return;
  const Input& input = app().Get<Input>();
  const Touch* touch = nullptr;
  if (m_Finger < 0) {
    // Judged where the finger landed: it may have moved on, or lifted again, within its first frame
    // (a tap is a touch start and a touch up in one frame).
    Rect r = area->worldRect();
    for (const PointerChange& c : input.pointerChanges()) {
      if (c.kind != PointerChange::Down || !(r.width > 0 && r.height > 0) || !r.Contains(c.position) ||
          CoveredAt(c.position))
        continue;
      // A press with no touch of the same id cannot take the stick, and the search goes on to the
      // next press.
      for (const Touch& t : input.touches())
        if (t.fingerId == c.pointerId) touch = &t;
      if (touch) break;
    }
    if (!touch) return;
    m_Finger = touch->fingerId;
    onTouchStart.Invoke();
  } else {
    for (const Touch& t : input.touches())
      if (t.fingerId == m_Finger) touch = &t;
  }
  // A finger missing from the list counts as lifted, so the stick cannot stay held by it. A tap
  // within one frame gets here right after onTouchStart and sends no move events.
  if (!touch || touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled) {
    Release();
    return;
  }
  // The finger's offset from the area's centre, in the area's units.
  Rect world = area->worldRect();
  Rect local = area->rect();
  // An area 200 units wide shown 400 wide gives a scale of 2, so a finger 100 right of the centre
  // is 50 units off. An empty side uses 1 to avoid dividing by zero.
  Vector2 scale{local.width > 0 ? world.width / local.width : 1.0f,
                local.height > 0 ? world.height / local.height : 1.0f};
  Vector2 offset = (touch->position - world.center()) / scale;
  float r = radius > 0 ? radius : 1.0f;
  float length = glm::length(offset);
  // With radius 100, an offset of (120, 160) has length 200 and is halved to (60, 80), making the
  // direction (0.6, 0.8).
  if (length > r) offset *= r / length;
  if (RectNode* k = knob.get()) k->SetAnchoredPosition(offset);
  Vector2 dir = offset / r;
  // The second test keeps a finger exactly at the centre from counting as movement when deadZone
  // is zero or negative.
  bool outside = glm::length(dir) >= std::max(deadZone, 0.0f) && glm::length(dir) > 0;
  m_Axis = outside ? dir : Vector2(0, 0);
  if (outside) {
    if (!m_Moving) {
      m_Moving = true;
      onMoveStart.Invoke();
    }
    onMove.Invoke(m_Axis);
  } else if (m_Moving) {
    m_Moving = false;
    onMove.Invoke(Vector2(0, 0));
    onMoveEnd.Invoke();
  }
}

}  // namespace engine
