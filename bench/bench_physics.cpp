// A physics step with 1 000, 2 000 and 4 000 moving trigger colliders plus 200 ray casts: the
// collision world (Bullet's dynamic tree and narrowphase) against the all-pairs test it replaced
// (a copy of which is kept below: colliders sorted along x and swept, every candidate pair tested
// exactly, every ray tested against every collider), on the same scene in the same run.
//
// The scene keeps its density as it grows: half the colliders are bullets (sphere triggers on
// kinematic bodies), half are fish (box triggers), all moved by code every step, spread over a square
// field of 4 square units per collider. Reported counters: pairs (touching pairs per step) and hits
// (rays that hit, per step). Targets: the world at least 10x faster at 2 000; its cost from 1 000 to 4 000
// grows at most 5x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace {

using namespace engine;

// ---- the all-pairs test, as it was ----
namespace allpairs {

constexpr float kEps = 1e-6f;

Vector3 ClosestPoint(const Collider* c, Vector3 p) {
  return c->ClosestPoint(p);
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

struct Pair {
  Ref<Collider> a, b;
  bool trigger;
};

// One step's detection over the live colliders, and the nearest hit of a ray.
class World {
 public:
  std::vector<Collider*> colliders;
  std::map<uint64_t, Pair> pairs;
  uint32_t ignore[32] = {};

  void Step() {
    struct Entry {
      Collider* c;
      Bounds b;
    };
    std::vector<Entry> entries;
    for (Collider* c : colliders)
      if (c->isActiveAndEnabled()) entries.push_back({c, c->bounds()});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.b.min().x < b.b.min().x; });
    std::map<uint64_t, Pair> now;
    for (size_t i = 0; i < entries.size(); ++i) {
      for (size_t j = i + 1; j < entries.size() && entries[j].b.min().x <= entries[i].b.max().x; ++j) {
        Collider* a = entries[i].c;
        Collider* b = entries[j].c;
        if (!entries[i].b.Intersects(entries[j].b)) continue;
        if ((ignore[a->gameObject()->layer] >> b->gameObject()->layer) & 1u) continue;
        Rigidbody* ba = a->attachedRigidbody();
        Rigidbody* bb = b->attachedRigidbody();
        if (ba && ba == bb) continue;
        bool trigger = a->isTrigger || b->isTrigger;
        bool eligible = trigger ? (ba || bb) : ((ba && !ba->isKinematic) || (bb && !bb->isKinematic));
        if (!eligible || !Overlap(a, b)) continue;
        if (a->GetInstanceID() > b->GetInstanceID()) std::swap(a, b);
        uint64_t key = (uint64_t(uint32_t(a->GetInstanceID())) << 32) | uint32_t(b->GetInstanceID());
        now.emplace(key, Pair{a, b, trigger});
      }
    }
    pairs.swap(now);
  }

  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    bool found = false;
    RaycastHit best;
    best.distance = maxDistance;
    for (Collider* c : colliders) {
      if (!c->isActiveAndEnabled()) continue;
      RaycastHit h;
      if (c->Raycast(ray, best.distance, h) && (!found || h.distance < best.distance)) {
        best = h;
        found = true;
      }
    }
    if (found) hit = best;
    return found;
  }
};

}  // namespace allpairs

struct Scene {
  std::unique_ptr<App> app;
  std::vector<Collider*> colliders;
  std::vector<Vector3> velocity;
  std::vector<Ray> rays;
  float side = 0;

  explicit Scene(int n) {
    AppOptions o;
    o.manualClock = true;
    app = std::make_unique<App>(o);
    side = std::sqrt(4.0f * float(n));
    uint32_t seed = 7;
    auto rnd = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < n; ++i) {
      SceneObject* obj = app->scene().CreateObject((i % 2 ? "fish" : "bullet") + std::to_string(i));
      obj->node()->SetPosition({rnd() * side, 0, rnd() * side});
      Collider* c;
      if (i % 2 == 0) {
        auto* s = obj->AddComponent<SphereCollider>();
        s->radius = 0.15f;
        obj->AddComponent<Rigidbody>()->isKinematic = true;
        obj->layer = 10;
        c = s;
      } else {
        auto* b = obj->AddComponent<BoxCollider>();
        b->size = {0.8f + rnd(), 0.5f, 0.4f + rnd() * 0.8f};
        obj->node()->SetEulerAngles({0, rnd() * 360, 0});
        obj->layer = 9;
        c = b;
      }
      c->isTrigger = true;
      colliders.push_back(c);
      velocity.push_back(i % 2 == 0 ? Vector3(rnd() - 0.5f, 0, rnd() - 0.5f) * 12.0f
                                    : Vector3(rnd() - 0.5f, 0, rnd() - 0.5f) * 2.0f);
    }
    for (int r = 0; r < 200; ++r)
      rays.emplace_back(Vector3(rnd() * side, 0, rnd() * side), Vector3(rnd() - 0.5f, 0, rnd() - 0.5f));
  }

  // Moves everything by code for one 0.02 s step, wrapping around the field.
  void Move() {
    for (size_t i = 0; i < colliders.size(); ++i) {
      Node* n = colliders[i]->node();
      Vector3 p = n->position() + velocity[i] * 0.02f;
      p.x = std::fmod(p.x + side, side);
      p.z = std::fmod(p.z + side, side);
      n->SetPosition(p);
    }
  }
};

void BM_CollisionWorld(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  App::Scope scope(*scene.app);
  PhysicsWorld& world = scene.app->Get<PhysicsWorld>();
  world.Step(0.02f);
  double pairs = 0, hits = 0;
  for (auto _ : state) {
    scene.Move();
    world.Step(0.02f);
    pairs += world.contactCount();
    for (const Ray& r : scene.rays) {
      RaycastHit hit;
      hits += world.Raycast(r, 20, LayerMask::kEverything, hit);
    }
  }
  state.counters["pairs"] = pairs / double(state.iterations());
  state.counters["hits"] = hits / double(state.iterations());
}

void BM_AllPairs(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  App::Scope scope(*scene.app);
  allpairs::World world;
  world.colliders = scene.colliders;
  double pairs = 0, hits = 0;
  for (auto _ : state) {
    scene.Move();
    world.Step();
    pairs += double(world.pairs.size());
    for (const Ray& r : scene.rays) {
      RaycastHit hit;
      hits += world.Raycast(r, 20, hit);
    }
  }
  state.counters["pairs"] = pairs / double(state.iterations());
  state.counters["hits"] = hits / double(state.iterations());
}

BENCHMARK(BM_CollisionWorld)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllPairs)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
