#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/gui/GUI.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "scene/SceneBehaviours.h"
#include "tests/support/AppFixture.h"

using namespace shoal;
using engine::Vector3;

namespace {

class BehavioursTest : public test::AppTest {
 protected:
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.125; }
  engine::SceneObject* Make(const std::string& name, Vector3 p = {0, 0, 0}) {
    engine::SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetPosition(p);
    return o;
  }
};

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST_F(BehavioursTest, FollowSitsBelowItsFollowerAndParksWhenItIsGone) {
  engine::SceneObject* fish = Make("fish_12", {1, 2, 3});
  engine::SceneObject* chest = Make("a_baoxiangyao_3", {1, 2, 3});
  auto* shadow = Make("shadow")->AddComponent<follow>();
  shadow->follower = fish->node();
  auto* chestShadow = Make("shadow")->AddComponent<follow>();
  chestShadow->follower = chest->node();
  app->RunFrames(1);
  ExpectNear(shadow->node()->position(), {1, 2 - 0.348f, 3 - 0.18f});
  ExpectNear(chestShadow->node()->position(), {1, 2 - 1.348f, 3 - 0.18f});

  fish->SetActive(false);
  app->RunFrames(1);
  ExpectNear(shadow->node()->position(), {0, 9999, 0});
  fish->SetActive(true);
  app->RunFrames(1);
  ExpectNear(shadow->node()->position(), {1, 2 - 0.348f, 3 - 0.18f});

  app->scene().Destroy(fish);
  app->RunFrames(2);
  ExpectNear(shadow->node()->position(), {0, 9999, 0});
}

TEST_F(BehavioursTest, GameCameraKeepsTheFirstFrameOffset) {
  engine::SceneObject* target = Make("player", {1, 2, 10});
  auto* cam = Make("camera", {0, 5, 0})->AddComponent<GameCameraCtrl>();
  cam->Target = target->node();
  app->RunFrames(1);
  EXPECT_FLOAT_EQ(cam->Z, 10);
  target->node()->SetPosition({3, 2, 12});
  app->RunFrames(1);
  ExpectNear(cam->node()->position(), {0, 5, 2});  // frozeX keeps its own x
  cam->frozeX = false;
  app->RunFrames(1);
  ExpectNear(cam->node()->position(), {2, 5, 2});
}

TEST_F(BehavioursTest, RotateTurnsAHundredDegreesASecond) {
  engine::SceneObject* o = Make("coin");
  o->node()->SetEulerAngles({0, 10, 0});
  o->AddComponent<Rotate>();
  app->RunFrames(1);  // first frame: no time has passed
  app->RunFrames(4);  // half a second
  EXPECT_NEAR(o->node()->eulerAngles().y, 60, 1e-3);
}

TEST_F(BehavioursTest, FPSDisplayConvergesAndShowsNothingInTheFirstSecond) {
  app->manualClock()->SetStep(0.02);
  Make("fps")->AddComponent<FPSDisplay>();
  auto& gui = app->Get<engine::GUIRecorder>();
  app->RunFrames(20);
  ASSERT_FALSE(gui.lastFrame().empty());
  EXPECT_EQ(gui.lastFrame().back().kind, engine::GUICommand::Box);
  EXPECT_EQ(gui.lastFrame().back().text, "");
  EXPECT_EQ(gui.lastFrame().back().rect.y, 100);
  app->RunFrames(400);
  EXPECT_EQ(gui.lastFrame().back().text, "20.0 ms (50 fps)");
  EXPECT_EQ(FPSDisplay::Format(1.0f / 60), "16.7 ms (60 fps)");
}

TEST_F(BehavioursTest, ProgressBarSizesItsFill) {
  engine::SceneObject* fill = app->scene().CreateObject("fill", nullptr, true);
  fill->rectNode()->sizeDelta = {400, 20};
  engine::SceneObject* bar = Make("bar");
  bar->SetActive(false);
  auto* progress = bar->AddComponent<ProgressBar>();
  progress->loading = fill->rectNode();
  bar->SetActive(true);
  progress->value = 0.25f;
  app->RunFrames(1);
  EXPECT_EQ(fill->rectNode()->sizeDelta, engine::Vector2(100, 20));
  progress->value = 1;
  app->RunFrames(1);
  EXPECT_EQ(fill->rectNode()->sizeDelta, engine::Vector2(400, 20));
}

TEST_F(BehavioursTest, CompatibilitySwitchIsPerApp) {
  EXPECT_FALSE(UICompatibility::GetCompatibility());
  UICompatibility::SetCompatibility(true);
  EXPECT_TRUE(UICompatibility::GetCompatibility());
}

}  // namespace
