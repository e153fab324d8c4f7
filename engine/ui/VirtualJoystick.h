#pragma once
// An on-screen joystick: a finger that touches down inside the touch area takes the stick; the knob
// follows the finger's offset from the area's centre, up to `radius` (the area's own units), and the
// stick's direction is that offset over the radius (length 0..1). Inside the dead zone the direction
// is zero.
//
// Events, in this order over one use: touch start (the finger took the stick), move start (the
// direction left the dead zone), move (every frame while out of the dead zone, and once with a zero
// direction when it comes back or the finger lifts), move end, touch up (the finger lifted, or the
// stick was deactivated while held).
//
// `activated`: the stick takes fingers (deactivating it releases a held stick). `visible`: the
// stick's graphics (on the area's and the knob's objects) are drawn. Controls are found by object
// name for scripts (VirtualJoystick::Find).
#include <string_view>

#include "engine/input/Input.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/ui/Event.h"

namespace engine {

// Settings of the touch-gesture layer of one app (App::Get<GestureSettings>()).
struct GestureSettings {
  // User-interface compatibility: a finger that comes down on a user-interface element drawn over a
  // stick's area belongs to that element, not to the stick.
  bool uiCompatibility = false;
};

class VirtualJoystick final : public Component {
 public:
  const char* TypeName() const override { return "VirtualJoystick"; }
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // The area that takes touches (null: this object's rect node) and the knob (optional).
  Ref<RectNode> touchArea;
  Ref<RectNode> knob;
  float radius = 100;     // knob travel, in the area's units
  float deadZone = 0.1f;  // fraction of the radius

  bool activated() const { return m_Activated; }
  void SetActivated(bool on);
  bool visible() const { return m_Visible; }
  void SetVisible(bool on);

  Event<Vector2> onMove;
  Event<> onMoveStart;
  Event<> onMoveEnd;
  Event<> onTouchStart;
  Event<> onTouchUp;

  // The current direction (zero inside the dead zone or when not held).
  Vector2 axis() const { return m_Axis; }
  bool isTouched() const { return m_Finger >= 0; }
  bool isMoving() const { return m_Moving; }

  // The enabled joystick on an object of that name in the current app, or null.
  static VirtualJoystick* Find(std::string_view name);

 private:
  RectNode* Area() const;
  // With user-interface compatibility on: another element is drawn over the area at `position`.
  bool CoveredAt(Vector2 position) const;
  void Release();
  void ApplyVisible();
  bool m_Activated = true;
  bool m_Visible = true;
  int m_Finger = -1;
  bool m_Moving = false;
  Vector2 m_Axis{0, 0};
};

}  // namespace engine
