// The collision world on Bullet: one collision object per live collider, synchronised once per
// step, found in pairs by the dynamic AABB tree and tested by Bullet's narrowphase; queries take
// their candidates from the same tree.
#include "engine/physics/Physics.h"

#include <btBulletCollisionCommon.h>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/physics/ShapeMath.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// Feeds colliders and bodies into Bullet and turns its contact results back into component
// callbacks and query answers. Enabling a collider merely queues a proxy; Prepare places queued
// proxies before a query, while SyncTransforms goes through the whole list at each step. Step
// integrates the bodies, then synchronises, then lets Detect compare the touching pairs with those
// kept in m_Pairs to choose Enter, Stay or Exit. Ray and sweep queries gather proxies from the
// tree and test the snapshot Sync stored in each; overlap queries run Bullet's contact test.
// Callbacks may destroy or disable what is being iterated, so colliders and listeners are held by
// weak references and checked again before use.
void InitBuiltInLayerNames(std::string (&names)[32]);

namespace {

// A pair counts as touching when Bullet's closest distance is at most this (float noise of
// touching shapes).
constexpr float kTouch = 1e-5f;

btVector3 Bt(const Vector3& v) {
  return {v.x, v.y, v.z};
}
Vector3 Gl(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
// btQuaternion takes w last, while the Quaternion constructor used in this file takes it first
// ((1, 0, 0, 0) is no rotation). Copying by field name keeps the two orders apart.
btQuaternion Bt(const Quaternion& q) {
  return {q.x, q.y, q.z, q.w};
}

// Accepts null, so the result of a weak reference can be passed straight in.
bool IsLive(const Collider* c) {
  return c && c->isActiveAndEnabled();
}

// The smaller id goes into the high half, so both orders of a pair give one key: ids 7 and 3 give
// (3 << 32) | 7 either way. Detect relies on this to find the same pair in the previous step's
// map.
uint64_t PairKey(const Collider* a, const Collider* b) {
  uint32_t x = static_cast<uint32_t>(a->GetInstanceID()), y = static_cast<uint32_t>(b->GetInstanceID());
  if (x > y) std::swap(x, y);
  return (uint64_t(x) << 32) | y;
}

// Whether a pair reports at all, and as a trigger or a collision.
bool Eligible(const Collider* a, const Collider* b, bool& trigger) {
  Rigidbody* ba = a->attachedRigidbody();
  Rigidbody* bb = b->attachedRigidbody();
  // Returns before `trigger` is written, so callers may read it only after a true result. The null
  // test matters: two colliders without a body would otherwise count as parts of one.
  if (ba && ba == bb) return false;  // parts of one body
  trigger = a->isTrigger || b->isTrigger;
  // A trigger pair needs a body on either side, kinematic or not; a solid pair needs a
  // non-kinematic one. A kinematic door against a bodiless wall therefore reports nothing, but
  // does report once either of them is a trigger.
  return trigger ? (ba || bb) : ((ba && !ba->isKinematic) || (bb && !bb->isKinematic));
}

// Compares position as well as dimensions, exactly and without tolerance: the smallest movement
// counts as a change and costs a tree update, while a false match would leave a stale box in the
// tree.
bool SameShape(const shape::Snapshot& x, const shape::Snapshot& y) {
  return x.kind == y.kind && x.c == y.c && x.axes[0] == y.axes[0] && x.axes[1] == y.axes[1] &&
         x.axes[2] == y.axes[2] && x.half == y.half && x.a == y.a && x.b == y.b && x.r == y.r;
}

enum class Phase { Enter, Stay, Exit };

// Objects that hear about a collider's contacts: its own, and its body's when that is elsewhere.
std::vector<Ref<Component>> Listeners(Collider* c) {
  // Collected in full before any handler runs, because a handler may add or destroy components and
  // so change the list being walked. The references are weak, so an entry can turn null before its
  // turn comes.
  std::vector<Ref<Component>> out;
  auto add = [&](SceneObject* o) {
    for (auto& comp : o->components())
      if (!comp->IsDestroyed() && comp.get() != o->node()) out.emplace_back(comp.get());
  };
  add(c->gameObject());
  // A collider on a child object is heard on the child and on the body's object. Without the
  // comparison, a collider sitting beside its body would have each component called twice.
  if (Rigidbody* body = c->attachedRigidbody())
    if (body->gameObject() != c->gameObject()) add(body->gameObject());
  return out;
}

void SendTrigger(Collider* self, Collider* other, Phase phase) {
  for (auto& r : Listeners(self)) {
    Component* c = r.get();
    // Tested for each listener at its turn: an earlier handler in this loop may have destroyed or
    // disabled it.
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

void SendCollision(Collider* self, Collider* other, Phase phase, std::vector<ContactPoint> contacts) {
  Collision col;
  col.collider = other;
  col.rigidbody = other->attachedRigidbody();
  col.gameObject = other->gameObject();
  col.transform = other->node();
  Rigidbody* mine = self->attachedRigidbody();
  // The other side's velocity as seen from this one, a missing body counting as at rest. Falling
  // at (0, -5, 0) onto a bodiless floor gives the falling side (0, 5, 0) and the floor's side (0,
  // -5, 0).
  col.relativeVelocity =
      (col.rigidbody ? col.rigidbody->velocity : Vector3(0)) - (mine ? mine->velocity : Vector3(0));
  col.contacts = std::move(contacts);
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

// Both sides of a pair; `contacts` as seen by a.
void Send(Collider* a, Collider* b, bool trigger, Phase phase, const std::vector<ContactPoint>& contacts) {
  // The first side's handlers may destroy either collider. These weak references reveal that, and
  // the second side is then not called.
  Ref<Collider> ra(a), rb(b);
  if (trigger) {
    SendTrigger(a, b, phase);
    if (ra && rb) SendTrigger(b, a, phase);
    return;
  }
  SendCollision(a, b, phase, contacts);
  if (ra && rb) {
    std::vector<ContactPoint> flipped;
    // The contact point is shared, but a normal runs from the other collider towards the one being
    // told, so it turns round for b.
    for (auto& p : contacts) flipped.push_back({p.point, -p.normal});
    SendCollision(b, a, phase, std::move(flipped));
  }
}

// Shape dimensions, to rebuild a shape only when they change.
struct ShapeKey {
  // -1 equals no real kind, so a new proxy's key differs from the first one computed for it.
  int kind = -1;  // 0 box, 1 sphere, 2 capsule
  // Half extents for a box, (radius, 0, 0) for a sphere, (radius, segment length, 0) for a
  // capsule. Unused components stay 0 so that equality means equal shapes.
  Vector3 dims{0, 0, 0};
  bool operator==(const ShapeKey&) const = default;
};

}  // namespace

// Bullet keeps plain pointers to `object` and, through its user pointer, to the proxy itself.
// Proxies therefore live on the heap at a fixed address and must leave the world before they are
// freed.
struct PhysicsWorld::Proxy {
  Ref<Collider> collider;
  // Still holds the address after `collider` has turned null, which is how SyncTransforms finds
  // the index entry to erase. It must not be dereferenced.
  const Collider* raw = nullptr;  // identity only
  btCollisionObject object;
  std::unique_ptr<btCollisionShape> shape;
  ShapeKey key;
  shape::Snapshot snap;  // the shape as of the last synchronisation: what queries test
  int layer = -1;
  bool inWorld = false;
  // Marks a proxy that Prepare has to place before a query. A collider that has just moved is not
  // marked, so queries keep seeing it where the last synchronisation put it.
  bool pending = true;
};

namespace {

// Skips the narrowphase of pairs that report nothing (the layer matrix is the broadphase's filter).
class Dispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  // Replaces Bullet's own test, which turns down a pair when both objects are inactive. Sync puts
  // each object to sleep, so the base version would turn down the pairs of this world.
  bool needsCollision(const btCollisionObject* o0, const btCollisionObject* o1) override {
    auto* p0 = static_cast<PhysicsWorld::Proxy*>(o0->getUserPointer());
    auto* p1 = static_cast<PhysicsWorld::Proxy*>(o1->getUserPointer());
    if (!p0 || !p1) return true;  // a query's own object
    const Collider* a = p0->collider.get();
    const Collider* b = p1->collider.get();
    bool trigger;
    return IsLive(a) && IsLive(b) && Eligible(a, b, trigger);
  }
};

}  // namespace

// Bullet's default pools hold 4096 contact manifolds and 4096 collision algorithms up front (some
// megabytes per world, so per app); a scene of ours keeps far fewer alive at once, and the dispatcher
// takes more from the heap when a pool is used up.
namespace {
btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}
}  // namespace

struct PhysicsWorld::Impl {
  // Members are built in this order and destroyed in reverse: the dispatcher needs the
  // configuration, and the world needs all three before it. Moving a line can hand Bullet an
  // object that is not built yet.
  btDefaultCollisionConfiguration config{PoolSizes()};
  Dispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<Proxy>> proxies;
  // Finds a collider's proxy by address; `proxies` owns it. An address can be reused after a
  // collider dies, so a match has to be confirmed against the proxy's weak reference.
  std::unordered_map<const Collider*, Proxy*> index;
  // True when some proxy may be waiting for Prepare, so that a query with nothing new skips the
  // walk over the list.
  bool pending = false;
  // With forced updates off, detection refreshes the boxes of active objects only. Sleeping ones
  // depend on Sync calling updateSingleAabb when they move.
  Impl() { world.setForceUpdateAllAabbs(false); }
};

// ---------------------------------------------------------------- components

void Collider::OnEnable() {
  // Only queues the collider. Its place is read at the next query or step, so code may still move
  // the object after enabling it. Disabling is noticed by SyncTransforms.
  app().Get<PhysicsWorld>().Add(this);
}

void Rigidbody::OnEnable() {
  app().Get<PhysicsWorld>().AddBody(this);
}

void Rigidbody::MovePosition(const Vector3& p) {
  // Takes effect on the node at once; the collision world follows at the next synchronisation.
  // Nothing is swept between the two places.
  node()->SetPosition(p);
}

// ---------------------------------------------------------------- world

PhysicsWorld::PhysicsWorld(App& app) : m_App(app), m_Impl(std::make_unique<Impl>()) {
  InitBuiltInLayerNames(m_LayerNames);
  // The hook captures `this`, so it has to be removed before the world goes. The step length is
  // read at each call, so a change to it applies from the next step.
  m_Hook = app.AddHook(FramePhase::PhysicsStep, [this] { Step(float(m_App.time().fixedDeltaTime)); });
}

PhysicsWorld::~PhysicsWorld() {
  // The hook goes first so that no step can reach a world being torn down. The objects are then
  // taken out by hand: the proxies are destroyed before the Bullet world, whose destructor would
  // otherwise visit freed objects.
  m_App.RemoveHook(m_Hook);
  for (auto& p : m_Impl->proxies)
    if (p->inWorld) m_Impl->world.removeCollisionObject(&p->object);
}

void PhysicsWorld::Add(Collider* c) {
  auto it = m_Impl->index.find(c);
  // An entry counts only if its weak reference still leads to this collider. When a new collider
  // has the address of a destroyed one, that reference is null, and a fresh proxy takes over the
  // index slot until SyncTransforms drops the old one.
  Proxy* p = it != m_Impl->index.end() && it->second->collider.get() == c ? it->second : nullptr;
  if (!p) {
    auto made = std::make_unique<Proxy>();
    made->collider = Ref<Collider>(c);
    made->raw = c;
    // The way back from Bullet's callbacks to the collider. The pointer survives the move into the
    // list because only the unique_ptr moves, not the proxy.
    made->object.setUserPointer(made.get());
    p = made.get();
    m_Impl->proxies.push_back(std::move(made));
    m_Impl->index[c] = p;
  }
  p->pending = true;
  m_Impl->pending = true;
}

void PhysicsWorld::AddBody(Rigidbody* b) {
  // Enabling a body again must not list it twice, or gravity and velocity would be applied twice
  // in a step.
  for (auto& r : m_Bodies)
    if (r.get() == b) return;
  m_Bodies.emplace_back(b);
}

int PhysicsWorld::colliderCount() const {
  return m_Impl->world.getNumCollisionObjects();
}

void PhysicsWorld::IgnoreLayerCollision(int l1, int l2, bool ignore) {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31)
    throw std::invalid_argument("IgnoreLayerCollision: layers are 0..31");
  // Called for both directions to keep the matrix symmetric: ignoring 8 and 9 sets bit 9 in row 8
  // and bit 8 in row 9. For a layer against itself, both calls touch the same bit.
  auto set = [&](int a, int b) {
    if (ignore)
      m_IgnoreMatrix[a] |= 1u << b;
    else
      m_IgnoreMatrix[a] &= ~(1u << b);
  };
  set(l1, l2);
  set(l2, l1);
  // The broadphase filters by layer: objects of the two layers come back with new masks.
  for (auto& p : m_Impl->proxies)
    if (p->inWorld && (p->layer == l1 || p->layer == l2)) {
      m_Impl->world.removeCollisionObject(&p->object);
      // Needed besides the removal: Sync returns early for an unmoved proxy that is still marked
      // as in the world, and the new mask would not be applied.
      p->inWorld = false;
      p->pending = true;
      m_Impl->pending = true;
    }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int l1, int l2) const {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return false;
  return (m_IgnoreMatrix[l1] >> l2) & 1u;
}

uint32_t PhysicsWorld::CollisionMask(int layer) const {
  // Rows store what is ignored, so the complement is what collides: a row of 0x200 gives
  // 0xFFFFFDFF, all layers but 9. A layer out of range collides with nothing.
  return layer >= 0 && layer < 32 ? ~m_IgnoreMatrix[layer] : 0;
}

// Brings one proxy up to date in the order shape, transform, membership, since adding an object or
// updating its box computes the box from the first two. The collider must be non-null; both
// callers check that it is live.
void PhysicsWorld::Sync(Proxy& p) {
  Collider* c = p.collider.get();
  shape::Snapshot now = c->TakeSnapshot();
  int layer = c->gameObject()->layer;
  if (p.inWorld && layer == p.layer && SameShape(now, p.snap)) {
    p.pending = false;  // unmoved: its place in the tree stands
    return;
  }
  p.snap = now;
  const shape::Snapshot& sn = p.snap;
  // Shape: rebuilt only when its world dimensions change.
  ShapeKey key;
  Vector3 origin = sn.c;
  Quaternion rotation(1, 0, 0, 0);
  switch (sn.kind) {
    case shape::Snapshot::Box:
      key = {0, sn.half};
      // The box's world axes become the columns of the matrix, turning Bullet's axis-aligned box
      // onto the collider's orientation.
      rotation = glm::quat_cast(glm::mat3(sn.axes[0], sn.axes[1], sn.axes[2]));
      break;
    case shape::Snapshot::Sphere:
      key = {1, Vector3(sn.r, 0, 0)};
      break;
    case shape::Snapshot::Capsule: {
      Vector3 axis = sn.b - sn.a;
      float length = glm::length(axis);
      key = {2, Vector3(sn.r, length, 0)};
      // Bullet's capsule stands along y, so y is turned onto the segment. A segment from (0, 0, 0)
      // to (2, 0, 0) has length 2 and turns y onto x. One of almost no length has no direction to
      // divide out and keeps the identity.
      if (length > shape::kEps) rotation = glm::rotation(Vector3(0, 1, 0), axis / length);
      break;
    }
  }
  // Position and rotation are not part of the key, so a collider that only moves keeps its shape
  // and its pair algorithms.
  if (!(key == p.key) || !p.shape) {
    std::unique_ptr<btCollisionShape> shape;
    switch (key.kind) {
      case 0: {
        // Zero extents are raised to a tiny thickness, so a flat collider still has a volume to
        // test.
        auto box = std::make_unique<btBoxShape>(Bt(glm::max(key.dims, Vector3(shape::kEps))));
        box->setMargin(0);  // exact corners: contacts are detected, not resolved
        shape = std::move(box);
        break;
      }
      case 1:
        shape = std::make_unique<btSphereShape>(std::max(key.dims.x, shape::kEps));
        break;
      default:  // along its y axis, turned onto the segment
        shape = std::make_unique<btCapsuleShape>(std::max(key.dims.x, shape::kEps), key.dims.y);
    }
    if (p.inWorld) {
      // Drop the pair algorithms made for the old shape.
      m_Impl->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(p.object.getBroadphaseHandle(),
                                                                        &m_Impl->dispatcher);
    }
    // The object gets the new shape before the assignment below frees the old one, so it does not
    // point at freed memory in between.
    p.object.setCollisionShape(shape.get());
    p.shape = std::move(shape);
    p.key = key;
  }
  p.object.setWorldTransform(btTransform(Bt(rotation), Bt(origin)));
  // Bullet stores group and mask when an object is added, so a new layer means removing it here
  // and adding it again below.
  if (p.inWorld && layer != p.layer) {
    m_Impl->world.removeCollisionObject(&p.object);
    p.inWorld = false;
  }
  p.layer = layer;
  if (!p.inWorld) {
    int group = int(LayerMask::GetMask(layer));
    // A pair passes when each object's group lies in the other's mask. A layer outside 0..31 gives
    // 0 for both and so pairs with nothing.
    m_Impl->world.addCollisionObject(&p.object, group, int(CollisionMask(layer)));
    // Bullet leaves "sleeping" objects' boxes alone; this world updates each box when its collider
    // moves.
    p.object.setActivationState(ISLAND_SLEEPING);
    p.inWorld = true;
  } else {
    m_Impl->world.updateSingleAabb(&p.object);
  }
  p.pending = false;
}

void PhysicsWorld::Prepare() {
  if (!m_Impl->pending) return;
  // Lowered even though proxies of disabled colliders may stay pending: enabling one goes through
  // Add, which raises the flag again.
  m_Impl->pending = false;
  for (auto& p : m_Impl->proxies)
    if (p->pending && IsLive(p->collider.get())) Sync(*p);
}

// Walks the whole list, dropping proxies whose collider is gone, withdrawing disabled ones and
// syncing the rest. The index advances only when the entry stays, because a removal moves the last
// proxy into the slot, and that one still has to be visited.
void PhysicsWorld::SyncTransforms() {
  auto& list = m_Impl->proxies;
  for (size_t i = 0; i < list.size();) {
    Proxy& p = *list[i];
    Collider* c = p.collider.get();
    if (!c) {
      if (p.inWorld) m_Impl->world.removeCollisionObject(&p.object);
      auto it = m_Impl->index.find(p.raw);
      // The slot may already belong to a newer collider at the same address; erasing it unchecked
      // would lose that collider's proxy.
      if (it != m_Impl->index.end() && it->second == &p) m_Impl->index.erase(it);
      // Frees the proxy, or leaves that to pop_back when it is the last one, so `p` must not be
      // used after this. It has already left Bullet's world by now.
      list[i] = std::move(list.back());
      list.pop_back();
      continue;
    }
    if (!c->isActiveAndEnabled()) {
      if (p.inWorld) {
        m_Impl->world.removeCollisionObject(&p.object);
        p.inWorld = false;
      }
      p.pending = true;  // comes back wherever it is when enabled again
    } else {
      Sync(p);
    }
    ++i;
  }
  m_Impl->pending = false;
}

void PhysicsWorld::Detect() {
  btDispatcher& d = m_Impl->dispatcher;
  // Only this step's points count: kept points of curved shapes that slid apart would still read as
  // touching for a while.
  for (int i = 0, n = d.getNumManifolds(); i < n; ++i) d.getManifoldByIndexInternal(i)->clearManifold();
  m_Impl->world.performDiscreteCollisionDetection();
  // One entry per pair, ordered by key, so callbacks run in id order rather than in the order
  // Bullet found the contacts.
  std::map<uint64_t, Pair> now;
  for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    // Overlapping boxes are enough to keep a manifold; without points the shapes themselves do not
    // meet.
    if (m->getNumContacts() == 0) continue;
    auto* p0 = static_cast<Proxy*>(m->getBody0()->getUserPointer());
    auto* p1 = static_cast<Proxy*>(m->getBody1()->getUserPointer());
    if (!p0 || !p1) continue;
    Collider* a = p0->collider.get();
    Collider* b = p1->collider.get();
    bool trigger;
    // A manifold outlives a pair that stopped qualifying; check again.
    if (!IsLive(a) || !IsLive(b) || !Eligible(a, b, trigger)) continue;
    // A stable order (by id) so Enter and Exit name the sides alike.
    bool swapped = a->GetInstanceID() > b->GetInstanceID();
    if (swapped) std::swap(a, b);
    // As seen by a: the deepest point, on b, with the normal from b towards a (Bullet's normal
    // points from body 1 to body 0).
    int deepest = -1;
    // Distance is negative in penetration, so the smallest value is the deepest. Of 0.02, -0.1 and
    // -0.3, the first fails the touch limit and the third is kept.
    for (int k = 0; k < m->getNumContacts(); ++k)
      if (m->getContactPoint(k).getDistance() <= kTouch &&
          (deepest < 0 || m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance()))
        deepest = k;
    if (deepest < 0) continue;
    const btManifoldPoint& pt = m->getContactPoint(deepest);
    // Bullet's A is body 0. After a swap b is body 0, so the point on b is the one on A, and the
    // normal has to be reversed to run from b to a.
    ContactPoint contact = swapped ? ContactPoint{Gl(pt.getPositionWorldOnA()), -Gl(pt.m_normalWorldOnB)}
                                   : ContactPoint{Gl(pt.getPositionWorldOnB()), Gl(pt.m_normalWorldOnB)};
    now.emplace(PairKey(a, b), Pair{a, b, trigger, {contact}});
  }
  std::map<uint64_t, Pair> previous;
  previous.swap(m_Pairs);
  // Stored before any callback, so contactCount() called from a handler already describes this
  // step. The loops below use the local maps, which a handler cannot alter by running another
  // step.
  m_Pairs = now;
  for (auto& [key, p] : now) {
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (!IsLive(a) || !IsLive(b)) continue;  // a callback before this one removed it
    auto old = previous.find(key);
    // A pair that switched between solid and trigger does not stay: it gets an Exit of its old
    // kind, then an Enter of the new one.
    bool stay = old != previous.end() && old->second.trigger == p.trigger;
    if (old != previous.end() && !stay) Send(a, b, old->second.trigger, Phase::Exit, {});
    Send(a, b, p.trigger, stay ? Phase::Stay : Phase::Enter, p.contacts);
  }
  // Pairs that ended come last, so a collider passing from one contact to another in a single step
  // hears the new Enter before the old Exit.
  for (auto& [key, p] : previous) {
    if (now.count(key)) continue;
    // Contacts of colliders that were disabled, deactivated or destroyed end without a call.
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (IsLive(a) && IsLive(b)) Send(a, b, p.trigger, Phase::Exit, {});
  }
}

void PhysicsWorld::Step(float dt) {
  App::Scope scope(m_App);
  // Destroyed bodies go first; the loop below uses the references without a null test.
  std::erase_if(m_Bodies, [](const Ref<Rigidbody>& r) { return !r; });
  for (auto& r : m_Bodies) {
    Rigidbody* b = r.get();
    // Set for resting and kinematic bodies too, since AddForce scales by it: a force of 10 on mass
    // 2 with a step of 0.02 adds 0.1 to the velocity.
    b->m_StepTime = dt;
    if (!b->isActiveAndEnabled() || b->isKinematic) continue;
    // Velocity changes before position, so gravity acts within the same step: from rest with dt
    // 0.02, velocity becomes -0.1962 and the body drops 0.003924.
    if (b->useGravity) b->velocity += gravity * dt;
    if (b->velocity != Vector3(0)) b->node()->SetPosition(b->node()->position() + b->velocity * dt);
  }
  // Runs after the bodies have moved and before detection, so that contacts are found at the new
  // places.
  SyncTransforms();
  Detect();
}

// ---------------------------------------------------------------- queries

bool PhysicsWorld::Accepts(const Collider* c, int32_t layerMask) const {
  // Judges the collider as it is now, not as it was at the last step: one disabled since is still
  // in the tree but is refused here. With the default ray mask, bit 2 is clear and a collider on
  // layer 2 is refused.
  if (!IsLive(c)) return false;
  if (!((uint32_t(layerMask) >> c->gameObject()->layer) & 1u)) return false;
  return !c->isTrigger || queriesHitTriggers;
}

namespace {

struct RayCandidates final : btBroadphaseRayCallback {
  std::vector<PhysicsWorld::Proxy*> found;
  RayCandidates(const btVector3& from, const btVector3& to) {
    btVector3 dir = to - from;
    for (int i = 0; i < 3; ++i)
      m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(1e30) : btScalar(1) / dir[i];
    m_signs[0] = m_rayDirectionInverse[0] < 0;
    m_signs[1] = m_rayDirectionInverse[1] < 0;
    m_signs[2] = m_rayDirectionInverse[2] < 0;
    m_lambda_max = dir.dot(to - from);
  }
  // Only collects: a box that meets the ray does not prove a hit, so the callers test the exact
  // shape afterwards.
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (auto* p = static_cast<PhysicsWorld::Proxy*>(object->getUserPointer())) found.push_back(p);
    return true;
  }
};

RaycastHit Hit(const shape::ShapeHit& h, Collider* c) {
  RaycastHit out;
  out.distance = h.distance;
  out.point = h.point;
  out.normal = h.normal;
  out.collider = c;
  return out;
}

// The part of the ray inside the box [lo, hi] (grown by `grow`): false when it misses.
bool ClipToBox(const Ray& ray, Vector3 lo, Vector3 hi, float maxDistance, float& tEnd) {
  // Narrows the interval [t0, t1] one axis at a time. From x = -5 along +x, a slab of -1..1 gives
  // 4..6, so tEnd is at most 6 even for a maxDistance of 1e30. Starting t0 at 0 makes a box behind
  // the origin a miss.
  float t0 = 0, t1 = maxDistance;
  for (int j = 0; j < 3; ++j) {
    float o = ray.origin[j], d = ray.direction[j];
    // Nearly parallel to this slab: dividing would blow up, so the origin either lies between the
    // planes for the whole ray or the ray misses.
    if (std::fabs(d) < shape::kEps) {
      if (o < lo[j] || o > hi[j]) return false;
      continue;
    }
    float a = (lo[j] - o) / d, b = (hi[j] - o) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  tEnd = t1;
  return true;
}

}  // namespace

std::vector<PhysicsWorld::Proxy*> PhysicsWorld::Candidates(const Ray& ray, float maxDistance, float radius) {
  Prepare();
  // Written as a negation so that NaN is refused together with negative distances.
  if (m_Impl->world.getNumCollisionObjects() == 0 || !(maxDistance >= 0)) return {};
  // The tree's ray test needs a finite ray: end it where it leaves the world's bounds.
  btVector3 lo, hi;
  m_Impl->broadphase.getBroadphaseAabb(lo, hi);
  float r = std::max(radius, 0.0f);
  float end;
  // The bounds grow by the radius because a swept sphere can touch something its centre line
  // misses; the extra 1 leaves room around the edge.
  if (!ClipToBox(ray, Gl(lo) - Vector3(r + 1), Gl(hi) + Vector3(r + 1), maxDistance, end)) return {};
  btVector3 from = Bt(ray.origin), to = Bt(ray.GetPoint(end));
  RayCandidates cb(from, to);
  // The radius also widens each box of the tree, so a sweep becomes a ray against grown boxes.
  m_Impl->broadphase.rayTest(from, to, cb, btVector3(-r, -r, -r), btVector3(r, r, r));
  return std::move(cb.found);
}

bool PhysicsWorld::Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit) {
  bool found = false;
  RaycastHit best;
  best.distance = maxDistance;
  for (Proxy* p : Candidates(ray, maxDistance, 0)) {
    Collider* c = p->collider.get();
    if (!Accepts(c, layerMask)) continue;
    shape::ShapeHit h;
    // best.distance shrinks with each hit, so later shapes are tested over a shorter ray. `!found`
    // lets a first hit at exactly maxDistance count; of equal distances the earlier candidate
    // wins.
    if (shape::RaycastShape(p->snap, ray, best.distance, h) && (!found || h.distance < best.distance)) {
      best = Hit(h, c);
      found = true;
    }
  }
  // On a miss the caller's `hit` is left as it was.
  if (found) hit = best;
  return found;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask) {
  std::vector<RaycastHit> out;
  for (Proxy* p : Candidates(ray, maxDistance, 0)) {
    Collider* c = p->collider.get();
    if (!Accepts(c, layerMask)) continue;
    shape::ShapeHit h;
    // Uses the full distance for each candidate, since a nearer hit must not hide those behind it.
    if (shape::RaycastShape(p->snap, ray, maxDistance, h)) out.push_back(Hit(h, c));
  }
  std::sort(out.begin(), out.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

bool PhysicsWorld::SphereCast(const Ray& ray, float radius, float maxDistance, int32_t layerMask,
                              RaycastHit& hit) {
  bool found = false;
  RaycastHit best;
  best.distance = maxDistance;
  // Passing the radius matters: without it, colliders that only the sphere's side touches would
  // not become candidates.
  for (Proxy* p : Candidates(ray, maxDistance, radius)) {
    Collider* c = p->collider.get();
    if (!Accepts(c, layerMask)) continue;
    shape::ShapeHit h;
    if (shape::SphereCastShape(p->snap, ray, radius, best.distance, h) &&
        (!found || h.distance < best.distance)) {
      best = Hit(h, c);
      found = true;
    }
  }
  if (found) hit = best;
  return found;
}

std::vector<RaycastHit> PhysicsWorld::SphereCastAll(const Ray& ray, float radius, float maxDistance,
                                                    int32_t layerMask) {
  std::vector<RaycastHit> out;
  for (Proxy* p : Candidates(ray, maxDistance, radius)) {
    Collider* c = p->collider.get();
    if (!Accepts(c, layerMask)) continue;
    shape::ShapeHit h;
    if (shape::SphereCastShape(p->snap, ray, radius, maxDistance, h)) out.push_back(Hit(h, c));
  }
  // Candidates come in tree order, which says nothing about distance.
  std::sort(out.begin(), out.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

namespace {

struct OverlapResults final : btCollisionWorld::ContactResultCallback {
  const PhysicsWorld* world;
  int32_t mask;
  std::function<bool(const Collider*)> accepts;
  std::vector<Collider*> found;
  // Replaces Bullet's group and mask filter, so the query's own layer mask decides and the layer
  // collision matrix plays no part.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    auto* p = static_cast<PhysicsWorld::Proxy*>(object->getUserPointer());
    return p && accepts(p->collider.get());
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > kTouch) return 0;
    // The query may be on either side of the result. Its user pointer is null, so it is passed
    // over. One pair can report several points, hence the search before adding a collider.
    for (const btCollisionObjectWrapper* w : {w0, w1})
      if (auto* p = static_cast<PhysicsWorld::Proxy*>(w->getCollisionObject()->getUserPointer()))
        if (Collider* c = p->collider.get(); c && std::find(found.begin(), found.end(), c) == found.end())
          found.push_back(c);
    return 0;
  }
};

}  // namespace

std::vector<Collider*> PhysicsWorld::Overlap(void* shapePtr, const Vector3& centre,
                                             const Quaternion& rotation, int32_t layerMask) {
  Prepare();
  auto* shape = static_cast<btCollisionShape*>(shapePtr);
  // A temporary object that is not added to the world, so it changes no pairs and later queries do
  // not see it. The shape belongs to the caller and has to live until contactTest returns.
  btCollisionObject query;
  query.setCollisionShape(shape);
  query.setWorldTransform(btTransform(Bt(rotation), Bt(centre)));
  OverlapResults cb;
  cb.accepts = [this, layerMask](const Collider* c) { return Accepts(c, layerMask); };
  m_Impl->world.contactTest(&query, cb);
  return std::move(cb.found);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& centre, float radius, int32_t layerMask) {
  btSphereShape s(std::max(radius, shape::kEps));
  return Overlap(&s, centre, Quaternion(1, 0, 0, 0), layerMask);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const Vector3& centre, const Vector3& halfExtents,
                                                const Quaternion& orientation, int32_t layerMask) {
  // Negative half extents count by their size, and zero ones become a thin box.
  btBoxShape b(Bt(glm::max(glm::abs(halfExtents), Vector3(shape::kEps))));
  b.setMargin(0);
  return Overlap(&b, centre, orientation, layerMask);
}

std::vector<Collider*> PhysicsWorld::OverlapCapsule(const Vector3& p0, const Vector3& p1, float radius,
                                                    int32_t layerMask) {
  Vector3 axis = p1 - p0;
  float length = glm::length(axis);
  Quaternion q =
      length > shape::kEps ? glm::rotation(Vector3(0, 1, 0), axis / length) : Quaternion(1, 0, 0, 0);
  // Bullet's capsule height is the distance between the cap centres, without the caps. Points (0,
  // 0, 0) and (0, 4, 0) give length 4 centred at (0, 2, 0), reaching 4 + 2 * radius end to end;
  // equal points give a sphere.
  btCapsuleShape c(std::max(radius, shape::kEps), length);
  return Overlap(&c, (p0 + p1) * 0.5f, q, layerMask);
}

// ---------------------------------------------------------------- facade

PhysicsWorld& Physics::world() {
  // Looked up on each call rather than kept, so the static functions follow whichever app is
  // current.
  return CurrentState<PhysicsWorld>("Physics");
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int32_t layerMask, RaycastHit& hit) {
  return world().Raycast(ray, maxDistance, layerMask, hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask) {
  return world().RaycastAll(ray, maxDistance, layerMask);
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance,
                         int32_t layerMask) {
  // The facade takes `hit` before the distance so that distance and mask can have defaults; the
  // world takes it last.
  return world().SphereCast(ray, radius, maxDistance, layerMask, hit);
}

std::vector<RaycastHit> Physics::SphereCastAll(const Ray& ray, float radius, float maxDistance,
                                               int32_t layerMask) {
  return world().SphereCastAll(ray, radius, maxDistance, layerMask);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& centre, float radius, int32_t layerMask) {
  return world().OverlapSphere(centre, radius, layerMask);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& centre, const Vector3& halfExtents,
                                           const Quaternion& orientation, int32_t layerMask) {
  return world().OverlapBox(centre, halfExtents, orientation, layerMask);
}

}  // namespace engine
