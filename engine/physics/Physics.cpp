#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {
constexpr float kEps = 1e-6f;

Vector3 SafeNormal(Vector3 v, Vector3 fallback) {
  float l = glm::length(v);
  return l > kEps ? v / l : fallback;
}

float MaxAbs(Vector3 v) {
  return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// Slab test of a ray against an oriented box; the entry distance and face normal.
bool RayBox(const Ray& ray, Vector3 c, const Vector3 axes[3], Vector3 half, float maxDistance, float& t,
            Vector3& n) {
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 1;
  Vector3 rel = ray.origin - c;
  for (int j = 0; j < 3; ++j) {
    float o = glm::dot(rel, axes[j]), d = glm::dot(ray.direction, axes[j]);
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

Vector3 ClosestOnBox(Vector3 p, Vector3 c, const Vector3 axes[3], Vector3 half) {
  Vector3 out = c, rel = p - c;
  for (int j = 0; j < 3; ++j) out += axes[j] * std::clamp(glm::dot(rel, axes[j]), -half[j], half[j]);
  return out;
}

Vector3 ClosestPoint(const Collider* c, Vector3 p) {
  if (auto* s = dynamic_cast<const SphereCollider*>(c)) {
    Vector3 sc = s->worldCenter();
    Vector3 d = p - sc;
    float l = glm::length(d), r = s->worldRadius();
    return l <= r ? p : sc + d / l * r;
  }
  auto* b = static_cast<const BoxCollider*>(c);
  Vector3 bc, axes[3], half;
  b->Oriented(bc, axes, half);
  return ClosestOnBox(p, bc, axes, half);
}

bool BoxBox(const BoxCollider* a, const BoxCollider* b) {
  Vector3 ca, A[3], ea, cb, B[3], eb;
  a->Oriented(ca, A, ea);
  b->Oriented(cb, B, eb);
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(A[i], B[j]);
      AbsR[i][j] = std::fabs(R[i][j]) + kEps;
    }
  Vector3 d = cb - ca;
  float t[3] = {glm::dot(d, A[0]), glm::dot(d, A[1]), glm::dot(d, A[2])};
  for (int i = 0; i < 3; ++i) {
    float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  return true;
}

bool Overlap(const Collider* a, const Collider* b) {
  auto* sa = dynamic_cast<const SphereCollider*>(a);
  auto* sb = dynamic_cast<const SphereCollider*>(b);
  if (sa && sb) {
    float r = sa->worldRadius() + sb->worldRadius();
    Vector3 d = sa->worldCenter() - sb->worldCenter();
    return glm::dot(d, d) <= r * r;
  }
  if (sa || sb) {
    const SphereCollider* s = sa ? sa : sb;
    const Collider* box = sa ? b : a;
    Vector3 p = ClosestPoint(box, s->worldCenter());
    Vector3 d = p - s->worldCenter();
    return glm::dot(d, d) <= s->worldRadius() * s->worldRadius();
  }
  return BoxBox(static_cast<const BoxCollider*>(a), static_cast<const BoxCollider*>(b));
}

bool IsLive(const Collider* c) {
  return c && c->isActiveAndEnabled();
}

uint64_t PairKey(const Collider* a, const Collider* b) {
  uint32_t x = static_cast<uint32_t>(a->GetInstanceID()), y = static_cast<uint32_t>(b->GetInstanceID());
  if (x > y) std::swap(x, y);
  return (uint64_t(x) << 32) | y;
}

enum class Phase { Enter, Stay, Exit };

// Objects that hear about a collider's contacts: its own, and its body's when that is elsewhere.
std::vector<Ref<Component>> Listeners(Collider* c) {
  std::vector<Ref<Component>> out;
  auto add = [&](SceneObject* o) {
    for (auto& comp : o->components())
      if (!comp->IsDestroyed() && comp.get() != o->node()) out.emplace_back(comp.get());
  };
  add(c->gameObject());
  if (Rigidbody* body = c->attachedRigidbody())
    if (body->gameObject() != c->gameObject()) add(body->gameObject());
  return out;
}

void SendTrigger(Collider* self, Collider* other, Phase phase) {
  for (auto& r : Listeners(self)) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    switch (phase) {
      case Phase::Enter:
        c->OnTriggerEnter(other);
        break;
      case Phase::Stay:
        c->OnTriggerStay(other);
        break;
      case Phase::Exit:
        c->OnTriggerExit(other);
        break;
    }
  }
}

void SendCollision(Collider* self, Collider* other, Phase phase) {
  Collision col;
  col.collider = other;
  col.rigidbody = other->attachedRigidbody();
  col.gameObject = other->gameObject();
  col.transform = other->node();
  Rigidbody* mine = self->attachedRigidbody();
  col.relativeVelocity =
      (col.rigidbody ? col.rigidbody->velocity : Vector3(0)) - (mine ? mine->velocity : Vector3(0));
  Vector3 p = ClosestPoint(other, self->worldCenter());
  col.contacts.push_back({p, SafeNormal(self->worldCenter() - p,
                                        SafeNormal(self->worldCenter() - other->worldCenter(), {0, 1, 0}))});
  for (auto& r : Listeners(self)) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    switch (phase) {
      case Phase::Enter:
        c->OnCollisionEnter(col);
        break;
      case Phase::Stay:
        c->OnCollisionStay(col);
        break;
      case Phase::Exit:
        c->OnCollisionExit(col);
        break;
    }
  }
}

void Send(Collider* a, Collider* b, bool trigger, Phase phase) {
  Ref<Collider> ra(a), rb(b);
  if (trigger) {
    SendTrigger(a, b, phase);
    if (ra && rb) SendTrigger(b, a, phase);
  } else {
    SendCollision(a, b, phase);
    if (ra && rb) SendCollision(b, a, phase);
  }
}
}  // namespace

// ---------------------------------------------------------------- shapes

Rigidbody* RaycastHit::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}
Node* RaycastHit::transform() const {
  return collider ? collider->node() : nullptr;
}
SceneObject* RaycastHit::gameObject() const {
  return collider ? collider->gameObject() : nullptr;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

void Collider::OnEnable() {
  app().Get<PhysicsWorld>().Add(this);
}
void Collider::OnDisable() {}

Rigidbody* Collider::attachedRigidbody() const {
  for (Node* n = node(); n; n = n->parent())
    if (auto* b = n->gameObject()->GetComponent<Rigidbody>()) return b->enabled() ? b : nullptr;
  return nullptr;
}

Vector3 Collider::worldCenter() const {
  return node()->TransformPoint(center);
}

void BoxCollider::Oriented(Vector3& c, Vector3 axes[3], Vector3& half) const {
  Node* n = node();
  c = n->TransformPoint(center);
  Quaternion q = n->rotation();
  axes[0] = q * Vector3(1, 0, 0);
  axes[1] = q * Vector3(0, 1, 0);
  axes[2] = q * Vector3(0, 0, 1);
  half = glm::abs(size * n->lossyScale()) * 0.5f;
}

Bounds BoxCollider::bounds() const {
  Vector3 c, axes[3], half;
  Oriented(c, axes, half);
  Vector3 e(0);
  for (int j = 0; j < 3; ++j) e += glm::abs(axes[j]) * half[j];
  return {c, e};
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  Vector3 c, axes[3], half, n;
  Oriented(c, axes, half);
  float t;
  if (!RayBox(ray, c, axes, half, maxDistance, t, n)) return false;
  hit.distance = t;
  hit.point = ray.GetPoint(t);
  hit.normal = n;
  hit.collider = const_cast<BoxCollider*>(this);
  return true;
}

float SphereCollider::worldRadius() const {
  return std::fabs(radius) * MaxAbs(node()->lossyScale());
}

Bounds SphereCollider::bounds() const {
  float r = worldRadius();
  return {worldCenter(), Vector3(r)};
}

bool SphereCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  Vector3 c = worldCenter();
  float t;
  if (!RaySphere(ray, c, worldRadius(), maxDistance, t)) return false;
  hit.distance = t;
  hit.point = ray.GetPoint(t);
  hit.normal = SafeNormal(hit.point - c, -ray.direction);
  hit.collider = const_cast<SphereCollider*>(this);
  return true;
}

void Rigidbody::OnEnable() {
  app().Get<PhysicsWorld>().AddBody(this);
}

void Rigidbody::MovePosition(const Vector3& p) {
  node()->SetPosition(p);
}

// ---------------------------------------------------------------- world

PhysicsWorld::PhysicsWorld(App& app) : m_App(app) {
  m_Hook = app.AddHook(FramePhase::PhysicsStep, [this] { Step(float(m_App.time().fixedDeltaTime)); });
}

PhysicsWorld::~PhysicsWorld() {
  m_App.RemoveHook(m_Hook);
}

void PhysicsWorld::Add(Collider* c) {
  for (auto& r : m_Colliders)
    if (r.get() == c) return;
  m_Colliders.emplace_back(c);
}

void PhysicsWorld::Remove(Collider* c) {
  std::erase_if(m_Colliders, [c](const Ref<Collider>& r) { return r.get() == c; });
}

void PhysicsWorld::AddBody(Rigidbody* b) {
  for (auto& r : m_Bodies)
    if (r.get() == b) return;
  m_Bodies.emplace_back(b);
}

void PhysicsWorld::IgnoreLayerCollision(int l1, int l2, bool ignore) {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31)
    throw std::invalid_argument("IgnoreLayerCollision: layers are 0..31");
  auto set = [&](int a, int b) {
    if (ignore)
      m_IgnoreMatrix[a] |= 1u << b;
    else
      m_IgnoreMatrix[a] &= ~(1u << b);
  };
  set(l1, l2);
  set(l2, l1);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int l1, int l2) const {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return false;
  return (m_IgnoreMatrix[l1] >> l2) & 1u;
}

std::vector<Collider*> PhysicsWorld::Live() const {
  std::vector<Collider*> out;
  for (auto& r : m_Colliders)
    if (Collider* c = r.get(); IsLive(c)) out.push_back(c);
  return out;
}

void PhysicsWorld::Step(float dt) {
  App::Scope scope(m_App);
  std::erase_if(m_Bodies, [](const Ref<Rigidbody>& r) { return !r; });
  std::erase_if(m_Colliders, [](const Ref<Collider>& r) { return !r; });
  for (auto& r : m_Bodies) {
    Rigidbody* b = r.get();
    b->m_StepTime = dt;
    if (!b->isActiveAndEnabled() || b->isKinematic) continue;
    if (b->useGravity) b->velocity += gravity * dt;
    if (b->velocity != Vector3(0)) b->node()->SetPosition(b->node()->position() + b->velocity * dt);
  }

  // Broad phase: sweep along x over the bounds.
  struct Entry {
    Collider* c;
    Bounds b;
  };
  std::vector<Entry> entries;
  for (Collider* c : Live()) entries.push_back({c, c->bounds()});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.b.min().x < b.b.min().x; });
  std::map<uint64_t, Pair> now;
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size() && entries[j].b.min().x <= entries[i].b.max().x; ++j) {
      Collider* a = entries[i].c;
      Collider* b = entries[j].c;
      if (!entries[i].b.Intersects(entries[j].b)) continue;
      if (GetIgnoreLayerCollision(a->gameObject()->layer, b->gameObject()->layer)) continue;
      Rigidbody* ba = a->attachedRigidbody();
      Rigidbody* bb = b->attachedRigidbody();
      if (ba && ba == bb) continue;  // parts of one body
      bool trigger = a->isTrigger || b->isTrigger;
      bool eligible = trigger ? (ba || bb) : ((ba && !ba->isKinematic) || (bb && !bb->isKinematic));
      if (!eligible || !Overlap(a, b)) continue;
      // Keep a stable order (by id) so Enter and Exit name the sides alike.
      if (a->GetInstanceID() > b->GetInstanceID()) std::swap(a, b);
      now.emplace(PairKey(a, b), Pair{a, b, trigger});
    }
  }
  std::map<uint64_t, Pair> previous;
  previous.swap(m_Pairs);
  m_Pairs = now;
  for (auto& [key, p] : now) {
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (!IsLive(a) || !IsLive(b)) continue;  // a callback before this one removed it
    auto old = previous.find(key);
    bool stay = old != previous.end() && old->second.trigger == p.trigger;
    if (old != previous.end() && !stay) Send(a, b, old->second.trigger, Phase::Exit);
    Send(a, b, p.trigger, stay ? Phase::Stay : Phase::Enter);
  }
  for (auto& [key, p] : previous) {
    if (now.count(key)) continue;
    // Contacts of colliders that were disabled, deactivated or destroyed end without a call.
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (IsLive(a) && IsLive(b)) Send(a, b, p.trigger, Phase::Exit);
  }
}

bool PhysicsWorld::Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit) const {
  bool found = false;
  RaycastHit best;
  best.distance = maxDistance;
  for (Collider* c : Live()) {
    if (!((uint32_t(layerMask) >> c->gameObject()->layer) & 1u)) continue;
    if (c->isTrigger && !queriesHitTriggers) continue;
    RaycastHit h;
    if (c->Raycast(ray, best.distance, h) && (!found || h.distance < best.distance)) {
      best = h;
      found = true;
    }
  }
  if (found) hit = best;
  return found;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask) const {
  std::vector<RaycastHit> out;
  for (Collider* c : Live()) {
    if (!((uint32_t(layerMask) >> c->gameObject()->layer) & 1u)) continue;
    if (c->isTrigger && !queriesHitTriggers) continue;
    RaycastHit h;
    if (c->Raycast(ray, maxDistance, h)) out.push_back(h);
  }
  std::sort(out.begin(), out.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

bool PhysicsWorld::SphereCast(const Ray& ray, float radius, float maxDistance, int32_t layerMask,
                              RaycastHit& hit) const {
  bool found = false;
  RaycastHit best;
  best.distance = maxDistance;
  for (Collider* c : Live()) {
    if (!((uint32_t(layerMask) >> c->gameObject()->layer) & 1u)) continue;
    if (c->isTrigger && !queriesHitTriggers) continue;
    float t;
    bool ok;
    if (auto* s = dynamic_cast<SphereCollider*>(c)) {
      ok = RaySphere(ray, s->worldCenter(), s->worldRadius() + radius, best.distance, t);
    } else {
      // The box grown by the radius: exact on faces, slightly generous at edges and corners.
      Vector3 bc, axes[3], half, n;
      static_cast<BoxCollider*>(c)->Oriented(bc, axes, half);
      ok = RayBox(ray, bc, axes, half + Vector3(radius), best.distance, t, n);
    }
    if (!ok || (found && t >= best.distance)) continue;
    Vector3 centre = ray.GetPoint(t);
    best.distance = t;
    best.point = ClosestPoint(c, centre);
    best.normal = SafeNormal(centre - best.point, -ray.direction);
    best.collider = c;
    found = true;
  }
  if (found) hit = best;
  return found;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& centre, float radius,
                                                   int32_t layerMask) const {
  std::vector<Collider*> out;
  for (Collider* c : Live()) {
    if (!((uint32_t(layerMask) >> c->gameObject()->layer) & 1u)) continue;
    Vector3 d = ClosestPoint(c, centre) - centre;
    if (glm::dot(d, d) <= radius * radius) out.push_back(c);
  }
  return out;
}

PhysicsWorld& Physics::world() {
  App* app = App::Current();
  if (!app) throw std::logic_error("Physics: no app on this thread");
  return app->Get<PhysicsWorld>();
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit) {
  return world().Raycast(ray, maxDistance, layerMask, hit);
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance,
                         int32_t layerMask) {
  return world().SphereCast(ray, radius, maxDistance, layerMask, hit);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& centre, float radius, int32_t layerMask) {
  return world().OverlapSphere(centre, radius, layerMask);
}

}  // namespace engine
