// LCC: scene helpers (nodes, ray casts, a number tween, the joystick's touch, canvas points).
#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/VirtualJoystick.h"
#include "scriptapi/LCC.h"

namespace shoal {

namespace {

// Per-application state that holds the joystick chosen through SetTouchJoystick. The Ref reads as
// null once the joystick is destroyed, so a stale link falls back to the search below.
struct TouchLink {
  engine::Ref<engine::VirtualJoystick> joystick;
};

// A linked joystick wins, even when it is inactive; otherwise the first active and enabled one in
// the scene's object order is taken. The one found is not stored, so without a link each call
// scans the scene again. Null means there is neither.
engine::VirtualJoystick* TouchJoystick() {
  engine::App& app = engine::CurrentApp("LCC_Scene::TouchJoystick");
  if (engine::VirtualJoystick* j = app.Get<TouchLink>().joystick.get()) return j;
  for (engine::SceneObject* o : app.scene().objects())
    if (auto* j = o->GetComponent<engine::VirtualJoystick>(); j && j->isActiveAndEnabled()) return j;
  return nullptr;
}

// Climbs the parent chain starting at the object itself, so an object counts as inside its own
// root.
bool IsInside(const engine::SceneObject* o, const engine::SceneObject* root) {
  for (const engine::Node* n = o->node(); n; n = n->parent())
    if (n->gameObject() == root) return true;
  return false;
}

// Turns a missing node into an exception that names the problem, so the setters below can use the
// result without a check of their own.
engine::Node& Need(engine::Node* n) {
  if (!n) throw std::invalid_argument("no node");
  return *n;
}

}  // namespace

// Passing null removes the link and brings back the search through the scene.
void LCC::SetTouchJoystick(engine::VirtualJoystick* joystick) {
  engine::CurrentState<TouchLink>("LCC::SetTouchJoystick").joystick = joystick;
}

// The result is true only when a touch lies in the joystick's area and the ray cast at that touch
// meets nothing foreign. No touch and a covered touch both give false, while a missing joystick
// throws.
bool LCC::touchUI() {
  engine::VirtualJoystick* joystick = TouchJoystick();
  if (!joystick) throw std::runtime_error("there is no virtual joystick");
  // Without a separate touch area the joystick's own rectangle serves.
  engine::RectNode* area = joystick->touchArea ? joystick->touchArea.get() : joystick->rectNode();
  if (!area) return false;
  engine::Rect r = area->worldRect();
  const engine::Touch* over = nullptr;
  // The first touch inside the area, in the input's list order, is the one judged; later touches
  // are not looked at.
  for (const engine::Touch& t : engine::Input::Current().touches())
    if (r.Contains(t.position)) {
      over = &t;
      break;
    }
  if (!over) return false;
  // The joystick's own graphics are under the finger by definition: only other elements count.
  for (engine::SceneObject* hit : engine::EventSystem::Current().RaycastAll(over->position)) {
    // Both roots are tested because the touch area may hang elsewhere in the node tree than the
    // joystick itself.
    if (IsInside(hit, area->gameObject()) || IsInside(hit, joystick->gameObject())) continue;
    engine::LogInfo("touchUI:" + hit->name());
    return false;
  }
  return true;
}

bool LCC::RayFunction(const engine::Ray& ray, engine::RaycastHit& hit, int32_t length, int32_t layer) {
  // Reset first, so that a caller reusing one hit object does not see the previous result after a
  // miss.
  hit = engine::RaycastHit{};
  return engine::Physics::Raycast(ray, static_cast<float>(length), layer, hit);
}

// The tween reads its start from a getter that returns the constant startV, so a tween from 2 to 5
// starts at 2 whatever value the script's target holds at the time.
std::shared_ptr<engine::Tween> LCC::GlissaTo(std::function<void(float)> setter, float startV, float toV,
                                             float duration) {
  if (!setter) throw std::invalid_argument("no setter function");
  auto set = [setter = std::move(setter)](const float& v) {
    // A setter that throws is logged at this step and the exception stops here, instead of
    // travelling up into the code that advances the tweens.
    try {
      setter(v);
    } catch (const std::exception& e) {
      engine::LogError(std::string("LCC.GlissaTo setter: ") + e.what());
    }
  };
  return engine::tween::To<float>(
      nullptr, [startV] { return startV; }, std::move(set), toV, duration);
}

engine::Node* LCC::GetTransfromChild(engine::SceneObject* go) {
  if (!go) throw std::invalid_argument("no object");
  // A null child is how an object without children shows up, and it becomes an out_of_range error
  // that names the object.
  engine::Node* child = go->node()->GetChild(0);
  if (!child) throw std::out_of_range(go->name() + " has no child");
  engine::LogInfo("       1111 child   111     :" + child->gameObject()->name());
  return child;
}

void LCC::SetPosition(engine::Node* tran, float x, float y, float z) {
  Need(tran).SetPosition({x, y, z});
}
void LCC::SetLocalPosition(engine::Node* tran, float x, float y, float z) {
  Need(tran).SetLocalPosition({x, y, z});
}
void LCC::SetEularAngles(engine::Node* tran, float x, float y, float z) {
  Need(tran).SetEulerAngles({x, y, z});
}
void LCC::SetLocalEularAngles(engine::Node* tran, float x, float y, float z) {
  Need(tran).SetLocalEulerAngles({x, y, z});
}
// Has its own null check because Need returns a Node, while the anchored position is set through
// the RectNode.
void LCC::SetAnchordPosition(engine::RectNode* tran, float x, float y, float z) {
  if (!tran) throw std::invalid_argument("no rect node");
  tran->SetAnchoredPosition3D({x, y, z});
}

// Works in two steps: pos becomes a screen point, then a ray from the main camera through that
// point is cut with the canvas's plane. Without a main camera the screen point itself is returned,
// with z 0.
engine::Vector3 LCC::GetScreenToWroldPoint(const engine::Vector3& pos) {
  engine::SceneObject* canvasObject = engine::SceneObject::Find("Canvas");
  if (!canvasObject) throw std::runtime_error("the scene has no object named \"Canvas\"");
  auto* canvas = canvasObject->GetComponent<engine::Canvas>();
  if (!canvas) throw std::runtime_error("\"Canvas\" has no Canvas");
  // Projected to the screen with the canvas's world camera, depth dropped; a canvas without one
  // covers the screen, so a point's screen position is its x and y.
  engine::Vector3 screen(pos.x, pos.y, 0);
  if (engine::Camera* worldCamera = canvas->worldCamera.get()) {
    engine::Vector3 projected = worldCamera->WorldToScreenPoint(pos);
    screen = engine::Vector3(projected.x, projected.y, 0);
  }
  engine::Node* plane = canvasObject->node();
  // The plane's normal is the canvas's local z axis turned into world space, so a tilted canvas is
  // handled too.
  engine::Vector3 normal = plane->rotation() * engine::Vector3(0, 0, 1);
  engine::Vector3 point = screen;
  if (engine::Camera* camera = engine::Camera::main()) {
    engine::Ray ray = camera->ScreenPointToRay(screen);
    float along = glm::dot(ray.direction, normal);
    // A ray along the plane meets it nowhere: the point stays where it is on the screen.
    if (std::fabs(along) > 1e-6f) {
      // Solves for the distance along the ray at which it meets the plane. With the origin at (0,
      // 0, 0), direction (0, 0, 1), normal (0, 0, 1) and the canvas at z 100, along is 1 and t is
      // 100, which gives the point (0, 0, 100).
      float t = glm::dot(plane->position() - ray.origin, normal) / along;
      point = ray.GetPoint(t);
    }
  }
  engine::LogInfo(fmt::format("worldpoint----------({:.2f}, {:.2f}, {:.2f})", point.x, point.y, point.z));
  return point;
}

}  // namespace shoal
