// VelaUtils against the camera, the screen, the pool, the tweens and the collision world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "scene/Scene_lua.h"
#include "scene/VelaUtils.h"
#include "scriptapi/PoolCache.h"
#include "tests/support/LuaFixture.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

using engine::Vector3;

// Template for the pooled label: a rect object, so it can be placed on a canvas, with an empty
// Text for ShowText to fill.
const char* kLabel =
    R"({"objects": [{"name": "JinbiText", "rect": true, "components": [{"type": "Text", "fields": {"text": ""}}]}]})";

// An orthographic main camera 10 units behind the origin, half-height 5; frames of 1/20 s.
class VelaSceneTest : public BasicLuaTest<ResourceTest> {
 protected:
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.05; }
  void SetUp() override {
    BasicLuaTest<ResourceTest>::SetUp();
    engine::SceneObject* c = app->scene().CreateObject("Main Camera");
    c->tag = "MainCamera";
    c->node()->SetPosition({0, 0, -10});
    camera = c->AddComponent<engine::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5;
  }
  void Bind(lua::LuaEnv& e) override { BindSceneForScripts(e); }
  // Pass rect = true for a node that will be cast to RectNode or placed on the canvas; the default
  // makes a plain node.
  engine::Node* Make(const std::string& name, Vector3 p = {0, 0, 0}, engine::Node* parent = nullptr,
                     bool rect = false) {
    engine::SceneObject* o = app->scene().CreateObject(name, parent, rect);
    o->node()->SetPosition(p);
    return o->node();
  }
  engine::Camera* camera = nullptr;
};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The canvas is 720 units wide and its height is 720 * h / w with the fraction dropped. For 1080 x
// 2408 that is 1605.33, cut to 1605; the tolerance of 0.001 would catch the uncut value.
TEST_F(VelaSceneTest, CanvasHeightIsTruncatedInIntegerArithmetic) {
  struct Case {
    int w, h;
    float canvasHeight;
  } cases[] = {{1080, 2340, 1560}, {1080, 2408, 1605}, {720, 1280, 1280}, {1280, 720, 405}};
  engine::Node* fish = Make("fish", {0, -1, 0});
  engine::Node* label = Make("label", {0, 0, 0}, nullptr, true);
  for (const Case& c : cases) {
    app->Get<engine::Screen>().SetResolution(c.w, c.h);
    SCOPED_TRACE(c.h);
    // One unit above the fish is the view's centre: half the canvas width and height.
    VelaUtils::SetDesPos(fish, label, 1);
    ExpectNear(static_cast<engine::RectNode*>(label)->anchoredPosition3D(), {360, c.canvasHeight / 2, 0});
    // The fish is at y = -1, so an offset of 6 gives y = 5, the camera's half-height, which maps
    // to the full canvas height.
    VelaUtils::SetQipaoDesPos(fish, label, 0, 6, 0);  // the view's top edge
    ExpectNear(static_cast<engine::RectNode*>(label)->anchoredPosition3D(), {360, c.canvasHeight, 0});
  }
  // A node without a rect has no anchored position to set, so the call must throw.
  engine::Node* plain = Make("plain");
  EXPECT_THROW(VelaUtils::SetDesPos(fish, plain, 0), std::invalid_argument);
}

TEST_F(VelaSceneTest, CompzInBothOrdersOfItsBounds) {
  struct Case {
    float cameraZ, nodeZ, z;
    bool inRange;
  } cases[] = {
      // a = 5, b = 25
      {5.1f, 5, 10, true},
      {5.1f, 5, 30, false},
      {5.1f, 5, 4, false},
      // a = 30, b = 25
      {5.1f, 30, 28, true},
      {5.1f, 30, 20, false},
      // z equal to a counts when it is beyond b
      {5.1f, 30, 30, true},
      {5.1f, 5, 5, false},
  };
  for (const Case& c : cases) {
    camera->node()->SetPosition({0, 0, c.cameraZ});
    engine::Node* n = Make("n", {0, 0, c.nodeZ});
    SCOPED_TRACE(testing::Message() << "a=" << c.nodeZ << " z=" << c.z);
    EXPECT_EQ(VelaUtils::compz(c.z, n), c.inRange);
  }
}

TEST_F(VelaSceneTest, ShowTextTakesThePooledLabelAndPulsesIt) {
  PutBundle("effectprefabs/jinbitext.ab", {{"JinbiText.prefab", kLabel}});
  app->Get<engine::Screen>().SetResolution(1080, 2340);
  engine::Node* fish = Make("fish", {0, -1, 0});
  engine::Node* layer = Make("labels", {0, 0, 0}, nullptr, true);
  // The text keeps seven significant digits. A float holds 12345678 exactly, so it is the
  // formatting that rounds it to 12345680. Fractions stay and whole numbers get no decimal point.
  struct Case {
    float gold;
    const char* text;
  } cases[] = {{12345678.0f, "+12345680"}, {0.5f, "+0.5"}, {1500.0f, "+1500"}};
  PoolCache* pool = PoolCache::Instance();
  for (const Case& c : cases) {
    VelaUtils::ShowText(fish, layer, 1, c.gold);
    ASSERT_FALSE(pool->timeObjs.empty());
    // The newest entry in the pool's timed list is the label just shown, listed with a time of 1.5
    // s.
    engine::SceneObject* label = pool->timeObjs.back().obj.get();
    ASSERT_TRUE(label);
    EXPECT_FLOAT_EQ(pool->timeObjs.back().time, 1.5f);
    EXPECT_EQ(label->node()->parent(), layer);
    EXPECT_EQ(label->GetComponent<engine::Text>()->text(), c.text);
    ExpectNear(label->rectNode()->anchoredPosition3D(), {360, 780, 0});
  }
  engine::Node* last = pool->timeObjs.back().obj->node();
  // The pulse grows the label to 1.3 in the first 0.3 s and brings it back to 1 in the next 0.3 s.
  app->RunSeconds(0.3);
  EXPECT_NEAR(last->localScale().x, 1.3f, 1e-2);
  app->RunSeconds(0.3);
  EXPECT_NEAR(last->localScale().x, 1.0f, 1e-4);
  // NaN has no usable text, so it is refused with an exception.
  EXPECT_THROW(VelaUtils::ShowText(fish, layer, 1, std::nanf("")), std::invalid_argument);
}

// Rect nodes made away from the canvas and then put under it are laid out there from their anchors
// (the hud's label layer, the pooled label and its stretched text): the gold label stands over the
// fish on the screen, and again when the pool hands the same label out a second time.
TEST_F(VelaSceneTest, ShowTextPutsTheLabelOverTheFishOnTheCanvas) {
  PutBundle("effectprefabs/jinbitext.ab",
            {{"JinbiText.prefab",
              R"({"objects": [{"name": "JinbiText", "rect": true, "size": [120, 40], "anchorMin": [0, 0],
                  "anchorMax": [0, 0], "children": [{"name": "text", "rect": true, "anchorMin": [0, 0],
                  "anchorMax": [1, 1], "size": [0, 0], "components": [{"type": "Text"}]}]}]})"}});
  app->Get<engine::Screen>().SetResolution(720, 1280);
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  // The hud is made at the root and stretched over the canvas after; its label layer is pinned to its
  // lower-left corner at the canvas's size.
  auto rect = [&](const char* name, engine::Node* parent, engine::Vector2 anchorMin,
                  engine::Vector2 anchorMax, engine::Vector2 pivot, engine::Vector2 size) {
    auto* r = app->scene().CreateObject(name, parent, true)->rectNode();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->pivot = pivot;
    r->sizeDelta = size;
    r->SetAnchoredPosition({0, 0});
    return r;
  };
  engine::RectNode* hud = rect("Hud", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
  engine::RectNode* layer = rect("Labels", hud, {0, 0}, {0, 0}, {0, 0}, {720, 1280});
  hud->SetParent(canvas->node(), false);
  EXPECT_EQ(layer->worldRect().size(), engine::Vector2(720, 1280));
  EXPECT_EQ(layer->worldRect().min(), engine::Vector2(0, 0));

  struct Case {
    Vector3 fish;
    engine::Vector2 screen;
  } cases[] = {{{0, -1, 0}, {360, 640}}, {{2, 1, 0}, {360 + 2 * 128, 640 + 2 * 128}}};
  for (const Case& c : cases) {
    engine::Node* fish = Make("fish", c.fish);
    ASSERT_NO_THROW(VelaUtils::ShowText(fish, layer, 1, 5));
    engine::SceneObject* label = PoolCache::Instance()->timeObjs.back().obj.get();
    ASSERT_TRUE(label);
    const engine::Vector2 at = label->rectNode()->worldRect().center();
    EXPECT_NEAR(at.x, c.screen.x, 0.5f);
    EXPECT_NEAR(at.y, c.screen.y, 0.5f);
    const engine::Rect text = label->node()->Find("text")->gameObject()->rectNode()->worldRect();
    EXPECT_NEAR(text.center().x, c.screen.x, 0.5f) << "the stretched text stays on its label";
    EXPECT_NEAR(text.center().y, c.screen.y, 0.5f);
    EXPECT_NEAR(text.width, 120, 0.5f);
    app->RunSeconds(1.6);  // the label goes back to the pool, and the next case takes it again
  }
}

TEST_F(VelaSceneTest, DoMoveWithEaseElevenIsDoMoveInQuartAndCompletes) {
  engine::Node* a = Make("a");
  engine::Node* b = Make("b");
  int done = 0;
  VelaUtils::DoMove(
      a, 4, 0, 8, 1, [&] { ++done; }, 11);
  VelaUtils::DoMoveInQuart(b, 4, 0, 8, 1);
  VelaUtils::DoMove(Make("c"), 1, 1, 1, 0.5f, nullptr, 0);  // no function: completes silently
  // Guards the comparison below, which would also hold if neither node ever moved.
  bool moved = false;
  // 25 frames of 0.05 s are 1.25 s, enough for the one-second moves to finish and for a repeated
  // completion to show in done.
  for (int i = 0; i < 25; ++i) {
    app->RunFrames(1);
    ExpectNear(a->position(), b->position(), 1e-6f);
    moved = moved || a->position().x > 0;
  }
  EXPECT_TRUE(moved);
  ExpectNear(a->position(), {4, 0, 8});
  EXPECT_EQ(done, 1);
  // Halfway through an in-quart move the node has covered 1/16 of the way.
  engine::Node* d = Make("d");
  // Over 16 units, 1/16 of the way is exactly 1. The tolerance lets the tween lag one frame:
  // 0.45^4 * 16 is about 0.66.
  VelaUtils::DoMove(d, 16, 0, 0, 1, nullptr, 11);
  app->RunSeconds(0.5);
  EXPECT_NEAR(d->position().x, 1, 0.35);
}

TEST_F(VelaSceneTest, PosIn4StepsBackStopsOtherTweensAndMovesAtConstantSpeed) {
  engine::Node* n = Make("fish", {0, 0, 5});
  int earlier = 0, arrived = 0;
  // Lasts 10 s, far longer than this test runs, so its callback could only fire if stopping the
  // tween also completed it.
  VelaUtils::DoMove(
      n, 9, 9, 9, 10, [&] { ++earlier; }, 1);
  // Distance over speed: from z 5 to 0.7 is 4.3 units, at 2 units a second 2.15 s.
  EXPECT_FLOAT_EQ(VelaUtils::gettime(0, 0, 0.7f, n, 2), 2.15f);
  VelaUtils::PosIn4(0, 0, 0.7f, 2, n, [&] { ++arrived; });
  // The step back happens inside the call, before a frame runs: z goes from 5 to 4.7, leaving 4
  // units to the target.
  ExpectNear(n->position(), {0, 0, 4.7f});
  app->RunSeconds(1);
  // A frame covers 0.1 units here, so a tolerance of 0.06 catches a tween that is one frame off.
  ExpectNear(n->position(), {0, 0, 2.7f}, 0.06f);  // linear: half of 4 units in 1 of 2 seconds
  app->RunSeconds(1.1);
  ExpectNear(n->position(), {0, 0, 0.7f});
  EXPECT_EQ(arrived, 1);
  EXPECT_EQ(earlier, 0);  // killed without completing
  EXPECT_THROW(VelaUtils::PosIn4(0, 0, 0, 1, n, nullptr), std::invalid_argument);
}

TEST_F(VelaSceneTest, HurtColorFlashesRedThreeTimesAndEndsWhite) {
  auto* sprite = app->scene().CreateObject("fish")->AddComponent<engine::SpriteRenderer>();
  VelaUtils::SetSpriteColor(sprite, 0, 0, 1, 0.5f);
  EXPECT_EQ(sprite->color, engine::Color(0, 0, 1, 0.5f));
  VelaUtils::HurtColor(sprite);
  // Red is set at once, and the alpha of 0.5 is replaced by 1 as well.
  EXPECT_EQ(sprite->color, engine::Color(1, 0, 0, 1));
  app->RunSeconds(0.3);
  app->RunFrames(1);  // the second repetition starts again from red
  EXPECT_EQ(sprite->color.r, 1);
  // Green climbs from 0 towards 1 as red fades to white, so a low value after 0.3 s shows that a
  // new flash has begun.
  EXPECT_LT(sprite->color.g, 0.5f);
  // Scripts pass the renderer they get by type name.
  env->SetGlobal("fish", sprite->gameObject());
  ASSERT_EQ(Run("VelaUtils.HurtColor(fish:GetComponent('SpriteRenderer'))"),
            "");  // again: stopped, not completed
  // A second call replaces the running tween. Two tweens on one sprite would both write its color.
  EXPECT_EQ(engine::tween::Manager().Count(sprite), 1);
  // Three flashes of 0.3 s take 0.9 s; the extra 0.05 s is one frame of margin.
  app->RunSeconds(0.95);
  EXPECT_EQ(sprite->color, engine::Color(1, 1, 1, 1));
  EXPECT_EQ(engine::tween::Manager().Count(sprite), 0);
}

TEST_F(VelaSceneTest, PressFindsTheGroundUnderThePointer) {
  app->Get<engine::Screen>().SetResolution(1280, 720);
  engine::SceneObject* ground = app->scene().CreateObject("ground");
  engine::Physics::world().SetLayerName(8, "Ground");  // as the settings file names it
  ground->layer = 8;
  ground->node()->SetPosition({0, 0, 5});
  ground->AddComponent<engine::BoxCollider>()->size = {20, 20, 1};
  engine::SceneObject* wall = app->scene().CreateObject("wall");  // nearer, on another layer
  wall->node()->SetPosition({0, 0, 2});
  wall->AddComponent<engine::BoxCollider>()->size = {20, 20, 1};
  app->Get<engine::Input>().QueuePointerMove({640, 360}, 0);
  app->RunFrames(1);
  // The ground is 1 thick around z = 5, so its near face is at 4.5. The wall's face at 1.5 is
  // closer but is on another layer.
  ExpectNear(VelaUtils::Press(nullptr), {0, 0, 4.5f});
  // On a touch screen the finger is the pointer.
  app->Get<engine::Input>().QueuePointerDown({0, 0}, 3);
  app->RunFrames(1);
  Vector3 corner = VelaUtils::Press(nullptr);
  // The view is 5 * 1280 / 720 = 8.89 units wide on each side, so the corner is near x = -8.89,
  // still on the ground, which reaches to -10.
  EXPECT_LT(corner.x, -5);
  EXPECT_NEAR(corner.y, -5, 1e-3);
  app->Get<engine::Input>().QueuePointerUp({0, 0}, 3);
  app->RunFrames(2);
  // With the finger lifted, the pointer position queued earlier at the screen's centre counts
  // again.
  ExpectNear(VelaUtils::Press(nullptr), {0, 0, 4.5f});
  // A sphere swept along z meets both boxes; only the ground on its mask.
  auto all = VelaUtils::SphereCastAll(0, 0, -5, 0.5f, 0, 0, 1, 100, -1);
  EXPECT_EQ(all.size(), 2u);
  auto ground8 = VelaUtils::SphereCastAll(0, 0, -5, 0.5f, 0, 0, 1, 100, VelaUtils::GetMask({"Ground"}));
  ASSERT_EQ(ground8.size(), 1u);
  EXPECT_EQ(ground8[0].collider->gameObject(), ground);
  EXPECT_EQ(VelaUtils::RaycastAll(0, 0, -5, 0, 0, 1, 100, -1).size(), 2u);
  ground->layer = 0;
  app->RunFrames(1);
  // Both boxes are still there, but neither is on the ground layer now, and a miss gives the zero
  // vector.
  ExpectNear(VelaUtils::Press(nullptr), {0, 0, 0});
  // The ray through the screen centre starts on the camera's near plane, straight ahead.
  engine::Ray ray = VelaUtils::ScreenPointToRay(640, 360, 0);
  ExpectNear(ray.direction, {0, 0, 1});
  // The z of a viewport point is the distance in front of the camera, here from -10 to 0.
  ExpectNear(VelaUtils::WorldToViewportPoint(0, 0, 0), {0.5f, 0.5f, 10});
}

TEST_F(VelaSceneTest, DrawRayLastsItsDurationInTheGizmos) {
  auto& gizmos = app->Get<engine::GizmoRecorder>();
  VelaUtils::DrawRay(0, 0, 0, 0, 0, 2, 0.5f);
  app->RunFrames(1);
  ASSERT_EQ(gizmos.lastFrame().size(), 1u);
  EXPECT_EQ(gizmos.lastFrame()[0].color, engine::Color(1, 0, 0, 1));
  // The second vector is a direction with its length, so the line ends at origin plus direction.
  // Without a color argument it is red.
  ExpectNear(gizmos.lastFrame()[0].b, {0, 0, 2});
  app->RunSeconds(0.6);
  EXPECT_TRUE(gizmos.lastFrame().empty());
}

TEST_F(VelaSceneTest, ScriptsGetTweenHandlesAndCompletionsRunInTheTweenPhase) {
  // Run returns an empty string on success and the error text otherwise, so the same helper checks
  // results and failures.
  engine::Node* n = Make("boss");
  env->SetGlobal("boss", n);
  ASSERT_EQ(Run(R"(
    arrived = false
    t = VelaUtils.DOLocalRotate(boss, 0, 0, 90, 0.5, 0)
    playing = t:IsPlaying()
    VelaUtils.DoMove(boss, 1, 2, 3, 0.25, function() arrived = true end, 1)
    vx, vy, vz = VelaUtils.WorldToViewportPoint(0, 0, 0)
  )"),
            "");
  EXPECT_TRUE(env->GetGlobal<bool>("playing"));
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("vz"), 10);
  app->RunSeconds(0.6);
  // The script set this to false before starting the move, so true means that the Lua callback ran
  // during the frames.
  EXPECT_TRUE(env->GetGlobal<bool>("arrived"));
  EXPECT_NEAR(n->localEulerAngles().z, 90, 1e-3);
  // Bad arguments reach the script as errors with a readable message: a rotation mode outside
  // 0..3, then nil where a callback is required.
  EXPECT_NE(Run("VelaUtils.DOLocalRotate(boss, 0, 0, 90, 0.5, 7)").find("not 0..3"), std::string::npos);
  EXPECT_NE(Run("VelaUtils.PosIn4(0, 0, 0, 1, boss, nil)").find("needs a function"), std::string::npos);
}

}  // namespace
}  // namespace shoal::test
