#pragma once
// Touch controls: the joystick's on-screen feedback (JoyMonoBehavior), click / double click / long
// press from raw pointer events (ButtonTriggerListener), and a button that shrinks while held
// (UIBtnScaleEffect).
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/ui/Event.h"
#include "engine/ui/EventSystem.h"

namespace engine {
class VirtualJoystick;
}

namespace shoal {

// The on-screen feedback of the virtual joystick on the same object: a direction arrow `DirRect`
// that turns with the stick, and the hint area "TactileControlsCanvas/ShowArea" (from a root, or
// under the nearest "TactileControlsCanvas" above), shown while the stick is idle and parked off the
// canvas while it is used. The stick starts deactivated; scripts switch it on
// (TouchInput.SetControlActivated). While switched off the stick is hidden; switched on again, it
// is drawn again.
class JoyMonoBehavior final : public engine::Component {
 public:
  const char* TypeName() const override { return "JoyMonoBehavior"; }

  engine::Ref<engine::RectNode> DirRect;
  engine::Ref<engine::RectNode> ShowArea;
  bool lastActivated = false;

  // The joystick of the newest JoyMonoBehavior of the current app (null when none or gone).
  static engine::VirtualJoystick* Joystick();
  // Fingers on the screen now.
  static int GetTouchCount();

  void Awake() override;
  void Update() override;
  // Turns the arrow to the stick's direction `d`; a zero direction hides it.
  void OnMove(engine::Vector2 d);
  void ShowHint(bool show);

 private:
  void ShowArrow(bool show);
  bool m_HidStick = false;  // the stick's graphics were hidden here while it was switched off
};

// Click, double click and long press of a user-interface element. A single click is reported
// `doubleClickIntervalTime` after it happened; two or more clicks within that time from the first
// are one double click. A click that ends a long press is swallowed. While held, only the holding
// pointer's exit ends the hold (another finger may pass over the element).
class ButtonTriggerListener final : public engine::Component,
                                    public engine::IPointerDownHandler,
                                    public engine::IPointerUpHandler,
                                    public engine::IPointerExitHandler,
                                    public engine::IPointerClickHandler {
 public:
  const char* TypeName() const override { return "ButtonTriggerListener"; }

  float pressDurationTime = 0.5f;
  // true: a long press fires once per hold; false: every frame after the threshold while held.
  bool responseOnceByPress = false;
  float doubleClickIntervalTime = 0.5f;
  engine::Event<> onDoubleClick;
  engine::Event<> onPress;
  engine::Event<> onClick;

  bool isDown = false;
  bool isPress = false;
  float downTime = 0;
  float clickIntervalTime = 0;
  int32_t clickTimes = 0;

  void Update() override;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  void OnPointerExit(engine::PointerEventData& data) override;
  void OnPointerClick(engine::PointerEventData& data) override;

 private:
  int m_Pointer = 0;  // the pointer holding the element
};

// Shrinks the button to `_downScale` while the pointer holds it; back to 1 on release.
class UIBtnScaleEffect final : public engine::Component,
                               public engine::IPointerDownHandler,
                               public engine::IPointerUpHandler {
 public:
  const char* TypeName() const override { return "UIBtnScaleEffect"; }
  bool WantsFrameCalls() const override { return false; }
  float _downScale = 0.9f;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
};

}  // namespace shoal
