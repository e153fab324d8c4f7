#pragma once
// Physics of one app: box, sphere and capsule colliders (solid or trigger), rigid bodies moved by
// their velocity and gravity, contact and trigger events at every physics step, ray, sphere-sweep and
// overlap queries, 32 layers with a layer collision matrix.
//
// Collision detection runs on a Bullet collision world (dynamic AABB tree broadphase, Bullet's
// narrowphase). Each step (FramePhase::PhysicsStep, before FixedUpdate): bodies move, then every
// enabled collider on an active object is brought into the world where its node now is (objects
// moved by code and kinematic bodies included: once per step, never per query), then pairs are
// found. A pair that touches calls OnCollisionEnter/Stay/Exit when both colliders are solid and at
// least one carries a non-kinematic rigid body, and OnTriggerEnter/Stay/Exit when one is a trigger
// and at least one carries a rigid body, unless the layer collision matrix turns the pair of layers
// off. Calls go to the enabled components of both objects (and of a rigid body's object above a
// child collider). Contacts are detected, not resolved: bodies pass through each other.
//
// Queries see the colliders as they were at the last step, plus colliders enabled since (placed
// where they were at the first query after enabling); SyncTransforms() brings every collider up to
// date at once. Exact ray and sweep tests run on the candidates the tree gives.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/App.h"
#include "engine/physics/Ray.h"
#include "engine/physics/ShapeMath.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {

class Rigidbody;

struct RaycastHit {
  Vector3 point{0, 0, 0};
  Vector3 normal{0, 0, 0};
  float distance = 0;
  // Weak: a script may keep a hit across frames after the collider is gone.
  Ref<Collider> collider;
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
  std::vector<ContactPoint> contacts;  // the deepest point of the contact; empty on exit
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

  bool isTrigger = false;
  Vector3 center{0, 0, 0};  // local
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider.
  virtual Bounds bounds() const = 0;
  // The shape where the collider now is, in world space.
  virtual shape::Snapshot TakeSnapshot() const = 0;
  // The nearest hit along the ray within maxDistance (a ray starting inside does not hit). These
  // three test the collider where it now is; the world's queries test it where the last step put it.
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const;
  // The first touch of a sphere of `radius` swept along the ray within maxDistance (none when the
  // sphere already overlaps at the start); the hit point lies on the collider. For boxes the sweep
  // is exact on faces and slightly early at edges and corners.
  bool SphereCast(const Ray& ray, float radius, float maxDistance, RaycastHit& hit) const;
  // The point of the collider nearest to p (p itself when inside).
  Vector3 ClosestPoint(const Vector3& p) const;
  Vector3 worldCenter() const;
};

class BoxCollider final : public Collider {
 public:
  const char* TypeName() const override { return "BoxCollider"; }
  Vector3 size{1, 1, 1};  // local
  Bounds bounds() const override;
  shape::Snapshot TakeSnapshot() const override;
  // World centre, unit axes and half extents of the oriented box.
  void Oriented(Vector3& c, Vector3 axes[3], Vector3& half) const;
};

class SphereCollider final : public Collider {
 public:
  const char* TypeName() const override { return "SphereCollider"; }
  float radius = 0.5f;  // local; scaled by the largest axis of the object's scale
  Bounds bounds() const override;
  shape::Snapshot TakeSnapshot() const override;
  float worldRadius() const;
};

// A capsule along one local axis (`direction` 0 x, 1 y, 2 z): `height` end to end, caps included.
// The radius is scaled by the larger of the two other axes' scale, the height by its own axis'.
class CapsuleCollider final : public Collider {
 public:
  const char* TypeName() const override { return "CapsuleCollider"; }
  float radius = 0.5f;
  float height = 2;
  int direction = 1;
  Bounds bounds() const override;
  shape::Snapshot TakeSnapshot() const override;
  // The world segment between the caps' centres and the world radius.
  void Segment(Vector3& a, Vector3& b, float& r) const;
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
constexpr int kIgnoreRaycastLayer = 2;
// Every layer but "Ignore Raycast": the mask of casts that name none.
constexpr int32_t kDefaultRaycastLayers = ~int32_t(1u << kIgnoreRaycastLayer);
constexpr int32_t GetMask(int layer) {
  return layer >= 0 && layer < 32 ? int32_t(1u << layer) : 0;
}
// Names of the current app's layers: the built-in 0 "Default", 1 "TransparentFX", 2 "Ignore
// Raycast", 4 "Water", 5 "UI", and those the settings name.
int NameToLayer(std::string_view name);  // -1 when no layer has the name
std::string LayerToName(int layer);      // "" when unnamed
// The mask of the named layers; unknown names add nothing.
int32_t GetMask(std::initializer_list<std::string_view> names);
}  // namespace LayerMask

// Layer settings as text, as the settings file gives them. Both throw std::invalid_argument naming
// the fault.
//   names: "8:Ground, 9:Fish" (user layers 3 and 6..31; names unique)
//   ignored pairs: "Ground:Fish, 8:8" (layers by number or name; these pairs never collide)
std::vector<std::pair<int, std::string>> ParseLayerNames(std::string_view text);
std::vector<std::pair<int, int>> ParseIgnoredLayerCollisions(
    std::string_view text, const std::vector<std::pair<int, std::string>>& names = {});

class PhysicsWorld {
 public:
  explicit PhysicsWorld(App& app);
  ~PhysicsWorld();

  Vector3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;

  // The layer collision matrix: every pair of layers collides unless turned off.
  void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  bool GetIgnoreLayerCollision(int layer1, int layer2) const;
  // The layers that layer `layer` collides with, as a mask.
  uint32_t CollisionMask(int layer) const;
  void SetLayerName(int layer, std::string name);
  const std::string& LayerName(int layer) const;
  int NameToLayer(std::string_view name) const;
  // Applies layer settings (see ParseLayerNames and ParseIgnoredLayerCollisions).
  void ApplyLayerSettings(std::string_view names, std::string_view ignoredPairs);

  bool Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit);
  // Every hit along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask);
  // A sphere swept along the ray: the first collider it touches, or all of them nearest first.
  bool SphereCast(const Ray& ray, float radius, float maxDistance, int32_t layerMask, RaycastHit& hit);
  std::vector<RaycastHit> SphereCastAll(const Ray& ray, float radius, float maxDistance, int32_t layerMask);
  // Colliders touching the shape, in no particular order.
  std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius, int32_t layerMask);
  std::vector<Collider*> OverlapBox(const Vector3& centre, const Vector3& halfExtents,
                                    const Quaternion& orientation, int32_t layerMask);
  std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                        int32_t layerMask);

  // Runs one step now (the frame loop does this at every fixed step).
  void Step(float dt);
  // Brings every collider's place, shape and layer into the world now.
  void SyncTransforms();

  void Add(Collider* c);
  void AddBody(Rigidbody* b);
  // Colliders in the collision world (after the last step or query).
  int colliderCount() const;
  // Pairs touching at the last step (triggers and collisions).
  int contactCount() const { return static_cast<int>(m_Pairs.size()); }

  // One collision object of the world (the collision callbacks reach it through Bullet's objects).
  struct Proxy;

 private:
  struct Impl;
  struct Pair {
    Ref<Collider> a, b;
    bool trigger;
    std::vector<ContactPoint> contacts;  // as seen by a
  };
  void Prepare();  // adds the colliders enabled since the last step
  void Sync(Proxy& p);
  void Detect();
  std::vector<Proxy*> Candidates(const Ray& ray, float maxDistance, float radius);
  std::vector<Collider*> Overlap(void* shape, const Vector3& centre, const Quaternion& rotation,
                                 int32_t layerMask);
  bool Accepts(const Collider* c, int32_t layerMask) const;

  App& m_App;
  App::HookId m_Hook;
  std::unique_ptr<Impl> m_Impl;
  std::vector<Ref<Rigidbody>> m_Bodies;
  std::map<uint64_t, Pair> m_Pairs;
  uint32_t m_IgnoreMatrix[32] = {};
  std::string m_LayerNames[32];
};

// Static facade over the current app's world.
class Physics {
 public:
  static bool Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = 1e30f,
                      int32_t layerMask = LayerMask::kDefaultRaycastLayers) {
    return Raycast(ray, maxDistance, layerMask, hit);
  }
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = 1e30f,
                                            int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  static bool SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = 1e30f,
                         int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  static std::vector<RaycastHit> SphereCastAll(const Ray& ray, float radius, float maxDistance = 1e30f,
                                               int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  static std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius,
                                              int32_t layerMask = LayerMask::kEverything);
  static std::vector<Collider*> OverlapBox(const Vector3& centre, const Vector3& halfExtents,
                                           const Quaternion& orientation = Quaternion(1, 0, 0, 0),
                                           int32_t layerMask = LayerMask::kEverything);
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true) {
    world().IgnoreLayerCollision(layer1, layer2, ignore);
  }
  static bool GetIgnoreLayerCollision(int layer1, int layer2) {
    return world().GetIgnoreLayerCollision(layer1, layer2);
  }
  static void SyncTransforms() { world().SyncTransforms(); }
  static PhysicsWorld& world();
};

}  // namespace engine
