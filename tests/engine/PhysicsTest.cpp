// Contacts, triggers and casts of the physics world.
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

struct ContactLog : Component {
  std::vector<std::string> events;
  void OnCollisionEnter(const Collision& c) override {
    events.push_back("CollisionEnter " + c.gameObject->name());
  }
  void OnCollisionStay(const Collision& c) override {
    events.push_back("CollisionStay " + c.gameObject->name());
  }
  void OnCollisionExit(const Collision& c) override {
    events.push_back("CollisionExit " + c.gameObject->name());
  }
  void OnTriggerEnter(Collider* o) override { events.push_back("TriggerEnter " + o->gameObject()->name()); }
  void OnTriggerStay(Collider* o) override { events.push_back("TriggerStay " + o->gameObject()->name()); }
  void OnTriggerExit(Collider* o) override { events.push_back("TriggerExit " + o->gameObject()->name()); }
  // Counts per kind, so a run of steps reads compactly.
  std::map<std::string, int> Counts() const {
    std::map<std::string, int> out;
    for (auto& e : events) ++out[e];
    return out;
  }
};

class PhysicsTest : public shoal::test::AppTest {
 protected:
  template <class C>
  C* Make(const char* name, Vector3 at, bool trigger = false, bool body = false, bool kinematic = true) {
    SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetPosition(at);
    if (body) {
      auto* rb = o->AddComponent<Rigidbody>();
      rb->isKinematic = kinematic;
      rb->useGravity = false;
    }
    auto* c = o->AddComponent<C>();
    c->isTrigger = trigger;
    o->AddComponent<ContactLog>();
    return c;
  }
  ContactLog* LogOf(Component* c) { return c->gameObject()->GetComponent<ContactLog>(); }
  PhysicsWorld& world() { return app->Get<PhysicsWorld>(); }
};

TEST_F(PhysicsTest, TriggerEnterStayExitOnBothSides) {
  auto* bullet = Make<SphereCollider>("bullet", {-3, 0, 0}, false, true, true);
  auto* fish = Make<BoxCollider>("fish", {0, 0, 0}, true);
  world().Step(0.02f);
  EXPECT_TRUE(LogOf(bullet)->events.empty());
  bullet->node()->SetPosition({-0.9f, 0, 0});  // sphere 0.5 touches box half 0.5
  world().Step(0.02f);
  world().Step(0.02f);
  bullet->node()->SetPosition({3, 0, 0});
  world().Step(0.02f);
  world().Step(0.02f);
  EXPECT_EQ(LogOf(bullet)->events,
            (std::vector<std::string>{"TriggerEnter fish", "TriggerStay fish", "TriggerExit fish"}));
  EXPECT_EQ(LogOf(fish)->events,
            (std::vector<std::string>{"TriggerEnter bullet", "TriggerStay bullet", "TriggerExit bullet"}));
}

TEST_F(PhysicsTest, WhichPairsReportAndHow) {
  struct Case {
    const char* name;
    bool aTrigger, aBody, aKinematic, bTrigger, bBody, bKinematic;
    const char* expected;  // first event on a, or "" for none
  } cases[] = {
      {"static vs static", false, false, false, false, false, false, ""},
      {"trigger vs static, no body", true, false, false, false, false, false, ""},
      {"trigger vs kinematic body", true, false, false, false, true, true, "TriggerEnter b"},
      {"solid vs kinematic body", false, false, false, false, true, true, ""},
      {"solid vs moving body", false, false, false, false, true, false, "CollisionEnter b"},
      {"two kinematic solids", false, true, true, false, true, true, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* a = Make<BoxCollider>("a", {0, 0, 0}, c.aTrigger, c.aBody, c.aKinematic);
    auto* b = Make<SphereCollider>("b", {0.5f, 0, 0}, c.bTrigger, c.bBody, c.bKinematic);
    world().Step(0.02f);
    if (*c.expected) {
      ASSERT_EQ(LogOf(a)->events.size(), 1u);
      EXPECT_EQ(LogOf(a)->events[0], c.expected);
    } else {
      EXPECT_TRUE(LogOf(a)->events.empty());
    }
    app->scene().DestroyImmediate(a->gameObject());
    app->scene().DestroyImmediate(b->gameObject());
    world().Step(0.02f);
  }
}

TEST_F(PhysicsTest, CollisionCarriesTheOtherSideAndRunsInTheFixedStep) {
  auto* falling = Make<BoxCollider>("falling", {0, 2, 0}, false, true, false);
  falling->gameObject()->GetComponent<Rigidbody>()->useGravity = true;
  auto* ground = Make<BoxCollider>("ground", {0, 0, 0});
  ground->size = {10, 1, 10};
  struct Grab : Component {
    Collision last;
    int enters = 0;
    void OnCollisionEnter(const Collision& c) override {
      last = c;
      ++enters;
    }
  };
  auto* grab = ground->gameObject()->AddComponent<Grab>();
  RunUntil([&] { return grab->enters > 0; }, 600);
  ASSERT_EQ(grab->enters, 1);
  EXPECT_EQ(grab->last.gameObject, falling->gameObject());
  EXPECT_EQ(grab->last.rigidbody, falling->gameObject()->GetComponent<Rigidbody>());
  ASSERT_EQ(grab->last.contacts.size(), 1u);
  EXPECT_LT(grab->last.contacts[0].normal.y, -0.9f);  // from the falling box towards the ground: down
  EXPECT_LT(grab->last.relativeVelocity.y, 0);
  // Contacts end silently when an object is deactivated.
  falling->gameObject()->SetActive(false);
  app->RunFrames(3);
  EXPECT_EQ(LogOf(ground)->Counts().count("CollisionExit falling"), 0u);
}

TEST_F(PhysicsTest, RaycastNearestByLayerAndDistance) {
  auto* near = Make<BoxCollider>("near", {0, 0, 5});
  auto* far = Make<SphereCollider>("far", {0, 0, 10});
  far->radius = 1;
  near->gameObject()->layer = 3;
  auto* rotated = Make<BoxCollider>("rotated", {5, 0, 0});
  rotated->node()->SetEulerAngles({0, 45, 0});
  Ray forward({0, 0, 0}, {0, 0, 2});
  struct Case {
    const char* name;
    Ray ray;
    float maxDistance;
    int32_t mask;
    const char* hit;
    float distance;
  } cases[] = {
      {"nearest first", forward, 100, LayerMask::kEverything, "near", 4.5f},
      {"masked out", forward, 100, ~LayerMask::GetMask(3), "far", 9.0f},
      {"too short", forward, 4.0f, LayerMask::kEverything, nullptr, 0},
      {"only layer 3", forward, 100, LayerMask::GetMask(3), "near", 4.5f},
      {"behind", Ray({0, 0, 0}, {0, 0, -1}), 100, LayerMask::kEverything, nullptr, 0},
      {"from inside", Ray({0, 0, 5}, {0, 0, 1}), 3, LayerMask::kEverything, nullptr, 0},
      {"rotated box, corner first", Ray({0, 0, 0}, {1, 0, 0}), 100, LayerMask::kEverything, "rotated",
       5.0f - std::sqrt(0.5f)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    bool got = Physics::Raycast(c.ray, c.maxDistance, c.mask, hit);
    EXPECT_EQ(got, c.hit != nullptr);
    if (got && c.hit) {
      EXPECT_EQ(hit.gameObject()->name(), c.hit);
      EXPECT_NEAR(hit.distance, c.distance, 1e-4);
      EXPECT_NEAR(glm::length(hit.point - c.ray.GetPoint(hit.distance)), 0, 1e-4);
    }
  }
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(forward, hit));
  EXPECT_NEAR(hit.normal.z, -1, 1e-5);
  EXPECT_EQ(world().RaycastAll(forward, 100, LayerMask::kEverything).size(), 2u);
}

TEST_F(PhysicsTest, SphereCastAndOverlap) {
  auto* box = Make<BoxCollider>("box", {0, 0, 5});
  Make<SphereCollider>("ball", {3, 0, 5});
  RaycastHit hit;
  // A thin ray passes beside the box; a fat sphere along it touches the box's face.
  Ray beside({0.8f, 0, 0}, {0, 0, 1});
  EXPECT_FALSE(Physics::Raycast(beside, hit));
  ASSERT_TRUE(Physics::SphereCast(beside, 0.5f, hit));
  EXPECT_EQ(hit.collider, box);
  EXPECT_NEAR(hit.distance, 4.0f, 1e-4);  // the sphere's front reaches the face at z = 4.5
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-4);
  ASSERT_TRUE(Physics::SphereCast(Ray({3, 0, 0}, {0, 0, 1}), 0.25f, hit));
  EXPECT_EQ(hit.gameObject()->name(), "ball");
  EXPECT_NEAR(hit.distance, 5 - 0.75f, 1e-4);
  EXPECT_EQ(Physics::OverlapSphere({1.5f, 0, 5}, 1.0f).size(), 2u);
  EXPECT_EQ(Physics::OverlapSphere({1.4f, 0, 5}, 0.95f), std::vector<Collider*>{box});
}

}  // namespace
