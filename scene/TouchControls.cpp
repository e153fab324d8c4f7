#include "scene/TouchControls.h"

#include "engine/core/App.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

// ---- ButtonTriggerListener ----

void ButtonTriggerListener::OnPointerDown(engine::PointerEventData&) {
  isDown = true;
  downTime = 0;
}

// The click that follows clears isPress.
void ButtonTriggerListener::OnPointerUp(engine::PointerEventData&) {
  isDown = false;
}

void ButtonTriggerListener::OnPointerExit(engine::PointerEventData&) {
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
