// Tween handles and cameras as scripts see them.
#include <gtest/gtest.h>

#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "tests/support/LuaFixture.h"

namespace shoal::lua {
namespace {

class TweenBindingTest : public test::LuaTest {
 protected:
  // A sixteenth of a second is exact in binary, so frame times add up without rounding: 8 frames
  // are exactly the 0.5 seconds of the first tween.
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.0625; }
  void SetUp() override {
    // Must come first, as app and env are used right after it.
    test::LuaTest::SetUp();
    app->RunFrames(1);  // the first frame has no frame time
    node = app->scene().CreateObject("mover")->node();
    // A helper standing in for the scene helpers that hand out tweens.
    env->StaticTable("T").Function("Move", [](engine::Node* n, float x, float seconds) -> engine::TweenPtr {
      auto t = engine::tween::DOMove(n, {x, 0, 0}, seconds);
      // Makes progress proportional to time.
      t->SetEase(engine::Ease::Linear);
      return t;
    });
    env->SetGlobal("mover", node);
  }
  // A plain pointer to a node that belongs to the scene.
  engine::Node* node = nullptr;
};

TEST_F(TweenBindingTest, HandlesPauseResumeKillAndCompleteInTheTweenPhase) {
  ASSERT_EQ(Run(R"(
    done = 0
    t = T.Move(mover, 4, 0.5)
    t:OnComplete(function() done = done + 1 end)
    playing = t:IsPlaying()
    t:Pause()
    paused = t:IsPlaying()
  )"),
            "");
  EXPECT_TRUE(env->GetGlobal<bool>("playing"));
  EXPECT_FALSE(env->GetGlobal<bool>("paused"));
  // A quarter of a second passes while paused, and the node must not move.
  app->RunFrames(4);
  EXPECT_EQ(node->position().x, 0);
  ASSERT_EQ(Run("t:Play()"), "");
  // The pause used up none of the tween's time, so it needs its full 0.5 seconds from here to
  // reach 4 and call the completion once.
  app->RunFrames(8);
  EXPECT_FLOAT_EQ(node->position().x, 4);
  EXPECT_EQ(env->GetGlobal<int>("done"), 1);
  // Kill() drops u without its completion, so done stays 1 and does not become 11. Kill(true)
  // first takes v to its end, x = 8, and runs its completion. The error raised there is logged and
  // does not reach this script, so Run still returns an empty string.
  ASSERT_EQ(Run(R"(
    active = t:IsActive()
    t:Kill() t:Play()  -- an ended tween takes every call quietly
    u = T.Move(mover, 0, 1):OnComplete(function() done = done + 10 end)
    v = T.Move(mover, 8, 1):OnComplete(function() error("boom") end)
    u:Kill()
    v:Kill(true)
  )"),
            "");
  EXPECT_FALSE(env->GetGlobal<bool>("active"));
  EXPECT_EQ(env->GetGlobal<int>("done"), 1);
  EXPECT_FLOAT_EQ(node->position().x, 8);
  EXPECT_TRUE(log->Contains("boom")) << "a failing completion is logged";
  // An unknown loop type is refused as an error.
  EXPECT_NE(Run("T.Move(mover, 1, 1):SetLoops(2, 7)").find("loop type"), std::string::npos);
}

TEST_F(TweenBindingTest, MainCameraConvertsForScripts) {
  engine::SceneObject* o = app->scene().CreateObject("Main Camera");
  o->tag = "MainCamera";
  o->node()->SetPosition({0, 0, -10});
  auto* cam = o->AddComponent<engine::Camera>();
  cam->orthographic = true;
  // A square screen makes the view as wide as it is high, so the same half-size holds on both
  // axes.
  app->Get<engine::Screen>().SetResolution(1000, 1000);
  // The view first reaches 5 units from its centre, so world x = 5 lies on the right edge,
  // viewport 1, and z is the distance from the camera at -10, which is 10. The top middle of the
  // screen gives a ray starting at y = 5. After the size becomes 10, world y = 10 is the top edge,
  // pixel 1000.
  ASSERT_EQ(Run(R"(
    local c = Camera.main
    local v = c:WorldToViewportPoint(Vector3(5, 0, 0))
    vx, vz = v.x, v.z
    local r = c:ScreenPointToRay(Vector3(500, 1000, 0))
    ry, dz = r.origin.y, r.direction.z
    c.orthographicSize = 10
    size = c:WorldToScreenPoint(Vector3(0, 10, 0)).y
  )"),
            "");
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("vx"), 1);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("vz"), 10);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("ry"), 5);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("dz"), 1);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("size"), 1000);
}

}  // namespace
}  // namespace shoal::lua
