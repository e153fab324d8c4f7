#include "scene/TouchControls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/VirtualJoystick.h"
#include "scriptapi/LCC.h"

namespace shoal {

// ---- JoyMonoBehavior ----

namespace {
// The one stored joystick of an app: the last JoyMonoBehavior created wins.
struct JoystickSlot {
  engine::Ref<engine::VirtualJoystick> joystick;
};

// The unsigned angle between two directions in degrees, 0 for a zero vector.
float Angle(engine::Vector2 a, engine::Vector2 b) {
  float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (denom < 1e-15f) return 0;
  return std::acos(std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f)) * 57.29578f;
}

// The hint area: "TactileControlsCanvas/ShowArea" from a root object, else under the nearest
// "TactileControlsCanvas" above `self` (the controls' template built under another canvas, where
// the path from the root does not reach it).
engine::SceneObject* FindHintArea(engine::SceneObject* self) {
  if (engine::SceneObject* area = self->app().scene().Find("TactileControlsCanvas/ShowArea")) return area;
  for (engine::Node* n = self->node(); n; n = n->parent())
    if (n->gameObject()->name() == "TactileControlsCanvas")
      if (engine::Node* area = n->Find("ShowArea")) return area->gameObject();
  return nullptr;
}
}  // namespace

engine::VirtualJoystick* JoyMonoBehavior::Joystick() {
  engine::App* app = engine::App::Current();
  auto* slot = app ? app->Find<JoystickSlot>() : nullptr;
  return slot ? slot->joystick.get() : nullptr;
}

int JoyMonoBehavior::GetTouchCount() {
  return engine::Input::Current().touchCount();
}

void JoyMonoBehavior::Awake() {
  engine::VirtualJoystick* stick = GetComponent<engine::VirtualJoystick>();
  app().Get<JoystickSlot>().joystick = stick;
  LCC::SetTouchJoystick(stick);  // the joystick LCC.touchUI asks
  if (engine::SceneObject* area = FindHintArea(gameObject()))
    ShowArea = area->rectNode();
  else
    app().log().Warning("JoyMonoBehavior on \"" + gameObject()->name() +
                        "\": no hint area TactileControlsCanvas/ShowArea");
  if (!stick) {
    app().log().Error("JoyMonoBehavior on \"" + gameObject()->name() +
                      "\": no VirtualJoystick on the object");
    return;
  }
  // The stick may outlive this component: its listeners hold it weakly.
  engine::Ref<JoyMonoBehavior> self(this);
  auto with = [self](auto fn) {
    return [self, fn](auto... args) {
      if (JoyMonoBehavior* s = self.get()) fn(*s, args...);
    };
  };
  stick->onMove.AddListener(with([](JoyMonoBehavior& s, engine::Vector2 d) { s.OnMove(d); }));
  stick->onMoveStart.AddListener(with([](JoyMonoBehavior& s) {
    s.ShowArrow(false);
    s.ShowHint(false);
  }));
  stick->onMoveEnd.AddListener(with([](JoyMonoBehavior& s) {
    s.ShowArrow(false);
    s.ShowHint(true);
  }));
  stick->onTouchStart.AddListener(with([](JoyMonoBehavior& s) { s.ShowHint(false); }));
  stick->onTouchUp.AddListener(with([](JoyMonoBehavior& s) { s.ShowHint(true); }));
  stick->SetActivated(false);
  if (engine::RectNode* area = ShowArea.get())
    if (auto* image = area->gameObject()->GetComponent<engine::Image>())
      image->color = engine::Color(1, 1, 1, 1);
}

void JoyMonoBehavior::ShowArrow(bool show) {
  if (engine::RectNode* arrow = DirRect.get()) arrow->gameObject()->SetActive(show);
}

void JoyMonoBehavior::ShowHint(bool show) {
  if (engine::RectNode* area = ShowArea.get()) area->SetAnchoredPosition3D({0, show ? 340.0f : 9999.0f, 0});
}

void JoyMonoBehavior::OnMove(engine::Vector2 d) {
  if (glm::length(d) == 0) {
    ShowArrow(false);
    return;
  }
  ShowArrow(true);
  float a = Angle(d, {0, 1}), r = Angle(d, {1, 0});
  // The arrow is drawn pointing up: clockwise for directions to the right.
  if (engine::RectNode* arrow = DirRect.get()) arrow->SetLocalEulerAngles({0, 0, r < 90 ? -a : a});
}

void JoyMonoBehavior::Update() {
  engine::VirtualJoystick* stick = Joystick();
  if (!stick) return;
  bool on = stick->activated();
  if (!on) {
    ShowArrow(false);
    ShowHint(false);
    if (stick->visible()) m_HidStick = true;
    stick->SetVisible(false);
  }
  if (on != lastActivated) {
    ShowHint(on);
    // Switched on again: the stick this component hid is drawn again (it would take fingers unseen).
    if (on && m_HidStick && !stick->visible()) stick->SetVisible(true);
    if (on) m_HidStick = false;
    lastActivated = on;
  }
}

// ---- ButtonTriggerListener ----

void ButtonTriggerListener::OnPointerDown(engine::PointerEventData& data) {
  isDown = true;
  downTime = 0;
  m_Pointer = data.pointerId;
}

// The click that follows clears isPress.
void ButtonTriggerListener::OnPointerUp(engine::PointerEventData&) {
  isDown = false;
}

void ButtonTriggerListener::OnPointerExit(engine::PointerEventData& data) {
  // Another finger passing over the element leaves the hold alone.
  if (isDown && data.pointerId != m_Pointer) return;
  isDown = false;
  isPress = false;
}

void ButtonTriggerListener::OnPointerClick(engine::PointerEventData&) {
  if (isPress) {
    isPress = false;
    return;
  }
  ++clickTimes;
}

void ButtonTriggerListener::Update() {
  float dt = static_cast<float>(app().time().deltaTime);
  if (isDown) {
    // A once-only long press holds everything back, pending clicks too, until the hold ends.
    if (responseOnceByPress && isPress) return;
    downTime += dt;
    if (downTime > pressDurationTime) {
      isPress = true;
      onPress.Invoke();
    }
  }
  if (clickTimes > 0) {
    clickIntervalTime += dt;
    if (clickIntervalTime >= doubleClickIntervalTime) {
      if (clickTimes >= 2)
        onDoubleClick.Invoke();
      else
        onClick.Invoke();
      clickIntervalTime = 0;
      clickTimes = 0;
    }
  }
}

// ---- UIBtnScaleEffect ----

void UIBtnScaleEffect::OnPointerDown(engine::PointerEventData&) {
  node()->SetLocalScale(engine::Vector3(_downScale));
}

void UIBtnScaleEffect::OnPointerUp(engine::PointerEventData&) {
  node()->SetLocalScale(engine::Vector3(1));
}

}  // namespace shoal
