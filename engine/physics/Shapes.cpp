// Exact shape tests of the colliders: rays, swept spheres and closest points. The collision world
// finds the candidates; these decide.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/Physics.h"
#include "engine/physics/ShapeMath.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace shape {

// Answers ray, swept-sphere and nearest-point questions about boxes, spheres and capsules in world
// space. A collider first flattens its node's position, rotation and scale into a Snapshot, and
// the switch on its kind then picks the matching test, so the maths never touches the scene. Swept
// spheres reuse the ray tests on a shape grown by the sphere's radius, then move the hit point
// back to the real surface. The tests rely on unit ray directions and on radii and half extents
// that aren't negative, which the colliders ensure by taking absolute values.
Vector3 SafeNormal(Vector3 v, Vector3 fallback) {
  float l = glm::length(v);
  return l > kEps ? v / l : fallback;
}

float MaxAbs(Vector3 v) {
  return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// Slab test: each axis gives the interval of distances at which the ray is between two opposite
// faces, and the box is hit where all three overlap. For half extents of 1 at the origin and a ray
// from (-3, 0, 0) along +x, the x slab gives 2 to 4, so t is 2 and n is -x.
bool RayBox(const Ray& ray, Vector3 c, const Vector3 axes[3], Vector3 half, float maxDistance, float& t,
            Vector3& n) {
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 1;
  Vector3 rel = ray.origin - c;
  for (int j = 0; j < 3; ++j) {
    float o = glm::dot(rel, axes[j]), d = glm::dot(ray.direction, axes[j]);
    // A ray parallel to the slab would divide by almost zero; it misses if it starts outside the
    // slab, otherwise this axis sets no limit.
    if (std::fabs(d) < kEps) {
      if (std::fabs(o) > half[j]) return false;
      continue;
    }
    float t1 = (-half[j] - o) / d, t2 = (half[j] - o) / d;
    float s = -1;  // entering through the negative face
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    // The latest entry is where the ray enters the box, so its axis supplies the normal.
    if (t1 > tmin) {
      tmin = t1;
      axis = j;
      sign = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  // From inside (or with the box behind) there is no entry.
  if (axis < 0 || tmin < 0 || tmin > maxDistance) return false;
  t = tmin;
  n = axes[axis] * sign;
  return true;
}

// Solves the quadratic for the nearer root. With the centre 5 ahead and r 1, b is -5, cc is 24 and
// disc is 1, giving t = 4. An origin exactly on the surface counts as inside. t may be written
// even when the result is false.
bool RaySphere(const Ray& ray, Vector3 c, float r, float maxDistance, float& t) {
  Vector3 m = ray.origin - c;
  float b = glm::dot(m, ray.direction), cc = glm::dot(m, m) - r * r;
  if (cc <= 0) return false;  // starts inside
  if (b > 0) return false;
  float disc = b * b - cc;
  if (disc < 0) return false;
  t = -b - std::sqrt(disc);
  return t >= 0 && t <= maxDistance;
}

Vector3 ClosestOnSegment(Vector3 p, Vector3 a, Vector3 b) {
  Vector3 d = b - a;
  float dd = glm::dot(d, d);
  // Squared length is compared with squared epsilon; a segment this short is treated as the point
  // a, which avoids dividing by zero.
  if (dd <= kEps * kEps) return a;
  float s = std::clamp(glm::dot(p - a, d) / dd, 0.0f, 1.0f);
  return a + d * s;
}

// Tests the cylinder between the cap centres, then both cap spheres, and keeps the nearest entry.
// t is written only on a hit.
bool RayCapsule(const Ray& ray, Vector3 a, Vector3 b, float r, float maxDistance, float& t) {
  Vector3 o = ray.origin, n = ray.direction;
  {
    Vector3 q = ClosestOnSegment(o, a, b);
    if (glm::dot(o - q, o - q) <= r * r) return false;  // starts inside
  }
  Vector3 d = b - a, m = o - a;
  float dd = glm::dot(d, d);
  bool found = false;
  float best = maxDistance;
  if (dd > kEps * kEps) {
    float nd = glm::dot(n, d), md = glm::dot(m, d);
    // Quadratic of the infinite cylinder, multiplied through by dd to avoid normalising the axis.
    // For a (0, -1, 0), b (0, 1, 0), r 0.5 and a ray from (-3, 0, 0) along +x: qa 4, qb -12, qc
    // 35, disc 4, so tc is 2.5.
    float qa = dd - nd * nd;  // |n| = 1
    float qb = dd * glm::dot(m, n) - nd * md;
    float qc = dd * (glm::dot(m, m) - r * r) - md * md;
    // Near zero when the ray runs along the axis; then only the caps can be entered.
    if (std::fabs(qa) > kEps) {
      float disc = qb * qb - qa * qc;
      if (disc < 0) return false;  // the infinite cylinder is missed, and with it the caps
      float tc = (-qb - std::sqrt(disc)) / qa;
      // Position along the segment, 0 at a and 1 at b; outside that range the cylinder's surface
      // isn't part of the capsule.
      float s = (md + tc * nd) / dd;
      if (tc >= 0 && tc <= best && s >= 0 && s <= 1) {
        best = tc;
        found = true;
      }
    }
  }
  for (Vector3 cap : {a, b}) {
    float tc;
    if (RaySphere(ray, cap, r, best, tc) && (!found || tc < best)) {
      best = tc;
      found = true;
    }
  }
  if (found) t = best;
  return found;
}

// Clamps the offset from the centre on each box axis, so a point inside comes back unchanged apart
// from rounding. std::clamp needs half to be non-negative.
Vector3 ClosestOnBox(Vector3 p, Vector3 c, const Vector3 axes[3], Vector3 half) {
  Vector3 out = c, rel = p - c;
  for (int j = 0; j < 3; ++j) out += axes[j] * std::clamp(glm::dot(rel, axes[j]), -half[j], half[j]);
  return out;
}

bool RaycastShape(const Snapshot& s, const Ray& ray, float maxDistance, ShapeHit& hit) {
  float t;
  switch (s.kind) {
    case Snapshot::Box: {
      Vector3 n;
      if (!RayBox(ray, s.c, s.axes, s.half, maxDistance, t, n)) return false;
      hit = {t, ray.GetPoint(t), n};
      return true;
    }
    case Snapshot::Sphere:
      if (!RaySphere(ray, s.c, s.r, maxDistance, t)) return false;
      hit = {t, ray.GetPoint(t), SafeNormal(ray.GetPoint(t) - s.c, -ray.direction)};
      return true;
    case Snapshot::Capsule: {
      if (!RayCapsule(ray, s.a, s.b, s.r, maxDistance, t)) return false;
      Vector3 p = ray.GetPoint(t);
      hit = {t, p, SafeNormal(p - ClosestOnSegment(p, s.a, s.b), -ray.direction)};
      return true;
    }
  }
  return false;
}

bool SphereCastShape(const Snapshot& s, const Ray& ray, float radius, float maxDistance, ShapeHit& hit) {
  float t;
  switch (s.kind) {
    case Snapshot::Box: {
      // The box grown by the radius: exact on faces, slightly generous at edges and corners (where
      // the swept sphere would meet the rounded edge a little later).
      Vector3 n;
      if (!RayBox(ray, s.c, s.axes, s.half + Vector3(radius), maxDistance, t, n)) return false;
      Vector3 centre = ray.GetPoint(t);
      Vector3 p = ClosestOnBox(centre, s.c, s.axes, s.half);
      hit = {t, p, SafeNormal(centre - p, -ray.direction)};
      return true;
    }
    case Snapshot::Sphere: {
      // The distance is how far the swept centre travels, not how far the hit point is. With s.r
      // 1, radius 0.5 and the centre 5 ahead, t is 3.5 while the point lies 4 from the origin.
      if (!RaySphere(ray, s.c, s.r + radius, maxDistance, t)) return false;
      Vector3 n = SafeNormal(ray.GetPoint(t) - s.c, -ray.direction);
      hit = {t, s.c + n * s.r, n};
      return true;
    }
    case Snapshot::Capsule: {
      if (!RayCapsule(ray, s.a, s.b, s.r + radius, maxDistance, t)) return false;
      Vector3 centre = ray.GetPoint(t);
      Vector3 q = ClosestOnSegment(centre, s.a, s.b);
      Vector3 n = SafeNormal(centre - q, -ray.direction);
      hit = {t, q + n * s.r, n};
      return true;
    }
  }
  return false;
}

Vector3 ClosestPointOnShape(const Snapshot& s, Vector3 p) {
  switch (s.kind) {
    case Snapshot::Box:
      return ClosestOnBox(p, s.c, s.axes, s.half);
    case Snapshot::Sphere: {
      Vector3 d = p - s.c;
      float l = glm::length(d);
      // The inside case returns first, so a point at the very centre never reaches the division by
      // l.
      return l <= s.r ? p : s.c + d / l * s.r;
    }
    case Snapshot::Capsule: {
      Vector3 q = ClosestOnSegment(p, s.a, s.b);
      Vector3 d = p - q;
      float l = glm::length(d);
      return l <= s.r ? p : q + d / l * s.r;
    }
  }
  return p;
}

}  // namespace shape

using namespace shape;

namespace {

// Always returns true so that it can be chained after a shape test with &&; on a miss it isn't run
// and the caller's hit stays as it was.
bool Fill(const ShapeHit& h, const Collider* c, RaycastHit& hit) {
  hit.distance = h.distance;
  hit.point = h.point;
  hit.normal = h.normal;
  hit.collider = const_cast<Collider*>(c);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- hits and bounds

Rigidbody* RaycastHit::rigidbody() const {
  // Looked up at the time of the call, so it reflects the body attached now rather than when the
  // hit was made.
  return collider ? collider->attachedRigidbody() : nullptr;
}
Node* RaycastHit::transform() const {
  return collider ? collider->node() : nullptr;
}
SceneObject* RaycastHit::gameObject() const {
  return collider ? collider->gameObject() : nullptr;
}

// Boxes that merely touch count as intersecting, such as 0 to 1 and 1 to 2 on one axis.
bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

// Searches from the collider's own node upwards. The nearest body ends the search even when
// disabled, giving null instead of a body further up.
Rigidbody* Collider::attachedRigidbody() const {
  for (Node* n = node(); n; n = n->parent())
    if (auto* b = n->gameObject()->GetComponent<Rigidbody>()) return b->enabled() ? b : nullptr;
  return nullptr;
}

Vector3 Collider::worldCenter() const {
  return node()->TransformPoint(center);
}

bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  ShapeHit h;
  return RaycastShape(TakeSnapshot(), ray, maxDistance, h) && Fill(h, this, hit);
}

bool Collider::SphereCast(const Ray& ray, float radius, float maxDistance, RaycastHit& hit) const {
  ShapeHit h;
  return SphereCastShape(TakeSnapshot(), ray, radius, maxDistance, h) && Fill(h, this, hit);
}

Vector3 Collider::ClosestPoint(const Vector3& p) const {
  return ClosestPointOnShape(TakeSnapshot(), p);
}

// ---------------------------------------------------------------- box

void BoxCollider::Oriented(Vector3& c, Vector3 axes[3], Vector3& half) const {
  Node* n = node();
  c = n->TransformPoint(center);
  Quaternion q = n->rotation();
  axes[0] = q * Vector3(1, 0, 0);
  axes[1] = q * Vector3(0, 1, 0);
  axes[2] = q * Vector3(0, 0, 1);
  // Scale goes only into the half extents, leaving the axes unit length; a size of 2 under a scale
  // of -3 gives 3.
  half = glm::abs(size * n->lossyScale()) * 0.5f;
}

Snapshot BoxCollider::TakeSnapshot() const {
  Snapshot s;
  s.kind = Snapshot::Box;
  Oriented(s.c, s.axes, s.half);
  return s;
}

Bounds BoxCollider::bounds() const {
  Vector3 c, axes[3], half;
  Oriented(c, axes, half);
  Vector3 e(0);
  // Each box axis adds its reach along the world axes. A box with half extents of 1 turned 45
  // degrees about z reaches about 1.414 in x and y.
  for (int j = 0; j < 3; ++j) e += glm::abs(axes[j]) * half[j];
  return {c, e};
}

// ---------------------------------------------------------------- sphere

float SphereCollider::worldRadius() const {
  // A sphere stays a sphere under uneven scale: radius 0.5 with scale (1, -3, 2) gives 1.5.
  return std::fabs(radius) * MaxAbs(node()->lossyScale());
}

Snapshot SphereCollider::TakeSnapshot() const {
  Snapshot s;
  s.kind = Snapshot::Sphere;
  s.c = worldCenter();
  s.r = worldRadius();
  return s;
}

Bounds SphereCollider::bounds() const {
  float r = worldRadius();
  return {worldCenter(), Vector3(r)};
}

// ---------------------------------------------------------------- capsule

void CapsuleCollider::Segment(Vector3& a, Vector3& b, float& r) const {
  Node* n = node();
  // Clamped because it indexes the scale and direction vectors below.
  int axis = std::clamp(direction, 0, 2);
  Vector3 scale = glm::abs(n->lossyScale());
  r = std::fabs(radius) * std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
  // Removes the cap from half the height: height 2 and radius 0.5 at scale 1 leave 0.5 either side
  // of the centre. If the caps use up the height, this is 0, a and b coincide, and the capsule
  // acts as a sphere of radius r.
  float half = std::max(0.0f, std::fabs(height) * scale[axis] * 0.5f - r);
  Vector3 dir(0);
  dir[axis] = 1;
  Vector3 c = n->TransformPoint(center);
  Vector3 w = n->rotation() * dir;
  a = c - w * half;
  b = c + w * half;
}

Snapshot CapsuleCollider::TakeSnapshot() const {
  Snapshot s;
  s.kind = Snapshot::Capsule;
  Segment(s.a, s.b, s.r);
  s.c = (s.a + s.b) * 0.5f;
  return s;
}

Bounds CapsuleCollider::bounds() const {
  Vector3 a, b;
  float r;
  Segment(a, b, r);
  // The box around the segment, grown by the radius on every side to take in the caps.
  return {(a + b) * 0.5f, glm::abs(b - a) * 0.5f + Vector3(r)};
}

}  // namespace engine
