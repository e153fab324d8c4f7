#pragma once
// The bullet mover: flies along its forward axis, bounces off the four walls of the battle field
// (x = ±3.5, the near line `_z` and the far line), homes on a target, and as a piercing bullet goes
// back to the object pool after `ExitTime` seconds. Touching an object on physics layer 9 (the fish)
// calls the script's TriggerEnter.
#include <cstdint>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "scene/SceneCallbacks.h"

namespace shoal {

class bulletcontrol final : public engine::Component {
 public:
  const char* TypeName() const override { return "bulletcontrol"; }

  // Walls: -1 none, 1 right, 2 left, 3 far, 4 near.
  enum Wall : int32_t { kNone = -1, kRight = 1, kLeft = 2, kFar = 3, kNear = 4 };
  // The physics layer whose objects reach TriggerEnter.
  static constexpr int kFishLayer = 9;

  SceneCallback<> updateCB;
  SceneCallback<engine::SceneObject*> TriggerEnter;
  float _z = 0;
  int32_t targetId = 0;
  bool pass = false;
  engine::Vector3 reflect{0, 0, 0};
  int32_t TriggerDir = kNone;
  float ExitTime = 3;
  engine::Ref<engine::Node> enemytrans;
  float speed = 12;
  std::string name;

  void SetParmas(int32_t targetId, const std::string& name, bool pass, engine::Node* enemytrans);
  void SetDelegate(SceneCallback<> updateDelegate, SceneCallback<engine::SceneObject*> triggerEnterDelegate);

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider* other) override;

  // The wall a bullet at (x, z) bounces off given the last one, or kNone; `normal` is its normal.
  static int32_t BounceWall(float x, float z, float nearZ, int32_t last, engine::Vector3& normal);
};

}  // namespace shoal
