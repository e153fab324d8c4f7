#include "scene/bulletcontrol.h"

#include <glm/gtx/quaternion.hpp>

#include "engine/core/App.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "scriptapi/PoolCache.h"

namespace shoal {

using engine::Vector3;

void bulletcontrol::SetParmas(int32_t target, const std::string& poolName, bool piercing,
                              engine::Node* enemy) {
  targetId = target;
  name = poolName;
  pass = piercing;
  enemytrans = enemy;
  TriggerDir = kNone;
}

void bulletcontrol::SetDelegate(SceneCallback<> updateDelegate,
                                SceneCallback<engine::SceneObject*> triggerEnterDelegate) {
  updateCB = std::move(updateDelegate);
  TriggerEnter = std::move(triggerEnterDelegate);
}

void bulletcontrol::Start() {
  // The near bounce line sits below the camera by its half-height less 6.4. Without a camera the
  // field is the default one: camera at z = 0, half-height 6.4.
  if (engine::Camera* cam = engine::Camera::main())
    _z = cam->node()->position().z - (cam->orthographicSize - 6.4f);
  else
    _z = 0;
}

int32_t bulletcontrol::BounceWall(float x, float z, float nearZ, int32_t last, Vector3& normal) {
  // The z limits were tuned in double precision, the x limits in single precision.
  const double zd = z, farLine = static_cast<double>(nearZ) + 19.91326;
  if (x > 3.5f && last != kRight) {
    normal = Vector3(-1, 0, 0);
    return kRight;
  }
  if (x < -3.5f && last != kLeft) {
    normal = Vector3(-1, 0, 0);
    return kLeft;
  }
  if ((zd > farLine || zd > 23.4) && last != kFar) {
    normal = Vector3(0, 0, 1);
    return kFar;
  }
  if ((zd < static_cast<double>(nearZ) || zd < -9.6) && last != kNear) {
    normal = Vector3(0, 0, 1);
    return kNear;
  }
  return kNone;
}

void bulletcontrol::Update() {
  CallLogged(*this, "updateCB", updateCB);
  if (IsDestroyed() || !gameObject()->activeInHierarchy()) return;  // the script may have put it away
  engine::Node* self = node();
  float dt = static_cast<float>(app().time().deltaTime);
  if (targetId != 0)
    if (engine::Node* enemy = enemytrans.get()) {
      Vector3 t = enemy->position();
      self->LookAt(Vector3(t.x, 0.45f, t.z));
    }
  self->Translate(Vector3(0, 0, speed * dt), false);

  if (pass) {
    ExitTime -= dt;
    if (ExitTime <= 0) {
      ExitTime = 3;
      PoolCache::Instance()->RealseObj(name, gameObject());
    }
    return;
  }

  Vector3 p = self->position(), n;
  int32_t wall = BounceWall(p.x, p.z, _z, TriggerDir, n);
  if (wall == kNone) return;
  Vector3 d = self->forward();
  Vector3 r = d - 2.0f * glm::dot(d, n) * n;
  reflect = r;
  // The shortest turn from straight ahead to the new direction; a full reversal turns about y,
  // which keeps the bullet in the field's plane.
  self->SetRotation(glm::rotation(Vector3(0, 0, 1), glm::normalize(r)));
  TriggerDir = wall;
}

void bulletcontrol::OnTriggerEnter(engine::Collider* other) {
  engine::SceneObject* o = other ? other->gameObject() : nullptr;
  if (!o || o->layer != kFishLayer) return;
  if (!TriggerEnter) {
    app().log().Error("bulletcontrol.TriggerEnter: no function set (SetDelegate) for the contact with \"" +
                      o->name() + "\"");
    return;
  }
  CallLogged(*this, "TriggerEnter", TriggerEnter, o);
}

}  // namespace shoal
