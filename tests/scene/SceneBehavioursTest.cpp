/*
 * Runs scene behaviours inside an app whose clock moves by a fixed step, then checks the
 * positions, textures, vertices and GUI text they leave behind. A test builds objects, attaches a
 * component, sets its public fields and runs frames; a field changed between two RunFrames calls
 * takes effect in the next one. Expected numbers are mostly a rate times elapsed time, so they
 * depend on the step and the frame count. The first frame of an app adds no time, which the timed
 * tests allow for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/gui/GUI.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "scene/SceneBehaviours.h"
#include "scriptapi/PoolCache.h"
#include "tests/support/AppFixture.h"

using namespace shoal;
using engine::Vector3;

namespace {

class BehavioursTest : public test::AppTest {
 protected:
  // An eighth of a second is exact in binary, so steps add up without rounding: four frames are
  // exactly 0.5 s.
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.125; }
  engine::SceneObject* Make(const std::string& name, Vector3 p = {0, 0, 0}) {
    // No parent is passed, so these objects are scene roots; tests that need a hierarchy call
    // CreateObject themselves.
    engine::SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetPosition(p);
    return o;
  }
};

// Compares by component with a tolerance, because sums such as 2 - 0.348f are not exact in float.
// A mismatch is reported but does not stop the test.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST_F(BehavioursTest, FollowSitsBelowItsFollowerAndParksWhenItIsGone) {
  engine::SceneObject* fish = Make("fish_12", {1, 2, 3});
  // Stands at the same place as the fish and differs from it in name alone, yet its shadow hangs a
  // full unit lower: y is 2 - 1.348 instead of 2 - 0.348.
  engine::SceneObject* chest = Make("a_baoxiangyao_3", {1, 2, 3});
  auto* shadow = Make("shadow")->AddComponent<follow>();
  shadow->follower = fish->node();
  auto* chestShadow = Make("shadow")->AddComponent<follow>();
  chestShadow->follower = chest->node();
  app->RunFrames(1);
  ExpectNear(shadow->node()->position(), {1, 2 - 0.348f, 3 - 0.18f});
  ExpectNear(chestShadow->node()->position(), {1, 2 - 1.348f, 3 - 0.18f});

  // An inactive follower counts as gone but is not forgotten: the shadow parks at y 9999 and
  // returns to its offset once the fish is active again.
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

TEST_F(BehavioursTest, ACloudWhoseFollowerIsGoneGoesBackToItsPool) {
  engine::SceneObject* fish = Make("fish");
  // The name decides the outcome: the cloud is pooled under "Enemy/Cloud", which is this name
  // without its "(Clone)" suffix, whereas the plain shadow of the previous test was parked.
  engine::SceneObject* cloud = Make("Enemy/Cloud(Clone)");
  cloud->AddComponent<follow>()->follower = fish->node();
  app->RunFrames(1);
  app->scene().Destroy(fish);
  app->RunFrames(2);
  EXPECT_FALSE(cloud->activeSelf());
  EXPECT_EQ(PoolCache::Instance()->PooledCount("Enemy/Cloud"), 1u);
}

TEST_F(BehavioursTest, ShadowsShowTheirTexturesAndTheBackgroundScrolls) {
  // The textures are told apart by name, so their size and pixels do not matter here.
  auto tex = [](const char* name) { return std::make_shared<engine::Texture2D>(4, 4, name); };
  // spriteshadow: its texture on its renderer every frame.
  engine::SceneObject* s = Make("shadow");
  auto* sr = s->AddComponent<engine::SpriteRenderer>();
  s->AddComponent<spriteshadow>()->t = tex("rt");
  app->RunFrames(1);
  ASSERT_TRUE(sr->material.mainTexture);
  EXPECT_EQ(sr->material.mainTexture->name(), "rt");

  // spriteshadowEnemy: the texture named after the enemy (grandparent "Enemy/fish12(Clone)").
  engine::SceneObject* enemy = Make("Enemy/fish12(Clone)");
  engine::SceneObject* body = app->scene().CreateObject("body", enemy->node());
  engine::SceneObject* shadow = app->scene().CreateObject("shadow", body->node());
  engine::SceneObject* g1 = app->scene().CreateObject("g1", enemy->node());
  // A deliberate tilt, so that the check for 0 below proves the component resets the rotation.
  g1->node()->SetEulerAngles({0, 30, 0});
  auto* er = shadow->AddComponent<engine::SpriteRenderer>();
  auto* cam = Make("shadowCam")->AddComponent<engine::Camera>();
  auto* se = shadow->AddComponent<spriteshadowEnemy>();
  // The match sits in the middle, so a component that simply took the first or last entry would
  // fail.
  se->showTex = {tex("fish11"), tex("fish12"), tex("fish13")};
  se->ca = cam;
  se->g1 = g1->node();
  app->RunFrames(1);
  EXPECT_EQ(se->name, (std::vector<std::string>{"Enemy", "fish12"}));
  ASSERT_TRUE(cam->targetTexture);
  EXPECT_EQ(cam->targetTexture->name(), "fish12");
  // The camera's target and the shadow's texture must be the same object, not two of one name:
  // what the camera draws is what the shadow shows.
  EXPECT_EQ(er->material.mainTexture, cam->targetTexture);
  EXPECT_NEAR(g1->node()->eulerAngles().y, 0, 1e-4);

  // A name without "/" is an error in the log, not a crash.
  engine::SceneObject* odd = Make("fish(Clone)");
  engine::SceneObject* mid = app->scene().CreateObject("mid", odd->node());
  auto* bad = app->scene().CreateObject("shadow", mid->node())->AddComponent<spriteshadowEnemy>();
  bad->showTex = {tex("fish")};
  app->RunFrames(1);
  // The list holds a "fish" texture, but with no "/" in the enemy's name none is chosen and tt
  // stays null.
  EXPECT_FALSE(bad->tt);

  engine::SceneObject* bg = Make("bg");
  auto* bgr = bg->AddComponent<engine::SpriteRenderer>();
  bg->AddComponent<BackgroundScroller>()->scrollVelocity = {0.5f, -1};
  // Frames have already run in this test, so all four count: x is 0.5 * 0.5 = 0.25 and y is -1 *
  // 0.5 = -0.5. The negative offset is kept as it is, not wrapped into 0..1.
  app->RunFrames(4);  // half a second
  EXPECT_NEAR(bgr->material.mainTextureOffset.x, 0.25f, 1e-5);
  EXPECT_NEAR(bgr->material.mainTextureOffset.y, -0.5f, 1e-5);
}

TEST_F(BehavioursTest, TheScrolledMaterialIsDrawnRepeatingAcrossItsSeam) {
  app->Get<engine::Screen>().SetResolution(720, 1280);  // the default view: 128 px a unit
  auto tex = std::make_shared<engine::Texture2D>(100, 100, "sea");
  engine::SceneObject* bg = Make("bg");
  auto* r = bg->AddComponent<engine::SpriteRenderer>();
  r->material.mainTexture = tex;
  bg->AddComponent<BackgroundScroller>()->scrollVelocity = {0.5f, 0};
  auto& g = app->Get<engine::Graphics>();
  app->RunFrames(1);
  ASSERT_EQ(g.lastFrame().vertices().size(), 4u);  // no offset yet: one quad of the whole texture
  EXPECT_EQ(g.lastFrame().commands()[0].texture, tex);
  app->RunFrames(4);  // half a second: u is offset by 0.25
  const auto& v = g.lastFrame().vertices();
  ASSERT_EQ(v.size(), 8u);
  // The first part shows u 0.25..1 over three quarters of the quad, the second u 0..0.25.
  EXPECT_NEAR(v[0].uv.x, 0.25f, 1e-5);
  EXPECT_NEAR(v[1].uv.x, 1, 1e-5);
  // The whole quad is one unit, 128 px: three quarters of it is 96 px and the remaining quarter 32
  // px. The last check makes the two parts meet without a gap.
  EXPECT_NEAR(v[1].position.x - v[0].position.x, 96, 1e-3);
  EXPECT_NEAR(v[4].uv.x, 0, 1e-5);
  EXPECT_NEAR(v[5].uv.x, 0.25f, 1e-5);
  EXPECT_NEAR(v[5].position.x - v[4].position.x, 32, 1e-3);
  EXPECT_NEAR(v[4].position.x, v[1].position.x, 1e-3);
}

TEST_F(BehavioursTest, GameCameraKeepsTheFirstFrameOffset) {
  engine::SceneObject* target = Make("player", {1, 2, 10});
  auto* cam = Make("camera", {0, 5, 0})->AddComponent<GameCameraCtrl>();
  cam->Target = target->node();
  app->RunFrames(1);
  // Z is the target's z minus the camera's at the first frame, 10 - 0. After the target moves to z
  // 12 the camera stands at 12 - 10 = 2, while its y stays 5.
  EXPECT_FLOAT_EQ(cam->Z, 10);
  target->node()->SetPosition({3, 2, 12});
  app->RunFrames(1);
  ExpectNear(cam->node()->position(), {0, 5, 2});  // frozeX keeps its own x
  // The x offset was also taken at the start, 1 - 0 = 1, so releasing x puts the camera at 3 - 1 =
  // 2 and not at the target's own x.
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
  // 10 + 100 * 0.5 = 60; if the first frame counted as well, the angle would be 72.5.
  EXPECT_NEAR(o->node()->eulerAngles().y, 60, 1e-3);
}

TEST_F(BehavioursTest, FPSDisplayConvergesAndShowsNothingInTheFirstSecond) {
  app->manualClock()->SetStep(0.02);
  Make("fps")->AddComponent<FPSDisplay>();
  auto& gui = app->Get<engine::GUIRecorder>();
  // Twenty frames of 0.02 s stay well inside the first second: the box is already drawn, but its
  // text is empty.
  app->RunFrames(20);
  ASSERT_FALSE(gui.lastFrame().empty());
  EXPECT_EQ(gui.lastFrame().back().kind, engine::GUICommand::Box);
  EXPECT_EQ(gui.lastFrame().back().text, "");
  EXPECT_EQ(gui.lastFrame().back().rect.y, 100);
  // The displayed time is smoothed, so it needs many frames to settle on the true 20 ms.
  app->RunFrames(400);
  EXPECT_EQ(gui.lastFrame().back().text, "20.0 ms (50 fps)");
  EXPECT_EQ(FPSDisplay::Format(1.0f / 60), "16.7 ms (60 fps)");
}

TEST_F(BehavioursTest, ProgressBarSizesItsFill) {
  engine::SceneObject* fill = app->scene().CreateObject("fill", nullptr, true);
  fill->rectNode()->sizeDelta = {400, 20};
  engine::SceneObject* bar = Make("bar");
  // The bar is inactive while it is wired, so that loading is set before the component first runs.
  bar->SetActive(false);
  auto* progress = bar->AddComponent<ProgressBar>();
  progress->loading = fill->rectNode();
  bar->SetActive(true);
  progress->value = 0.25f;
  app->RunFrames(1);
  EXPECT_EQ(fill->rectNode()->sizeDelta, engine::Vector2(100, 20));
  // Going back to 400 after the fill was cut to 100 shows that the full width is remembered, not
  // read from the current size.
  progress->value = 1;
  app->RunFrames(1);
  EXPECT_EQ(fill->rectNode()->sizeDelta, engine::Vector2(400, 20));
}

TEST_F(BehavioursTest, CompatibilitySwitchIsPerApp) {
  // Expects the switch to be off in a new app; a value left by an earlier test in the same process
  // would fail here.
  EXPECT_FALSE(UICompatibility::GetCompatibility());
  UICompatibility::SetCompatibility(true);
  EXPECT_TRUE(UICompatibility::GetCompatibility());
}

}  // namespace
