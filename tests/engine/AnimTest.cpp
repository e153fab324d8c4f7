// Curves, the skeleton format, posing, the animation state's tracks and events, and skeletons drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkeletonComponents.h"
#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Works upward from curve evaluation through skeleton parsing and posing to playback and finally
// to pixels. SkeletonData is the parsed, shared description, and a Skeleton holds one pose of it.
// A pose is made by resetting to the setup pose, applying an animation at a time and updating the
// world transforms, after which a mesh can be built. AnimationState advances entries on tracks and
// reports start, complete and end. The drawing tests put the same parts into UI and scene
// components and read the rendered image back.
TEST(AnimationCurveTest, HermiteBetweenKeysExactAtKeysClampedOutside) {
  // From (0, 0) leaving with slope 0 to (2, 4) arriving with slope 0: a smooth step.
  AnimationCurve ease({{0, 0, 0, 0}, {2, 4, 0, 0}, {3, 1, -3, 0}});
  struct Case {
    float t, value;
  };
  // At 0.5, a quarter of the way through the first span, the smooth step is 0.15625, times 4 gives
  // 0.625. At 2.5 the mean of 4 and 1 is 2.5, and the arriving slope of -3 adds 0.375, giving
  // 2.875.
  for (Case c :
       std::vector<Case>{{-1, 0}, {0, 0}, {0.5f, 0.625f}, {1, 2}, {2, 4}, {2.5f, 2.875f}, {3, 1}, {9, 1}})
    EXPECT_NEAR(ease.Evaluate(c.t), c.value, 1e-5) << "t = " << c.t;
  // Tangents matching the chord give a straight line.
  AnimationCurve line = AnimationCurve::Linear(1, 10, 3, 20);
  EXPECT_NEAR(line.Evaluate(2), 15, 1e-5);
  EXPECT_NEAR(line.Evaluate(1.5f), 12.5f, 1e-5);
  // An infinite tangent holds the value until the next key.
  AnimationCurve step({{0, 1, 0, INFINITY}, {1, 5, 0, 0}});
  // The value jumps exactly at the next key, not shortly before it.
  EXPECT_EQ(step.Evaluate(0.99f), 1);
  EXPECT_EQ(step.Evaluate(1), 5);
  EXPECT_EQ(AnimationCurve().Evaluate(3), 0);
  // Keys may be given in any order; the constructor sorts them by time.
  AnimationCurve unsorted({{2, 2, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(unsorted.keys().front().time, 0);
}

// The attachment "body" names no region and so uses the region of its own name, while "alt" points
// to "fin". The arm's setup values of x 10 and 90 degrees are what the animated offsets are added
// to.
constexpr const char* kFish = R"({
  "skeleton": {"name": "fish", "atlas": "fish.png"},
  "regions": {"body": [0, 0, 2, 2], "fin": [1, 1, 1, 1]},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "rotation": 90}],
  "slots": [{"name": "s", "bone": "arm", "attachment": "body",
             "attachments": {"body": {"width": 20, "height": 10}, "alt": {"region": "fin"}}}],
  "animations": {
    "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}],
                               "translate": [{"time": 0, "x": 0, "y": 0, "curve": "stepped"}, {"time": 1, "x": 5, "y": 0}]}},
             "slots": {"s": {"attachment": [{"time": 0.5, "name": "alt"}],
                             "color": [{"time": 0, "color": "#FFFFFFFF"}, {"time": 1, "color": "#00000000"}]}}},
    "swim": {"bones": {"root": {"translate": [{"time": 0, "x": 0, "y": 0, "curve": [0.5, 0, 0.5, 1]},
                                              {"time": 2, "x": 100, "y": 0}]}}}
  }})";

TEST(SkeletonTest, SetupPoseAnimationPoseAndMesh) {
  auto data = SkeletonData::Parse(kFish, "fish.json");
  EXPECT_EQ(data->atlas, "fish.png");
  Skeleton sk(data);
  // Bones are numbered in file order, so 1 is the arm. Its world position is ready straight after
  // construction.
  EXPECT_NEAR(sk.BoneWorldPosition(1).x, 10, 1e-5);
  std::vector<SkeletonVertex> v;
  std::vector<int> idx;
  // The last two arguments are the atlas size, which turns region pixels into texture coordinates.
  // The body region covers all 2 x 2 pixels, hence the full 0 to 1 range.
  sk.BuildMesh(v, idx, 2, 2);
  ASSERT_EQ(v.size(), 4u);
  ASSERT_EQ(idx, (std::vector<int>{0, 1, 2, 2, 3, 0}));
  // The arm points up: the 20-wide quad stands 20 tall around (10, 0).
  EXPECT_NEAR(v[0].position.x, 15, 1e-4);
  EXPECT_NEAR(v[0].position.y, -10, 1e-4);
  EXPECT_NEAR(v[2].position.x, 5, 1e-4);
  EXPECT_NEAR(v[2].position.y, 10, 1e-4);
  EXPECT_EQ(v[0].uv, Vector2(0, 1));  // bottom-left corner: v down in the atlas
  EXPECT_EQ(v[2].uv, Vector2(1, 0));

  const AnimationData* wave = data->FindAnimation("wave");
  ASSERT_NE(wave, nullptr);
  // The duration is the time of the last key.
  EXPECT_FLOAT_EQ(wave->duration, 1);
  sk.SetToSetupPose();
  ApplyAnimation(*wave, 0.5f, sk);
  sk.UpdateWorldTransform();
  // Half of the 90 degree turn on top of the setup rotation: 90 + 45.
  EXPECT_NEAR(sk.bones()[1].rotation, 135, 1e-4);
  EXPECT_NEAR(sk.bones()[1].x, 10, 1e-5);  // stepped: still the first key's offset
  // A key takes effect at its own time, so 0.5 already shows the new attachment.
  EXPECT_EQ(sk.slots()[0].attachment, "alt");
  EXPECT_NEAR(sk.slots()[0].color.a, 0.5f, 1e-5);
  sk.SetToSetupPose();
  ApplyAnimation(*wave, 1, sk);
  // The stepped key lets go at time 1, and the offset of 5 is added to the setup x of 10.
  EXPECT_NEAR(sk.bones()[1].x, 15, 1e-5);
  sk.SetToSetupPose();
  ApplyAnimation(*wave, 0.2f, sk);
  EXPECT_EQ(sk.slots()[0].attachment, "body");  // before the attachment key: the setup one

  // A symmetric Bezier passes the middle at the middle, slower at the ends than linear.
  const AnimationData* swim = data->FindAnimation("swim");
  sk.SetToSetupPose();
  ApplyAnimation(*swim, 1, sk);
  EXPECT_NEAR(sk.bones()[0].x, 50, 1e-2);
  // Applied without a reset on purpose: the bone stood at 50, so a result below 10 shows that the
  // offset counts from the setup pose and does not pile up. Linear motion would reach exactly 10
  // here.
  ApplyAnimation(*swim, 0.2f, sk);
  EXPECT_LT(sk.bones()[0].x, 10);
}

TEST(SkeletonTest, BadFilesNameThePlace) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each text is a part of the expected message, mostly the path of the offending member followed
  // by the reason.
  std::vector<Case> cases = {
      {"{", "fish.json: not JSON"},
      {"[]", "expected an object"},
      {R"({"bones": []})", "bones: a skeleton has at least its root bone"},
      {R"({"bones": [{"name": "root"}], "colour": 1})", "colour: unknown member"},
      {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "tail"}]})",
       "bones[1].parent: no earlier bone named \"tail\""},
      {R"({"bones": [{"name": "root"}, {"name": "root", "parent": "root"}]})",
       "a second bone named \"root\""},
      {R"({"bones": [{"name": "root", "x": "1"}]})", "bones[0].x: expected a number"},
      {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "red"}]})",
       "slots[0].color: expected a colour"},
      {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachments": {"a": {}}}]})",
       "slots[0].attachments.a.region: no region named \"a\""},
      {R"({"bones": [{"name": "root"}], "animations": {"x": {"bones": {"root": {"rotate": [{"time": 1}, {"time": 0.5}]}}}}})",
       "animations.x.bones.root.rotate[1].time: keys must be in time order"},
      {R"({"bones": [{"name": "root"}], "animations": {"x": {"bones": {"root": {"rotate": [{"curve": [2, 0, 0, 1]}]}}}}})",
       "rotate[0].curve: control point x values must lie in 0..1"},
      {R"({"bones": [{"name": "root"}], "animations": {"x": {"bones": {"tail": {}}}}})",
       "animations.x.bones.tail: no such bone"},
  };
  for (const Case& c : cases) {
    try {
      SkeletonData::Parse(c.json, "fish.json");
      // Records the failure and goes on, so one wrongly accepted file does not hide the other
      // cases.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const SkeletonDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST(AnimationStateTest, LoopingCompletionsOneShotFirstQueueAndReplacement) {
  auto data = SkeletonData::Parse(kFish, "fish.json");
  AnimationState state(data);
  std::vector<std::string> events;
  state.start.push_back([&](TrackEntry& e) { events.push_back("start " + e.animation->name); });
  state.complete.push_back([&](TrackEntry& e) { events.push_back("complete " + e.animation->name); });
  state.end.push_back([&](TrackEntry& e) { events.push_back("end " + e.animation->name); });

  state.SetAnimation(0, "swim", true);  // 2 s a loop
  int once = 0;
  // Called once, ahead of the complete listeners, and then dropped: the second loop end no longer
  // triggers it.
  state.oneShotComplete = [&] {
    ++once;
    events.push_back("once");
  };
  state.Update(1.5f);
  // The track reaches 2.5 s and passes the loop end at 2 s. The next update brings it to 4.5 s,
  // past 4 s, which leaves 0.5 s within the loop.
  state.Update(1.0f);  // first loop end
  state.Update(2.0f);  // second
  EXPECT_EQ(once, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"start swim", "once", "complete swim", "complete swim"}));
  EXPECT_NEAR(state.GetCurrent(0)->AnimationTime(), 0.5f, 1e-5);

  // Queue: wave (1 s, once) then swim from wave's end, then wave again 0.5 s into that swim.
  events.clear();
  // Replacing the running entry ends it without completing it, so "end swim" comes first in the
  // list.
  state.SetAnimation(0, "wave", false);
  // A delay of 0 after a one-time entry means the moment that entry finishes, here 1 s.
  state.AddAnimation(0, "swim", true, 0);
  state.AddAnimation(0, "wave", false, 0.5f);
  EXPECT_EQ(state.QueuedCount(0), 2u);
  state.Update(0.6f);
  EXPECT_EQ(state.GetCurrent(0)->animation->name, "wave");
  // 0.6 + 0.6 = 1.2 s, which is 0.2 s past the end of wave.
  state.Update(0.6f);
  EXPECT_EQ(state.GetCurrent(0)->animation->name, "swim");
  EXPECT_NEAR(state.GetCurrent(0)->trackTime, 0.2f, 1e-5);  // the rest of the frame carries over
  // Swim reaches 0.6 s, beyond the 0.5 s set for the next entry. It is cut off before its 2 s loop
  // ends, so the list has no completion for it.
  state.Update(0.4f);
  EXPECT_EQ(state.GetCurrent(0)->animation->name, "wave");
  EXPECT_EQ(events, (std::vector<std::string>{"end swim", "start wave", "complete wave", "end wave",
                                              "start swim", "end swim", "start wave"}));

  // A completion listener may replace the entry it is told about.
  state.complete.push_back([&](TrackEntry& e) {
    if (e.animation->name == "wave") state.SetAnimation(0, "swim", true);
  });
  // Wave completes within this update, so the listener swaps the current entry while Update is
  // still working on the track.
  state.Update(2);
  EXPECT_EQ(state.GetCurrent(0)->animation->name, "swim");
  EXPECT_THROW(state.SetAnimation(0, "fly", true), std::invalid_argument);

  // Time scale and a delayed first entry.
  AnimationState slow(data);
  slow.timeScale = 0.5f;
  slow.AddAnimation(1, "wave", false, 0.25f);
  slow.Update(1);  // 0.5 s of animation time: 0.25 of delay, 0.25 played
  EXPECT_NEAR(slow.GetCurrent(1)->trackTime, 0.25f, 1e-5);
}

class SkeletonDrawTest : public shoal::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Screen and offscreen surface share one size, so the pixel positions in the test can be
    // computed from it.
    app->Get<Screen>().SetResolution(400, 300);
    graphics = &app->Get<Graphics>();
    graphics->SetRenderer(SdlRenderer::CreateOffscreen(400, 300));
    atlas = std::make_shared<Texture2D>(2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) atlas->SetPixel(x, y, 0xFF0000FF);
    data = SkeletonData::Parse(R"({"regions": {"r": [0, 0, 2, 2]}, "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "r",
                 "attachments": {"r": {"width": 100, "height": 50}}}],
      "animations": {"idle": {}}})",
                               "quad.json");
  }
  Graphics* graphics = nullptr;
  std::shared_ptr<Texture2D> atlas;
  std::shared_ptr<SkeletonData> data;
};

TEST_F(SkeletonDrawTest, UserInterfaceAndSceneSkeletonsDrawTheirAttachments) {
  SceneFormat::LoadScene(*app,
                         R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}],
    "children": [{"name": "fish", "rect": true, "components": [{"type": "UISkeleton"}]}]}]})",
                         "ui.json");
  auto* graphic = app->scene().Find("Canvas/fish")->GetComponent<UISkeleton>();
  // The data has to be set before an animation is chosen, because the state finds "idle" by name
  // in it.
  graphic->SetSkeletonData(data, atlas);
  graphic->state().SetAnimation(0, "idle", true);
  app->RunFrames(1);
  auto shot = graphics->renderer().ReadPixels();
  ASSERT_TRUE(shot);
  // 100 x 50 around the centre: x 150..250, y 125..175 on screen.
  EXPECT_EQ(shot->GetPixel(200, 150), 0xFF0000FFu);
  // Two pixels inside the top left corner; the following checks lie just outside the left and
  // bottom edges.
  EXPECT_EQ(shot->GetPixel(152, 127), 0xFF0000FFu);
  EXPECT_EQ(shot->GetPixel(148, 150), 0x000000FFu);
  EXPECT_EQ(shot->GetPixel(200, 178), 0x000000FFu);

  // The scene variant: 100 skeleton units at 100 per world unit are one world unit, 30 pixels on the
  // default view (5 units from the centre to the top of 300 pixels).
  app->scene().Find("Canvas")->SetActive(false);
  SceneObject* world = app->scene().CreateObject("worldFish");
  auto* anim = world->AddComponent<SceneSkeleton>();
  anim->SetSkeletonData(data, atlas);
  world->node()->SetPosition({2, 0, 0});
  app->RunFrames(1);
  shot = graphics->renderer().ReadPixels();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->GetPixel(260, 150), 0xFF0000FFu);  // x = 200 + 2 * 30
  // Ten pixels below the centre line, so just outside the quad.
  EXPECT_EQ(shot->GetPixel(260, 160), 0x000000FFu);  // half of 0.5 units is 7.5 pixels
  // The quad now starts at x = 245, so red at the centre would mean it had not moved or that the
  // canvas was still drawn.
  EXPECT_EQ(shot->GetPixel(200, 150), 0x000000FFu);
}

}  // namespace
