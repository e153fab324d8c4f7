/*
 * Drives bullets through fixed frames and checks how they bounce, expire, home in on a target and
 * report to scripts. Each case places a bullet with Fire, runs frames and reads back its yaw,
 * position and last wall. The last wall is the state that links one bounce to the next: the same
 * wall is ignored until another one has been hit. Expired or released bullets go to the shared
 * pool under their path, and contacts pass from the collision world to Lua functions.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "scene/Scene_lua.h"
#include "scene/bulletcontrol.h"
#include "scriptapi/PoolCache.h"
#include "tests/support/LuaFixture.h"

using namespace shoal;
using engine::Vector3;

namespace {

// The default battle field: an orthographic main camera at z = 0 with half-height 6.4 (so the near
// line is z = 0); frames of 1/20 s.
class BulletTest : public test::LuaTest {
 protected:
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.05; }
  void Bind(lua::LuaEnv& e) override { BindSceneForScripts(e); }
  void SetUp() override {
    // The base SetUp has to run first, because the camera is created in the scene of the app it
    // provides.
    test::LuaTest::SetUp();
    engine::SceneObject* c = app->scene().CreateObject("Main Camera");
    c->tag = "MainCamera";
    camera = c->AddComponent<engine::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 6.4f;
  }
  // A bullet at `p` heading along the Euler angle `yaw` (0: +z, 90: +x).
  bulletcontrol* Fire(Vector3 p, float yaw, float speed = 0) {
    engine::SceneObject* o = app->scene().CreateObject("bullet");
    o->node()->SetPosition(p);
    o->node()->SetEulerAngles({0, yaw, 0});
    auto* b = o->AddComponent<bulletcontrol>();
    b->speed = speed;
    return b;
  }
  // Angles come back in the range 0 to 360, so a bullet turned to face -x reads as 270 and not
  // -90.
  static float Yaw(bulletcontrol* b) { return b->node()->eulerAngles().y; }
  engine::Camera* camera = nullptr;
};

TEST_F(BulletTest, BouncesOffTheRightWallOnceWhileStillBeyondIt) {
  bulletcontrol* b = Fire({3.6f, 0, 5}, 90);
  app->RunFrames(1);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kRight);
  EXPECT_NEAR(b->reflect.x, -1, 1e-5);
  EXPECT_NEAR(Yaw(b), 270, 1e-3);
  // Next frame at x = 3.7, still beyond the wall, now heading left: no second bounce.
  b->node()->SetPosition({3.7f, 0, 5});
  // Bouncing off the right wall again would turn 45 into 315, so an unchanged yaw shows that the
  // repeat was ignored.
  b->node()->SetEulerAngles({0, 45, 0});
  app->RunFrames(1);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kRight);
  EXPECT_NEAR(Yaw(b), 45, 1e-3);
}

TEST_F(BulletTest, WallsAlternateAndTheRightWallCountsAgainAfterAnother) {
  bulletcontrol* b = Fire({3.6f, 0, 5}, 45);
  app->RunFrames(1);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kRight);
  EXPECT_NEAR(Yaw(b), 315, 1e-3);         // (+x, +z) reflected to (-x, +z)
  b->node()->SetPosition({3.6f, 0, 20});  // beyond the far line 19.91326 and the right wall
  app->RunFrames(1);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kFar);
  EXPECT_NEAR(Yaw(b), 225, 1e-3);  // (-x, +z) reflected to (-x, -z)
  // The last wall is now the far one, so the right wall counts again at the same x of 3.6 that was
  // ignored a frame earlier.
  b->node()->SetPosition({3.6f, 0, 5});
  app->RunFrames(1);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kRight);
  b->node()->SetPosition({0, 0, -0.1f});  // the near line is z = 0 with this camera
  app->RunFrames(1);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kNear);
  EXPECT_FLOAT_EQ(b->_z, 0);
  // Setting a bullet up anew clears its last wall, so a bullet taken from the pool can bounce off
  // any wall first.
  b->SetParmas(0, "bullet/b1", false, nullptr);
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kNone);
}

TEST_F(BulletTest, WallThresholdsAreStrictWithTheFarLineInDoublePrecision) {
  // `last` is the wall hit before and `wall` the expected result: 1 right, 2 left, 3 far, 4 near,
  // -1 none. The far line shifts with nearZ: it is 19.91326 for nearZ 0 but lies between 23.39 and
  // 23.41 for nearZ 10. The near line does not follow nearZ all the way down, since z = -9.61 is
  // already past it when nearZ is -20. In the final row the right wall is skipped as the last one,
  // so the far wall is reported.
  struct Case {
    float x, z, nearZ;
    int32_t last, wall;
  } cases[] = {
      {3.5f, 5, 0, -1, -1},
      {3.5001f, 5, 0, -1, 1},
      {-3.5f, 5, 0, -1, -1},
      {-3.5001f, 5, 0, 1, 2},
      {0, 19.91326f, 0, -1, -1},
      // 19.91326f is 19.9132595: not beyond the double 19.91326.
      {0, 19.91327f, 0, -1, 3},
      {0, 23.41f, 10, -1, 3},
      {0, 23.39f, 10, -1, -1},
      {0, 9.99f, 10, -1, 4},
      {0, -9.61f, -20, -1, 4},
      {0, -0.01f, 0, 4, -1},
      {3.6f, 25, 0, 1, 3},
  };
  for (const Case& c : cases) {
    Vector3 n;
    EXPECT_EQ(bulletcontrol::BounceWall(c.x, c.z, c.nearZ, c.last, n), c.wall)
        << "x=" << c.x << " z=" << c.z << " near=" << c.nearZ << " last=" << c.last;
  }
  // The near line follows the camera: z - (half-height - 6.4).
  camera->node()->SetPosition({0, 0, 2});
  // Gives 2 - (8 - 6.4) = 0.4 for the near line.
  camera->orthographicSize = 8;
  bulletcontrol* b = Fire({0, 0, 5}, 0);
  app->RunFrames(1);
  EXPECT_NEAR(b->_z, 0.4f, 1e-5);
}

TEST_F(BulletTest, PiercingBulletNeverBouncesAndReturnsToThePoolAfterThreeSeconds) {
  bulletcontrol* b = Fire({3.6f, 0, 5}, 90, 1);
  b->SetParmas(0, "bullet/b1", true, nullptr);
  app->RunFrames(1);  // the first frame has no time
  app->RunSeconds(2.9);
  EXPECT_TRUE(b->gameObject()->activeSelf());
  EXPECT_EQ(b->TriggerDir, bulletcontrol::kNone);
  // 2.9 seconds at speed 1 carry the bullet from 3.6 to 6.5, well past the wall at 3.5. The
  // tolerance of 0.06 allows for one frame's travel of 0.05.
  EXPECT_NEAR(b->node()->position().x, 6.5f, 0.06f);
  // Brings the total to 3.05 seconds, just over the three-second life.
  app->RunSeconds(0.15);
  EXPECT_FALSE(b->gameObject()->activeSelf());
  EXPECT_EQ(PoolCache::Instance()->PooledCount("bullet/b1"), 1u);
  EXPECT_FLOAT_EQ(b->ExitTime, 3);
}

TEST_F(BulletTest, HomingBulletsFaceTheTargetAtBulletHeight) {
  engine::SceneObject* fish = app->scene().CreateObject("fish");
  fish->node()->SetPosition({4, 3, 9});
  bulletcontrol* b = Fire({0, 0.45f, 5}, 0);
  // The target is (4, 2.55, 4) away. The height difference is dropped, so the bullet turns to yaw
  // 45 and stays level.
  b->SetParmas(7, "bullet/b1", false, fish->node());
  app->RunFrames(1);
  Vector3 f = b->node()->forward();
  EXPECT_NEAR(f.y, 0, 1e-5);
  EXPECT_NEAR(f.x, f.z, 1e-5);  // (4, 4) away in x and z
}

TEST_F(BulletTest, ALayerNineContactReachesTheScriptThroughTheCollisionWorld) {
  bulletcontrol* b = Fire({0, 0, 5}, 0);
  b->gameObject()->AddComponent<engine::SphereCollider>()->isTrigger = true;
  auto* body = b->gameObject()->AddComponent<engine::Rigidbody>();
  // A kinematic trigger without gravity is neither pushed nor pulled down, so the bullet stays in
  // place while contacts are still reported.
  body->isKinematic = true;
  body->useGravity = false;
  engine::SceneObject* fish = app->scene().CreateObject("fish_3");
  fish->layer = 9;
  fish->node()->SetPosition({0, 0, 5.5f});
  fish->AddComponent<engine::BoxCollider>();
  engine::SceneObject* rock = app->scene().CreateObject("rock");
  // The rock is as far from the bullet as the fish, 0.5 along z, but on layer 3. A single hit
  // therefore shows that the layer decides what reaches the script.
  rock->layer = 3;
  rock->node()->SetPosition({0, 0, 4.5f});
  rock->AddComponent<engine::BoxCollider>();
  env->SetGlobal("b", b);
  ASSERT_EQ(Run(R"(
    updates, hits = 0, {}
    b:SetDelegate(function() updates = updates + 1 end, function(o) hits[#hits + 1] = o.name end)
  )"),
            "");
  app->RunFrames(3);
  ASSERT_EQ(Run("count, first = #hits, hits[1]"), "");
  // One hit against three updates: a lasting contact is reported when it begins, while the update
  // function runs in each frame.
  EXPECT_EQ(env->GetGlobal<int>("count"), 1);
  EXPECT_EQ(env->GetGlobal<std::string>("first"), "fish_3");
  EXPECT_EQ(env->GetGlobal<int>("updates"), 3);

  // Without a TriggerEnter function the contact is an error in the log, not a crash.
  b->SetDelegate(nullptr, nullptr);
  // Moving the fish away for two frames ends the contact, so that its return counts as a new one.
  fish->node()->SetPosition({0, 0, 50});
  app->RunFrames(2);
  fish->node()->SetPosition({0, 0, 5.5f});
  app->RunFrames(2);
  bool logged = false;
  for (const std::string& line : log->Texts(engine::LogLevel::Error))
    logged = logged || line.find("bulletcontrol.TriggerEnter: no function set") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(BulletTest, AnUpdateFunctionThatPoolsTheBulletStopsItsFrame) {
  bulletcontrol* b = Fire({0, 0, 5}, 0, 10);
  // The callback releases its own bullet in the middle of that bullet's update, so the rest of the
  // update has to cope with an object that is already pooled.
  b->updateCB = [b] { PoolCache::Instance()->RealseObj("bullet/b1", b->gameObject()); };
  app->RunFrames(3);
  EXPECT_EQ(PoolCache::Instance()->PooledCount("bullet/b1"), 1u);
  // A frame of movement would add 10 * 0.05 = 0.5 to z. Staying at 5, with a pool count of 1,
  // shows that the bullet neither moved on nor was released twice.
  EXPECT_FLOAT_EQ(b->node()->position().z, 5);
}

}  // namespace
