#pragma once
// Physics of one app: box and sphere colliders (solid or trigger), rigid bodies moved by their
// velocity and gravity, contact and trigger events at every physics step, and ray and sphere casts.
//
// Each step (FramePhase::PhysicsStep, before FixedUpdate): bodies move, then every pair of enabled
// colliders on active objects is tested. A pair that overlaps calls OnCollisionEnter/Stay/Exit when
// both colliders are solid and at least one carries a non-kinematic rigid body, and
// OnTriggerEnter/Stay/Exit when one is a trigger and at least one carries a rigid body. Calls go to
// the enabled components of both objects (and of a rigid body's object above a child collider).
// Contacts are detected, not resolved: bodies pass through each other.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/App.h"
#include "engine/physics/Ray.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {

class Rigidbody;

struct RaycastHit {
  Vector3 point{0, 0, 0};
  Vector3 normal{0, 0, 0};
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody() const;
  Node* transform() const;
  SceneObject* gameObject() const;
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;  // from the other collider towards this one
};

// A contact as seen by one side: everything here describes the other side.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  SceneObject* gameObject = nullptr;
  Node* transform = nullptr;
  Vector3 relativeVelocity{0, 0, 0};
  std::vector<ContactPoint> contacts;
};

struct Bounds {
  Vector3 center{0, 0, 0};
  Vector3 extents{0, 0, 0};
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  bool Intersects(const Bounds& o) const;
};

class Collider : public Component {
 public:
  const char* TypeName() const override { return "Collider"; }
  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;

  bool isTrigger = false;
  Vector3 center{0, 0, 0};  // local
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider.
  virtual Bounds bounds() const = 0;
  // The nearest hit along the ray within maxDistance (a ray starting inside does not hit).
  virtual bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;
  Vector3 worldCenter() const;
};

class BoxCollider final : public Collider {
 public:
  const char* TypeName() const override { return "BoxCollider"; }
  Vector3 size{1, 1, 1};  // local
  Bounds bounds() const override;
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
  // World centre, unit axes and half extents of the oriented box.
  void Oriented(Vector3& c, Vector3 axes[3], Vector3& half) const;
};

class SphereCollider final : public Collider {
 public:
  const char* TypeName() const override { return "SphereCollider"; }
  float radius = 0.5f;  // local; scaled by the largest axis of the object's scale
  Bounds bounds() const override;
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
  float worldRadius() const;
};

class Rigidbody final : public Component {
 public:
  const char* TypeName() const override { return "Rigidbody"; }
  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  float mass = 1;
  bool isKinematic = false;
  bool useGravity = true;
  Vector3 velocity{0, 0, 0};
  void AddForce(const Vector3& force) { velocity += force / (mass > 0 ? mass : 1.0f) * m_StepTime; }
  void MovePosition(const Vector3& p);

 private:
  friend class PhysicsWorld;
  float m_StepTime = 0.02f;
};

namespace LayerMask {
constexpr int32_t kEverything = -1;
constexpr int32_t GetMask(int layer) {
  return layer >= 0 && layer < 32 ? int32_t(1u << layer) : 0;
}
}  // namespace LayerMask

class PhysicsWorld {
 public:
  explicit PhysicsWorld(App& app);
  ~PhysicsWorld();

  Vector3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;
  void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  bool GetIgnoreLayerCollision(int layer1, int layer2) const;

  bool Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit) const;
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask) const;
  // A sphere swept along the ray: the first collider it touches.
  bool SphereCast(const Ray& ray, float radius, float maxDistance, int32_t layerMask, RaycastHit& hit) const;
  std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius, int32_t layerMask) const;

  // Runs one step now (the frame loop does this at every fixed step).
  void Step(float dt);

  void Add(Collider* c);
  void Remove(Collider* c);
  void AddBody(Rigidbody* b);

 private:
  struct Pair {
    Ref<Collider> a, b;
    bool trigger;
  };
  std::vector<Collider*> Live() const;
  App& m_App;
  App::HookId m_Hook;
  std::vector<Ref<Collider>> m_Colliders;
  std::vector<Ref<Rigidbody>> m_Bodies;
  std::map<uint64_t, Pair> m_Pairs;
  uint32_t m_IgnoreMatrix[32] = {};
};

// Static facade over the current app's world.
class Physics {
 public:
  static bool Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = 1e30f,
                      int32_t layerMask = LayerMask::kEverything) {
    return Raycast(ray, maxDistance, layerMask, hit);
  }
  static bool SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = 1e30f,
                         int32_t layerMask = LayerMask::kEverything);
  static std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius,
                                              int32_t layerMask = LayerMask::kEverything);
  static PhysicsWorld& world();
};

}  // namespace engine
