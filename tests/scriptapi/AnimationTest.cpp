// Skeletal animation, curves and frame animation as scripts drive them: PlayTarvoAnimation,
// AddTarvoAnimation, GetAnimationCurve, GetAnimationKeyValue and PlayAnimation.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/SkeletonComponents.h"
#include "engine/assets/Sprite.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/ui/Graphic.h"
#include "scriptapi/PlayAnimation.h"
#include "scriptapi/ServiceComponents.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/LuaFixture.h"

using namespace shoal;

namespace {

// "swim" loops every second; "turn" plays once in half a second.
constexpr const char* kSkeleton = R"({"regions": {"r": [0, 0, 1, 1]}, "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "r", "attachments": {"r": {}}}],
  "animations": {"swim": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 360}]}}},
                 "turn": {"bones": {"root": {"rotate": [{"time": 0.5, "angle": 180}]}}}}})";

class AnimationLuaTest : public test::LuaTest {
 protected:
  void Bind(lua::LuaEnv& e) override { BindShellForScripts(e); }
  void SetUp() override {
    test::LuaTest::SetUp();
    RegisterServiceComponents(app->Get<engine::ComponentRegistry>());
    data = engine::SkeletonData::Parse(kSkeleton, "fish.json");
  }
  template <class C>
  C* Skeleton(const char* name) {
    engine::SceneObject* go = app->scene().CreateObject(name, nullptr, std::is_same_v<C, engine::UISkeleton>);
    auto* c = go->AddComponent<C>();
    c->SetSkeletonData(data, nullptr);
    env->SetGlobal(name, go);
    return c;
  }
  std::shared_ptr<engine::SkeletonData> data;
};

TEST_F(AnimationLuaTest, PlayTarvoAnimationOneShotRunsOnceBeforeTheOtherListeners) {
  auto* ui = Skeleton<engine::UISkeleton>("ui");
  std::vector<std::string> order;
  ui->state().complete.push_back([&](engine::TrackEntry&) { order.push_back("listener"); });
  ASSERT_EQ(Run(R"(
    count = 0
    LCC.PlayTarvoAnimation(ui.transform, "swim", true, 2, function()
      count = count + 1
      LCC.Send = LCC.Send  -- any script work
    end)
  )"),
            "");
  EXPECT_FLOAT_EQ(ui->timeScale, 2);
  // The one-shot function records itself through the script's count; the listener sees it first.
  ui->state().complete.insert(ui->state().complete.begin(), [&](engine::TrackEntry&) {
    order.push_back("count " + std::to_string(env->GetGlobal<int>("count")));
  });
  app->RunSeconds(1.3);  // 2.6 s of animation time: two loop ends
  EXPECT_EQ(env->GetGlobal<int>("count"), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"count 1", "listener", "count 1", "listener"}));

  // Without a function an earlier one-shot stays; a new play replaces what plays on track 0.
  ASSERT_EQ(Run(R"(
    LCC.PlayTarvoAnimation(ui.transform, "swim", true, 1, function() count = count + 10 end)
    LCC.PlayTarvoAnimation(ui.transform, "turn", false, 1)
  )"),
            "");
  EXPECT_EQ(ui->state().GetCurrent(0)->animation->name, "turn");
  app->RunSeconds(0.6);
  EXPECT_EQ(env->GetGlobal<int>("count"), 11);
  EXPECT_NE(Run(R"(LCC.PlayTarvoAnimation(ui.transform, "fly", true, 1))").find("no animation \"fly\""),
            std::string::npos);
}

TEST_F(AnimationLuaTest, SceneSkeletonsPlayButOnlyInterfaceSkeletonsQueue) {
  auto* ui = Skeleton<engine::UISkeleton>("ui");
  auto* world = Skeleton<engine::SceneSkeleton>("world");
  engine::SceneObject* bare = app->scene().CreateObject("bare");
  env->SetGlobal("bare", bare);
  ASSERT_EQ(Run(R"(
    LCC.PlayTarvoAnimation(world.transform, "turn", false, 0.5)
    LCC.AddTarvoAnimation(world.transform, "swim", true, 0)
    LCC.PlayTarvoAnimation(ui.transform, "turn", false, 1)
    LCC.AddTarvoAnimation(ui.transform, "swim", true, 0.25)
    LCC.PlayTarvoAnimation(bare.transform, "turn", false, 1)
    LCC.AddTarvoAnimation(bare.transform, "turn", false, 1)
  )"),
            "");
  EXPECT_EQ(world->state().GetCurrent(0)->animation->name, "turn");
  EXPECT_FLOAT_EQ(world->timeScale, 0.5f);
  EXPECT_EQ(world->state().QueuedCount(0), 0u);
  EXPECT_EQ(ui->state().QueuedCount(0), 1u);
  app->RunSeconds(0.3);  // the queued swim starts 0.25 s after turn started
  EXPECT_EQ(ui->state().GetCurrent(0)->animation->name, "swim");
  EXPECT_NE(Run("LCC.PlayTarvoAnimation(nil, 'turn', false, 1)"), "");
}

TEST_F(AnimationLuaTest, ScriptsSetSkeletonsUpFromAFilesText) {
  engine::SceneObject* go = app->scene().CreateObject("fish", nullptr, true);
  env->SetGlobal("fish", go);
  env->SetGlobal("skeletonText", std::string(kSkeleton));
  ASSERT_EQ(Run(R"(
    local g = fish:AddComponent("UISkeleton")
    g:SetSkeleton(skeletonText, Texture2D.New(4, 4))
    LCC.PlayTarvoAnimation(fish.transform, "swim", true, 1)
    playing = g.animationName
    g:AddAnimation(0, "turn", false, 0)
    ok, err = pcall(g.SetSkeleton, g, '{"bones": []}', nil)
  )"),
            "");
  EXPECT_EQ(env->GetGlobal<std::string>("playing"), "swim");
  EXPECT_FALSE(env->GetGlobal<bool>("ok"));
  EXPECT_NE(
      env->GetGlobal<std::string>("err").find("SetSkeleton: bones: a skeleton has at least its root bone"),
      std::string::npos)
      << env->GetGlobal<std::string>("err");
  auto* g = go->GetComponent<engine::UISkeleton>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->state().QueuedCount(0), 1u);  // the refused file changed nothing
  EXPECT_EQ(g->atlas()->width(), 4);
}

TEST_F(AnimationLuaTest, CurvesAtAndBetweenKeys) {
  engine::SceneFormat::LoadScene(*app, R"({"objects": [{"name": "curve", "components": [
    {"type": "AnimationCurveUtil", "fields": {"mCurve": [[0, 0, 0, 2], [1, 2, 2, 0], [2, 1]], "loopCount": 3}}]},
    {"name": "plain"}]})",
                                 "curve.json");
  env->SetGlobal("curve", app->scene().Find("curve"));
  env->SetGlobal("plain", app->scene().Find("plain"));
  // The two ways to reach a key count differently: GetAnimationKeyValue starts at 0, so index 1 is
  // the second key (1, 2), while the Lua table mCurve.keys starts at 1, so keys[2] is that same
  // key.
  ASSERT_EQ(Run(R"(
    atStart = LCC.GetAnimationCurve(curve, 0)
    atKey = LCC.GetAnimationCurve(curve, 1)
    between = LCC.GetAnimationCurve(curve, 0.5)
    after = LCC.GetAnimationCurve(curve, 7)
    t, v = LCC.GetAnimationKeyValue(curve, 1)
    okIndex, errIndex = pcall(LCC.GetAnimationKeyValue, curve, 3)
    okPlain, errPlain = pcall(LCC.GetAnimationCurve, plain, 0.5)
    local util = curve:GetComponent("AnimationCurveUtil")
    loops = util.loopCount
    keyCount = util.mCurve.length
    secondValue = util.mCurve.keys[2].value
    viaCurve = util.mCurve:Evaluate(0.5)
  )"),
            "");
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("atStart"), 0);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("atKey"), 2);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("between"), 1);  // tangents along the chord: a straight line
  // Time 7 lies past the last key at 2, and the curve holds that key's value of 1.
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("after"), 1);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("t"), 1);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("v"), 2);
  EXPECT_FALSE(env->GetGlobal<bool>("okIndex"));
  // With three keys the valid indices are 0 to 2, so 3 is the first one refused.
  EXPECT_NE(env->GetGlobal<std::string>("errIndex").find("out of range (3 keys)"), std::string::npos);
  // An object without a curve raises an error here; it does not fall back to 0.
  EXPECT_FALSE(env->GetGlobal<bool>("okPlain"));
  EXPECT_EQ(env->GetGlobal<int>("loops"), 3);
  EXPECT_EQ(env->GetGlobal<int>("keyCount"), 3);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("secondValue"), 2);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("viaCurve"), 1);
}

TEST_F(AnimationLuaTest, PlayAnimationShowsFramesAndEndsOnce) {
  // PlayAnimation goes on the parent while the image and the clips sit on the child, so the
  // component has to find them below itself.
  engine::SceneObject* holder = app->scene().CreateObject("holder", nullptr, true);
  engine::SceneObject* child = app->scene().CreateObject("child", holder->node(), true);
  auto* image = child->AddComponent<engine::Image>();
  auto* ani = child->AddComponent<engine::Animation>();
  std::vector<std::shared_ptr<engine::Sprite>> frames;
  // Separate sprites let the assertions tell frames apart by pointer.
  for (int i = 0; i < 3; ++i)
    frames.push_back(engine::Sprite::Create(std::make_shared<engine::Texture2D>(1, 1)));
  ani->AddClip(std::make_shared<engine::AnimationClip>(engine::AnimationClip{"swim", frames, 10, true}),
               "swim");
  ani->AddClip(std::make_shared<engine::AnimationClip>(
                   engine::AnimationClip{"die", {frames[0], frames[1]}, 10, false}),
               "die");
  holder->AddComponent<PlayAnimation>();
  env->SetGlobal("holder", holder);
  // p stays a global because later scripts in this test use it again.
  ASSERT_EQ(Run(R"(
    p = holder:GetComponent("PlayAnimation")
    swimCount = p:GetAnimationFrameCount("swim")
    noneCount = p:GetAnimationFrameCount("fly")
    p:SetAnimation("fly")
    done = 0
    p:SetAnimation("die", function() done = done + 1 end)
  )"),
            "");
  // The result is 1 for a clip with three sprites, so it must not be read as the number of
  // sprites. A missing clip gives 0.
  EXPECT_EQ(env->GetGlobal<int>("swimCount"), 1);
  EXPECT_EQ(env->GetGlobal<int>("noneCount"), 0);
  // Two identical errors are expected, one from the count and one from SetAnimation; the text says
  // that the animation does not exist. Neither call raises in the script.
  EXPECT_EQ(log->Texts(engine::LogLevel::Error),
            (std::vector<std::string>{"动画不存在 fly", "动画不存在 fly"}));
  // At 10 frames per second a frame lasts 0.1 s: 0.05 s shows the first, 0.15 s the second, and
  // the two-frame clip ends at 0.2 s.
  app->RunSeconds(0.05);
  EXPECT_EQ(image->sprite, frames[0]);
  app->RunSeconds(0.1);
  EXPECT_EQ(image->sprite, frames[1]);
  EXPECT_EQ(env->GetGlobal<int>("done"), 0);
  app->RunSeconds(0.2);
  EXPECT_EQ(env->GetGlobal<int>("done"), 1);
  app->RunSeconds(0.5);
  // Another half second after the end must not call the function again.
  EXPECT_EQ(env->GetGlobal<int>("done"), 1);
  EXPECT_EQ(image->sprite, frames[1]);  // holds the last frame

  // Looping, then paused: the time stands still.
  ASSERT_EQ(Run("p:SetAnimation('swim') p.speed = 2"), "");
  app->RunSeconds(0.22);  // 14 frames of 1/60 s at double speed: 0.47 s, frame 4 % 3 = 1
  EXPECT_EQ(image->sprite, frames[1]);
  // The time is captured in the same script that pauses, so no frame can slip in between.
  ASSERT_EQ(Run("p:SetPause(true) t0 = p.time"), "");
  app->RunSeconds(0.3);
  ASSERT_EQ(Run("t1 = p.time"), "");
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("t0"), env->GetGlobal<float>("t1"));
}

}  // namespace
