// Contacts, triggers and casts of the physics world.
#include <gtest/gtest.h>

#include <set>

#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Writes each callback down as its kind and the name of the other object, so a test can compare
// the whole sequence, including what must not be there.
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
  // Builds an object with a collider, a body on request and a log. The kinematic flag has an
  // effect only together with a body. Gravity is off, so a moving body is not pulled away from
  // where the test put it.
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
  // The world is stepped directly and not through frames, so one call is one physics step and the
  // events can be counted exactly.
  world().Step(0.02f);
  EXPECT_TRUE(LogOf(bullet)->events.empty());
  bullet->node()->SetPosition({-0.9f, 0, 0});  // sphere 0.5 touches box half 0.5
  world().Step(0.02f);
  world().Step(0.02f);
  // The first step after leaving reports the exit. The second adds nothing, which shows that the
  // contact is forgotten.
  bullet->node()->SetPosition({3, 0, 0});
  world().Step(0.02f);
  world().Step(0.02f);
  EXPECT_EQ(LogOf(bullet)->events,
            (std::vector<std::string>{"TriggerEnter fish", "TriggerStay fish", "TriggerExit fish"}));
  // Both sides are told, although only the bullet has a body and only the fish is a trigger.
  EXPECT_EQ(LogOf(fish)->events,
            (std::vector<std::string>{"TriggerEnter bullet", "TriggerStay bullet", "TriggerExit bullet"}));
}

TEST_F(PhysicsTest, WhichPairsReportAndHow) {
  // The cases follow two rules: a pair with a trigger needs a body on one side, and a kinematic
  // one is enough; a pair of solids needs a body that is not kinematic.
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
    // The box reaches to x 0.5 and the sphere starts at 0, so they overlap in each case, and
    // silence comes from the rule and not from distance.
    auto* a = Make<BoxCollider>("a", {0, 0, 0}, c.aTrigger, c.aBody, c.aKinematic);
    auto* b = Make<SphereCollider>("b", {0.5f, 0, 0}, c.bTrigger, c.bBody, c.bKinematic);
    world().Step(0.02f);
    if (*c.expected) {
      ASSERT_EQ(LogOf(a)->events.size(), 1u);
      EXPECT_EQ(LogOf(a)->events[0], c.expected);
    } else {
      EXPECT_TRUE(LogOf(a)->events.empty());
    }
    // Destroyed at once, so the next case does not meet these two; the extra step lets the world
    // settle without them.
    app->scene().DestroyImmediate(a->gameObject());
    app->scene().DestroyImmediate(b->gameObject());
    world().Step(0.02f);
  }
}

TEST_F(PhysicsTest, CollisionCarriesTheOtherSideAndRunsInTheFixedStep) {
  auto* falling = Make<BoxCollider>("falling", {0, 2, 0}, false, true, false);
  falling->gameObject()->GetComponent<Rigidbody>()->useGravity = true;
  auto* ground = Make<BoxCollider>("ground", {0, 0, 0});
  // The ground's top is at y 0.5 and the falling box starts with its underside at 1.5, so it drops
  // one unit before they meet.
  ground->size = {10, 1, 10};
  struct Grab : Component {
    Collision last;
    int enters = 0;
    void OnCollisionEnter(const Collision& c) override {
      // A copy, because the test looks at the collision after the callback has returned.
      last = c;
      ++enters;
    }
  };
  auto* grab = ground->gameObject()->AddComponent<Grab>();
  // Runs whole frames this time, so the contact has to come from the fixed step inside them. The
  // limit ends the wait if nothing lands.
  RunUntil([&] { return grab->enters > 0; }, 600);
  ASSERT_EQ(grab->enters, 1);
  EXPECT_EQ(grab->last.gameObject, falling->gameObject());
  EXPECT_EQ(grab->last.rigidbody, falling->gameObject()->GetComponent<Rigidbody>());
  ASSERT_EQ(grab->last.contacts.size(), 1u);
  EXPECT_LT(grab->last.contacts[0].normal.y, -0.9f);  // from the falling box towards the ground: down
  // Seen from the ground, the other body is moving down.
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
  // Turned by 45 degrees, the box points a corner at the origin. Half its diagonal is 0.707, so
  // the ray along x meets it at 4.293 and not at 4.5.
  rotated->node()->SetEulerAngles({0, 45, 0});
  // The direction has length 2, while the distances below are in world units: the near box is hit
  // at 4.5, not at 2.25.
  Ray forward({0, 0, 0}, {0, 0, 2});
  // The near box has its face at z 4.5 and the far sphere starts at 9. A ray that begins inside a
  // collider does not hit it, and from z 5 a reach of 3 ends before the sphere.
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
      // Point and distance have to agree: going that far along the ray must arrive at the reported
      // point.
      EXPECT_NEAR(glm::length(hit.point - c.ray.GetPoint(hit.distance)), 0, 1e-4);
    }
  }
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(forward, hit));
  // The normal points back against the ray.
  EXPECT_NEAR(hit.normal.z, -1, 1e-5);
  // The near box and the far sphere; the rotated box lies off this ray.
  EXPECT_EQ(world().RaycastAll(forward, 100, LayerMask::kEverything).size(), 2u);
}

TEST_F(PhysicsTest, SphereCastAndOverlap) {
  auto* box = Make<BoxCollider>("box", {0, 0, 5});
  Make<SphereCollider>("ball", {3, 0, 5});
  RaycastHit hit;
  // A thin ray passes beside the box; a fat sphere along it touches the box's face.
  Ray beside({0.8f, 0, 0}, {0, 0, 1});
  // The ray runs 0.3 beside the box, whose side is at x 0.5. That is less than the 0.5 radius of
  // the sphere cast next.
  EXPECT_FALSE(Physics::Raycast(beside, hit));
  ASSERT_TRUE(Physics::SphereCast(beside, 0.5f, hit));
  EXPECT_EQ(hit.collider, box);
  EXPECT_NEAR(hit.distance, 4.0f, 1e-4);  // the sphere's front reaches the face at z = 4.5
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-4);
  ASSERT_TRUE(Physics::SphereCast(Ray({3, 0, 0}, {0, 0, 1}), 0.25f, hit));
  EXPECT_EQ(hit.gameObject()->name(), "ball");
  // The centre stops when it is 0.25 + 0.5 from the ball's centre at z 5, after 4.25.
  EXPECT_NEAR(hit.distance, 5 - 0.75f, 1e-4);
  // The box ends at x 0.5 and the ball begins at 2.5, so a sphere of radius 1 at 1.5 just touches
  // both, and touching counts. The next one reaches from 0.45 to 2.35 and meets the box alone.
  EXPECT_EQ(Physics::OverlapSphere({1.5f, 0, 5}, 1.0f).size(), 2u);
  EXPECT_EQ(Physics::OverlapSphere({1.4f, 0, 5}, 0.95f), std::vector<Collider*>{box});
}

}  // namespace

namespace {

using namespace engine;

class CollisionWorldTest : public shoal::test::AppTest {
 protected:
  // Colliders without a body or a log, on a chosen layer: enough for queries, which need no
  // contacts.
  template <class C>
  C* Make(const char* name, Vector3 at, int layer = 0) {
    SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetPosition(at);
    o->layer = layer;
    return o->AddComponent<C>();
  }
  PhysicsWorld& world() { return app->Get<PhysicsWorld>(); }
};

TEST_F(CollisionWorldTest, CapsulesTakeRaysSweepsAndOverlaps) {
  auto* cap = Make<CapsuleCollider>("cap", {0, 0, 10});
  cap->radius = 0.5f;
  cap->height = 3;  // segment from y -1 to 1
  RaycastHit hit;
  // At y 0.5 the ray meets the straight part of the capsule, one radius before its axis at z 10.
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0.5f, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, -1, 1e-4f);
  ASSERT_TRUE(Physics::Raycast(Ray({0, 5, 10}, {0, -1, 0}), hit));  // onto the top cap
  // The height includes both round ends, so the top is at 1.5.
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-4f);
  EXPECT_FALSE(Physics::Raycast(Ray({0.6f, 0, 0}, {0, 0, 1}), hit));
  ASSERT_TRUE(Physics::SphereCast(Ray({0.6f, 0, 0}, {0, 0, 1}), 0.2f, hit));
  // The radii add up to 0.7 and the ray passes 0.6 beside the axis, so the sphere touches 0.36
  // before z 10, at about 9.64.
  EXPECT_NEAR(hit.distance, 10 - std::sqrt(0.49f - 0.36f), 1e-4f);
  // The sphere at 1.9 reaches down to 1.45, below the top at 1.5; the one at 2.1 ends at 1.65 and
  // misses.
  EXPECT_EQ(Physics::OverlapSphere({0, 1.9f, 10}, 0.45f).size(), 1u);
  EXPECT_TRUE(Physics::OverlapSphere({0, 2.1f, 10}, 0.45f).empty());
  // Lying along x and scaled: radius by the larger other axis, height by its own.
  cap->direction = 0;
  // Along x the height 3 becomes 6, so the capsule ends at x 3, while the radius stays 0.5. The
  // first box covers 2.8 to 3.0 and touches; the second begins at 3.1.
  cap->node()->SetLocalScale({2, 1, 1});
  // Queries use the places last taken over from the nodes, so the new scale has to be brought in
  // before them.
  world().SyncTransforms();
  EXPECT_EQ(Physics::OverlapBox({2.9f, 0, 10}, {0.1f, 0.1f, 0.1f}).size(), 1u);
  EXPECT_TRUE(Physics::OverlapBox({3.2f, 0, 10}, {0.1f, 0.1f, 0.1f}).empty());
}

TEST_F(CollisionWorldTest, QueriesSeeThePlacesOfTheLastStep) {
  auto* box = Make<BoxCollider>("box", {0, 0, 5});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));  // new colliders join at once
  EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
  box->node()->SetPosition({0, 0, 8});
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-5f) << "moved by code: synchronised at the next step";
  app->RunSeconds(0.05);  // a few physics steps
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-5f);
  box->node()->SetPosition({0, 0, 3});
  // Takes over the new place without a physics step, so the face at z 2.5 is found at once.
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 2.5f, 1e-5f);
  box->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit)) << "disabled ones drop out at once";
  app->scene().DestroyImmediate(box->gameObject());
  app->RunSeconds(0.05);
  // The collider was disabled before it was destroyed and still leaves nothing behind in the
  // world.
  EXPECT_EQ(world().colliderCount(), 0);
}

TEST_F(CollisionWorldTest, AllHitsNearestFirstWithMasksAndTriggers) {
  Make<SphereCollider>("a", {0, 0, 3});
  Make<BoxCollider>("b", {0, 0, 6}, 8);
  Make<SphereCollider>("ignored", {0, 0, 9}, LayerMask::kIgnoreRaycastLayer);
  auto* t = Make<BoxCollider>("trigger", {0, 0, 12});
  t->isTrigger = true;
  Ray ray({0, 0, 0}, {0, 0, 1});
  auto names = [](const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.gameObject()->name());
    return out;
  };
  using Names = std::vector<std::string>;
  // Without a mask the query leaves out the ignore-raycast layer; the next one names all layers
  // and so finds that sphere as well.
  EXPECT_EQ(names(Physics::RaycastAll(ray)), (Names{"a", "b", "trigger"}));
  EXPECT_EQ(names(Physics::RaycastAll(ray, 1e30f, LayerMask::kEverything)),
            (Names{"a", "b", "ignored", "trigger"}));
  EXPECT_EQ(names(Physics::RaycastAll(ray, 10, LayerMask::GetMask(8))), (Names{"b"}));
  // The sphere touches the box at 5.5 - 0.3 = 5.2, within the reach of 7, while the trigger's face
  // is at 11.5.
  EXPECT_EQ(names(Physics::SphereCastAll(ray, 0.3f, 7)), (Names{"a", "b"}));
  world().queriesHitTriggers = false;
  // 0.9 beside the centres, the cast sphere still touches both, since 0.5 + 0.5 is 1. It would
  // touch the trigger box too if triggers were counted.
  EXPECT_EQ(names(Physics::SphereCastAll(Ray({0.9f, 0, 0}, {0, 0, 1}), 0.5f)), (Names{"a", "b"}));
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 12}, 0.1f).empty());
  world().queriesHitTriggers = true;
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 12}, 0.1f).size(), 1u);
  EXPECT_TRUE(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, -1})).empty());
}

TEST_F(CollisionWorldTest, TheLayerMatrixTurnsPairsOff) {
  // Makes a trigger sphere that counts its enters and exits. The three spheres stand half a unit
  // apart, so the bullet overlaps both others from the start and the layers decide what is
  // reported. Fish and wall have no body, so that pair stays silent.
  auto make = [&](const char* name, float x, int layer, bool body) {
    auto* c = Make<SphereCollider>(name, {x, 0, 0}, layer);
    c->isTrigger = true;
    if (body) c->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
    struct Count : Component {
      int enters = 0, exits = 0;
      void OnTriggerEnter(Collider*) override { ++enters; }
      void OnTriggerExit(Collider*) override { ++exits; }
    };
    return c->gameObject()->AddComponent<Count>();
  };
  auto* bullet = make("bullet", 0, 10, true);
  auto* fish = make("fish", 0.5f, 9, false);
  auto* wall = make("wall", -0.5f, 11, false);
  world().IgnoreLayerCollision(10, 11);
  // The matrix is symmetric: the pair was set as 10, 11 and is asked for as 11, 10.
  EXPECT_TRUE(world().GetIgnoreLayerCollision(11, 10));
  world().Step(0.02f);
  EXPECT_EQ(bullet->enters, 1);  // the fish only
  EXPECT_EQ(fish->enters, 1);
  EXPECT_EQ(wall->enters, 0);
  // Turning the bullet-fish pair off ends that contact; turning the wall back on starts one.
  world().IgnoreLayerCollision(10, 9);
  world().IgnoreLayerCollision(10, 11, false);
  world().Step(0.02f);
  EXPECT_EQ(fish->exits, 1);
  EXPECT_EQ(wall->enters, 1);
  // Only bit 9, the fish, is cleared; bit 11 is back since the wall was turned on again.
  EXPECT_EQ(world().CollisionMask(10), ~((1u << 9)));
  EXPECT_THROW(world().IgnoreLayerCollision(32, 0), std::invalid_argument);
}

TEST_F(CollisionWorldTest, LayerNamesAndTheirSettingsText) {
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(LayerMask::NameToLayer("Ground"), -1);
  // Spaces around numbers and names are ignored. A pair may mix names and numbers and may name one
  // layer twice, which turns off contacts within it. The names given here already hold for the
  // pairs in the same call.
  world().ApplyLayerSettings(" 8:Ground, 9 : Fish ", "Ground:Fish, 9:9, UI:31");
  EXPECT_EQ(LayerMask::NameToLayer("Ground"), 8);
  EXPECT_EQ(LayerMask::LayerToName(9), "Fish");
  // An unknown name adds no bit, so the mask has just layers 8 and 9.
  EXPECT_EQ(LayerMask::GetMask({"Ground", "Fish", "nothing"}), (1 << 8) | (1 << 9));
  EXPECT_TRUE(world().GetIgnoreLayerCollision(9, 8));
  EXPECT_TRUE(world().GetIgnoreLayerCollision(9, 9));
  EXPECT_TRUE(world().GetIgnoreLayerCollision(31, 5));
  EXPECT_FALSE(world().GetIgnoreLayerCollision(8, 8));
  struct Bad {
    const char* names;
    const char* pairs;
    const char* message;
  } bad[] = {
      {"8", "", "\"8\" is not of the form A:B"},
      {"32:Far", "", "\"32\" is not a layer number 0..31"},
      {"5:Menu", "", "layer 5 is the built-in \"UI\""},
      {"8:", "", "layer 8 has no name"},
      {"8:A, 8:B", "", "layer 8 named twice"},
      {"8:A, 9:A", "", "\"A\" names two layers"},
      {"8:Water", "", "\"Water\" is built in"},
      {"", "Ground:8", "\"Ground\" is neither a layer number 0..31 nor a layer name"},
      {"", "1:2:3", "is not of the form A:B"},
  };
  for (auto& b : bad) {
    SCOPED_TRACE(b.message);
    try {
      // The names are parsed first because the pairs may use them. They come from this text alone:
      // "Ground" is refused beside an empty list, although the world was given that name above.
      auto names = ParseLayerNames(b.names);
      ParseIgnoredLayerCollisions(b.pairs, names);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

// Many moving colliders: the world finds exactly the pairs and hits that testing every pair and
// every collider finds.
TEST_F(CollisionWorldTest, AgreesWithTestingEveryPairAmongManyMovingColliders) {
  std::vector<Collider*> all;
  uint32_t seed = 12345;
  // A small generator with a fixed start, so each run builds the same scene. The multiplication
  // wraps at 32 bits, and the upper 24 bits over 2^24 give a value from 0 up to but not including
  // 1, which a float holds exactly.
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  // Holds the ids of the colliders touching right now: an enter adds one and an exit takes it out
  // again.
  struct Count : Component {
    std::set<int> touching;
    void OnTriggerEnter(Collider* o) override { touching.insert(o->GetInstanceID()); }
    void OnTriggerExit(Collider* o) override { touching.erase(o->GetInstanceID()); }
  };
  for (int i = 0; i < 300; ++i) {
    SceneObject* o = app->scene().CreateObject("c" + std::to_string(i));
    // Spread over a 20 by 20 field at height 0, which is crowded enough for 300 colliders to
    // overlap often.
    o->node()->SetPosition({rnd() * 20, 0, rnd() * 20});
    o->node()->SetEulerAngles({0, rnd() * 360, 0});
    Collider* c;
    if (i % 3 == 0) {
      auto* b = o->AddComponent<BoxCollider>();
      b->size = {0.5f + rnd(), 1, 0.5f + rnd()};
      c = b;
    } else if (i % 3 == 1) {
      auto* s = o->AddComponent<SphereCollider>();
      s->radius = 0.2f + rnd() * 0.6f;
      c = s;
    } else {
      auto* k = o->AddComponent<CapsuleCollider>();
      k->radius = 0.2f + rnd() * 0.3f;
      k->height = 1 + rnd() * 2;
      k->direction = 2;
      c = k;
    }
    // Triggers with kinematic bodies: overlapping pairs report, and nothing is pushed away from
    // its place.
    c->isTrigger = true;
    o->AddComponent<Rigidbody>()->isKinematic = true;
    o->AddComponent<Count>();
    all.push_back(c);
  }
  auto touching = [](Collider* a, Collider* b) {
    // Sphere-ish test by closest points, refined both ways: exact for spheres and capsules
    // against anything convex within the tolerance used here.
    Vector3 p = a->worldCenter();
    // Projects the point onto b and back onto a, again and again. For convex shapes this closes in
    // on the two nearest points, and what is left between them is the gap.
    for (int k = 0; k < 32; ++k) p = a->ClosestPoint(b->ClosestPoint(p));
    return glm::distance(a->ClosestPoint(p), b->ClosestPoint(p)) < 1e-3f;
  };
  for (int round = 0; round < 3; ++round) {
    world().Step(0.02f);
    int mismatches = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      auto& seen = all[i]->gameObject()->GetComponent<Count>()->touching;
      // Both orders of a pair are looked at, because each side keeps its own set.
      for (size_t j = 0; j < all.size(); ++j) {
        if (i == j) continue;
        bool expected = touching(all[i], all[j]);
        bool got = seen.count(all[j]->GetInstanceID()) != 0;
        // Pairs that only graze (within 2 mm) may go either way; near-parallel shapes need many
        // rounds of projection to show how close they are.
        if (expected != got) {
          Vector3 p = all[i]->worldCenter();
          for (int k = 0; k < 20000; ++k) p = all[i]->ClosestPoint(all[j]->ClosestPoint(p));
          float gap = glm::distance(all[i]->ClosestPoint(p), all[j]->ClosestPoint(p));
          if (gap > 2e-3f) {
            ++mismatches;
            ADD_FAILURE() << all[i]->TypeName() << " " << all[j]->TypeName() << " expected " << expected
                          << " gap " << gap;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "round " << round;
    for (int k = 0; k < 20; ++k) {
      // Rays start just outside the field and cross it towards larger z, at most half a unit
      // sideways for each unit forward, at the height of the colliders' centres.
      Ray ray({rnd() * 20, 0, -1}, {rnd() - 0.5f, 0, 1});
      std::vector<RaycastHit> every;
      for (Collider* c : all) {
        RaycastHit h;
        // Asks the collider itself, past the world's own search, which makes this the reference
        // for the comparison.
        if (c->Raycast(ray, 100, h)) every.push_back(h);
      }
      // RaycastAll gives the nearest hit first, so the reference list has to be in the same order.
      std::sort(every.begin(), every.end(), [](auto& x, auto& y) { return x.distance < y.distance; });
      auto got = Physics::RaycastAll(ray, 100);
      // An ASSERT, because the loop below indexes both lists by the size of one.
      ASSERT_EQ(got.size(), every.size());
      for (size_t h = 0; h < got.size(); ++h) EXPECT_EQ(got[h].collider, every[h].collider);
    }
    // Moved only after the rays, so the colliders and the world were compared at the same places.
    // The step of the next round then has contacts to begin and to end.
    for (Collider* c : all)
      c->node()->SetPosition(c->node()->position() + Vector3(rnd() - 0.5f, 0, rnd() - 0.5f));
  }
}

}  // namespace
