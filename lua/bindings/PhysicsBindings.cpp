// Colliders, rigid bodies, hit records, the physics queries and layer masks.
#include <optional>
#include <string>
#include <vector>

#include "engine/physics/Physics.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

using engine::Collider;
using engine::Physics;
using engine::Ray;
using engine::RaycastHit;
using engine::Vector3;
namespace LayerMask = engine::LayerMask;

namespace {

// Exposes collision shapes, bodies and hit records as classes, and the queries and layer helpers
// as two static tables. A query lambda turns script arguments into a Ray, a distance and a 32-bit
// layer mask, calls engine::Physics and returns its answer. The small helpers at the top supply
// the defaults for what a cast leaves out. Layer masks made through the LayerMask table are what
// the queries accept as their mask argument.
int32_t Mask(std::optional<int64_t> m) {
  // Lua integers have 64 bits and the engine's mask 32, so the low half is kept: 1 << 31 still
  // selects bit 31 and ~0 still selects every layer. Presence is what counts, so an explicit 0
  // stays 0 and does not become the default.
  return m ? static_cast<int32_t>(*m) : LayerMask::kDefaultRaycastLayers;
}
float Distance(std::optional<float> d) {
  // 1e30 stands for no limit and still fits a float, whose maximum is about 3.4e38. An explicit 0
  // is passed on as 0.
  return d ? *d : 1e30f;
}

// Collider is registered before the box, sphere and capsule that name it as their base; keep that
// order when adding shapes.
void BindColliders(LuaEnv& env) {
  // Point, normal and distance are plain fields. The four objects are looked up from the hit at
  // each read and have no setter.
  env.Class<RaycastHit>("RaycastHit")
      .Doc("A hit of a ray or sphere cast. Read its objects in the frame of the cast.")
      .Constructor<>("", "An empty hit, to pass to a cast that fills it.")
      .Field("point", &RaycastHit::point, "World point of the hit (on the collider for sweeps).")
      .Field("normal", &RaycastHit::normal, "Surface normal at the hit.")
      .Field("distance", &RaycastHit::distance, "Distance from the ray's origin.")
      .Property("collider", [](const RaycastHit& h) { return h.collider.get(); })
      .Property("rigidbody", [](const RaycastHit& h) { return h.rigidbody(); })
      .Property("transform", [](const RaycastHit& h) { return h.transform(); })
      .Property("gameObject", [](const RaycastHit& h) { return h.gameObject(); });

  env.Class<Collider>("Collider")
      .Base<engine::Component>()
      .Doc("A collision shape on a scene object.")
      .Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center, "Local.")
      .Property("attachedRigidbody", &Collider::attachedRigidbody)
      .Method("ClosestPoint", &Collider::ClosestPoint, "position");
  env.Class<engine::BoxCollider>("BoxCollider").Base<Collider>().Field("size", &engine::BoxCollider::size);
  env.Class<engine::SphereCollider>("SphereCollider")
      .Base<Collider>()
      .Field("radius", &engine::SphereCollider::radius);
  // Height includes both round ends: radius 0.5 and height 2 leave a straight part of length 1.
  env.Class<engine::CapsuleCollider>("CapsuleCollider")
      .Base<Collider>()
      .Field("radius", &engine::CapsuleCollider::radius)
      .Field("height", &engine::CapsuleCollider::height, "End to end.")
      .Field("direction", &engine::CapsuleCollider::direction, "0 x, 1 y, 2 z.");
  env.Class<engine::Rigidbody>("Rigidbody")
      .Base<engine::Component>()
      .Doc("A body moved by its velocity (and gravity) at every physics step, unless kinematic.")
      .Field("mass", &engine::Rigidbody::mass)
      .Field("isKinematic", &engine::Rigidbody::isKinematic)
      .Field("useGravity", &engine::Rigidbody::useGravity)
      .Field("velocity", &engine::Rigidbody::velocity)
      .Method("AddForce", &engine::Rigidbody::AddForce, "force")
      .Method("MovePosition", &engine::Rigidbody::MovePosition, "position");
}

// Script argument order differs from the engine's, which takes a Ray; the lambdas do the
// regrouping. Queries see collider positions from the last step, so a script that moves an object
// and queries at once calls SyncTransforms in between.
void BindPhysicsQueries(LuaEnv& env) {
  // queriesHitTriggers belongs to the physics world, so a script that changes it changes it for
  // all users of that world and should put it back.
  env.StaticTable("Physics")
      .Doc(
          "Casts and overlaps against the colliders as the last physics step placed them (and those "
          "enabled since). Masks default to every layer but \"Ignore Raycast\"; distances to no limit.")
      .Function(
          "Raycast",
          [](Vector3 origin, Vector3 direction, std::optional<float> maxDistance, std::optional<int64_t> mask,
             RaycastHit& hit) {
            // The cast writes its result through the reference, next to the returned bool. A mask
            // of 1 << 8, or 256, limits it to layer 8.
            return Physics::Raycast(Ray(origin, direction), Distance(maxDistance), Mask(mask), hit);
          },
          "origin, direction, maxDistance, layerMask, hitInfo",
          "True when something was hit; the hit follows.")
      .Function(
          "RaycastAll",
          [](Vector3 origin, Vector3 direction, std::optional<float> maxDistance,
             std::optional<int64_t> mask) {
            return Physics::RaycastAll(Ray(origin, direction), Distance(maxDistance), Mask(mask));
          },
          "origin, direction, maxDistance, layerMask", "Every hit, nearest first.")
      .Function(
          "SphereCastAll",
          [](Vector3 origin, float radius, Vector3 direction, std::optional<float> maxDistance,
             std::optional<int64_t> mask) {
            // Scripts give the radius second, the engine wants it after the ray.
            return Physics::SphereCastAll(Ray(origin, direction), radius, Distance(maxDistance), Mask(mask));
          },
          "origin, radius, direction, maxDistance, layerMask",
          "Every collider the swept sphere touches, nearest first.")
      .Function(
          "OverlapSphere",
          [](Vector3 centre, float radius, std::optional<int64_t> mask) {
            // Does not use Mask: with no mask given an overlap covers every layer, including the
            // one that casts skip by default.
            return Physics::OverlapSphere(centre, radius, mask ? int32_t(*mask) : LayerMask::kEverything);
          },
          "position, radius, layerMask", "The colliders touching the sphere.")
      .Function(
          "OverlapBox",
          [](Vector3 centre, Vector3 halfExtents, std::optional<engine::Quaternion> rotation,
             std::optional<int64_t> mask) {
            // No rotation means the identity, a box aligned with the world axes. Half extents of
            // (1, 1, 1) make a box 2 wide. The default mask is every layer, as in OverlapSphere.
            return Physics::OverlapBox(centre, halfExtents, rotation.value_or(engine::Quaternion(1, 0, 0, 0)),
                                       mask ? int32_t(*mask) : LayerMask::kEverything);
          },
          "center, halfExtents, orientation, layerMask", "The colliders touching the box.")
      .Function(
          "IgnoreLayerCollision",
          [](int a, int b, std::optional<bool> ignore) {
            // Both layers are checked before anything changes, so a script error leaves the
            // collision settings as they were. Leaving out the last argument means true; passing
            // false lets the layers collide again.
            if (a < 0 || a > 31 || b < 0 || b > 31) throw ScriptError("layers are 0..31");
            Physics::IgnoreLayerCollision(a, b, ignore.value_or(true));
          },
          "layer1, layer2, ignore")
      .Function("GetIgnoreLayerCollision", &Physics::GetIgnoreLayerCollision, "layer1, layer2")
      .Function("SyncTransforms", &Physics::SyncTransforms, "", "Brings every collider up to date now.")
      .Property(
          "queriesHitTriggers", [] { return Physics::world().queriesHitTriggers; },
          [](bool on) { Physics::world().queriesHitTriggers = on; });
}

// GetMask has one overload for each count from one to four names, each passing a braced list to
// the same engine function.
void BindLayerMask(LuaEnv& env) {
  env.StaticTable("LayerMask")
      .Doc("Layer numbers, names and masks.")
      .Function(
          "NameToLayer", [](const std::string& n) { return LayerMask::NameToLayer(n); }, "layerName",
          "-1 when no layer has the name.")
      .Function(
          "LayerToName", [](int l) { return LayerMask::LayerToName(l); }, "layer", "\"\" when unnamed.")
      .Function(
          "GetMask", [](const std::string& a) { return LayerMask::GetMask({a}); }, "layerName",
          "The mask of the named layers (1 to 4 names); unknown names add nothing.")
      .Function("GetMask",
                [](const std::string& a, const std::string& b) {
                  // With names on layers 3 and 5 the mask is 8 + 32 = 40.
                  return LayerMask::GetMask({a, b});
                })
      .Function("GetMask",
                [](const std::string& a, const std::string& b, const std::string& c) {
                  return LayerMask::GetMask({a, b, c});
                })
      .Function("GetMask",
                [](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
                  return LayerMask::GetMask({a, b, c, d});
                });
}

}  // namespace

// The hit and collider classes are registered before the queries that return them.
void BindPhysics(LuaEnv& env) {
  BindColliders(env);
  BindPhysicsQueries(env);
  BindLayerMask(env);
}

}  // namespace shoal::lua
