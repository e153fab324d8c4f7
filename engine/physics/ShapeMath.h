#pragma once
// Ray and closest-point tests on plain shapes (world coordinates, unit ray directions).
#include "engine/physics/Ray.h"

namespace engine::shape {

constexpr float kEps = 1e-6f;

Vector3 SafeNormal(Vector3 v, Vector3 fallback);
float MaxAbs(Vector3 v);
// Entry distance and face normal of a ray into an oriented box (none from inside).
bool RayBox(const Ray& ray, Vector3 c, const Vector3 axes[3], Vector3 half, float maxDistance, float& t,
            Vector3& n);
// Entry distance into a sphere (none from inside).
bool RaySphere(const Ray& ray, Vector3 c, float r, float maxDistance, float& t);
// Entry distance into a capsule around the segment a-b (none from inside).
bool RayCapsule(const Ray& ray, Vector3 a, Vector3 b, float r, float maxDistance, float& t);
Vector3 ClosestOnSegment(Vector3 p, Vector3 a, Vector3 b);
Vector3 ClosestOnBox(Vector3 p, Vector3 c, const Vector3 axes[3], Vector3 half);

// A collider's shape in world space, as it stood when taken.
struct Snapshot {
  enum Kind { Box, Sphere, Capsule } kind = Box;
  Vector3 c{0, 0, 0};  // centre (box, sphere)
  Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vector3 half{0, 0, 0};           // box
  Vector3 a{0, 0, 0}, b{0, 0, 0};  // capsule segment
  float r = 0;                     // sphere, capsule
};
struct ShapeHit {
  float distance;
  Vector3 point, normal;
};
bool RaycastShape(const Snapshot& s, const Ray& ray, float maxDistance, ShapeHit& hit);
bool SphereCastShape(const Snapshot& s, const Ray& ray, float radius, float maxDistance, ShapeHit& hit);
Vector3 ClosestPointOnShape(const Snapshot& s, Vector3 p);

}  // namespace engine::shape
