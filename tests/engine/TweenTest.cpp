// Ease curves and tweens: timing, start values, delays, loops, sequences, kills, rotate modes, and
// completions in the frame's tween phase.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

TEST(EaseTest, EveryCodeStartsAtZeroEndsAtOneAndHasItsMidpoint) {
  // The value at t = 0.5 of each code, 0 to 35.
  const float half[kEaseCodeCount] = {
      0.75f,      0.5f, 0.2928932f, 0.7071068f, 0.5f, 0.25f,      0.75f,     0.5f,  0.125f,
      0.875f,     0.5f, 0.0625f,    0.9375f,    0.5f, 0.03125f,   0.96875f,  0.5f,  0.03125f,
      0.96875f,   0.5f, 0.1339746f, 0.8660254f, 0.5f, -0.015625f, 1.015625f, 0.5f,  -0.0876975f,
      1.0876975f, 0.5f, 0.234375f,  0.765625f,  0.5f, 0.5f,       0.75f,     0.25f, 0.5f};
  for (int code = 0; code < kEaseCodeCount; ++code) {
    Ease e = EaseFromCode(code);
    SCOPED_TRACE(std::string(EaseName(e)));
    EXPECT_NEAR(EaseValue(e, 0), 0, 1e-6f);
    EXPECT_NEAR(EaseValue(e, 1), 1, 1e-6f);
    EXPECT_NEAR(EaseValue(e, 0.5f), half[code], 1e-5f);
  }
  EXPECT_EQ(EaseFromCode(0), Ease::Unset);
  EXPECT_EQ(EaseFromCode(99), kDefaultEase);
  EXPECT_EQ(EaseFromCode(-1), kDefaultEase);
  // Outside 0..1 the curve holds its ends.
  EXPECT_EQ(EaseValue(Ease::OutBack, 2), 1);
  EXPECT_EQ(EaseValue(Ease::InBack, -1), 0);
}

class TweenTest : public shoal::test::AppTest {
 protected:
  // Frames of 1/16 s: exact in binary, so durations end on a frame.
  void Configure(AppOptions& o) override { o.manualStep = 0.0625; }
  // The app's first frame has no frame time; run it so every later frame is one step long.
  void SetUp() override {
    AppTest::SetUp();
    app->RunFrames(1);
  }
  Node* MakeNode(const char* name = "n") { return app->scene().CreateObject(name)->node(); }
  void Seconds(double s) { app->RunFrames(static_cast<int64_t>(std::lround(s / 0.0625))); }
};

TEST_F(TweenTest, MoveReachesItsEndOnTimeAndCompletesOnceInTheTweenPhase) {
  Node* n = MakeNode();
  n->SetPosition({1, 0, 0});
  // Records the position each component update sees, to place the completion in the frame.
  struct Watch : Component {
    std::vector<float> seen;
    void Update() override { seen.push_back(node()->position().x); }
  };
  auto* watch = n->gameObject()->AddComponent<Watch>();
  int completions = 0;
  float atCompletion = 0;
  size_t updatesAtCompletion = 0;
  auto t = tween::DOMove(n, {3, 0, 0}, 0.5f);
  t->SetEase(Ease::Linear).OnComplete([&] {
    ++completions;
    atCompletion = n->position().x;
    updatesAtCompletion = watch->seen.size();
  });
  EXPECT_TRUE(t->IsPlaying());
  Seconds(0.25);
  EXPECT_NEAR(n->position().x, 2, 1e-5f);
  EXPECT_EQ(completions, 0);
  Seconds(0.25);
  EXPECT_EQ(completions, 1);
  EXPECT_FLOAT_EQ(atCompletion, 3);
  EXPECT_EQ(updatesAtCompletion, watch->seen.size());  // after the frame's Update
  EXPECT_LT(watch->seen.back(), 3);
  EXPECT_FALSE(t->IsActive());
  EXPECT_TRUE(t->IsComplete());
  Seconds(0.5);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tween::Manager().Count(), 0);
}

TEST_F(TweenTest, EaseCodeElevenIsInQuartAndTheDefaultIsOutQuad) {
  Node* a = MakeNode("a");
  Node* b = MakeNode("b");
  tween::DOMove(a, {0, 0, 8}, 1)->SetEase(EaseFromCode(11));
  tween::DOMove(b, {0, 0, 8}, 1);
  Seconds(0.5);
  EXPECT_NEAR(a->position().z, 8 * 0.0625f, 1e-5f);
  EXPECT_NEAR(b->position().z, 8 * 0.75f, 1e-5f);
}

TEST_F(TweenTest, ADelayedTweenReadsItsStartValueWhenItStarts) {
  Node* n = MakeNode();
  auto t = tween::DOLocalMove(n, {10, 0, 0}, 1);
  t->SetDelay(0.5f).SetEase(Ease::Linear);
  Seconds(0.25);
  EXPECT_EQ(n->localPosition().x, 0);
  EXPECT_TRUE(t->IsPlaying());
  n->SetLocalPosition({6, 0, 0});  // moved during the delay
  Seconds(0.25 + 0.5);
  EXPECT_NEAR(n->localPosition().x, 8, 1e-5f);
  EXPECT_FLOAT_EQ(t->startValue().x, 6);
}

TEST_F(TweenTest, ThreeRestartLoopsFromRedEndWhite) {
  auto* g = app->scene().CreateObject("sprite")->AddComponent<SpriteRenderer>();
  int done = 0;
  auto t = tween::DOColor(g, Color::white(), 0.25f);
  t->From(Color::red()).SetLoops(3).SetEase(Ease::Linear).OnComplete([&] { ++done; });
  EXPECT_EQ(g->color, Color::red());  // set at once
  Seconds(0.125);
  EXPECT_NEAR(g->color.g, 0.5f, 1e-5f);
  Seconds(0.1875);  // 0.3125: a quarter into the second loop, red again first
  EXPECT_NEAR(g->color.g, 0.25f, 1e-5f);
  Seconds(0.4375);  // 0.75: the end of the third loop
  EXPECT_EQ(done, 1);
  EXPECT_EQ(g->color, Color::white());
  EXPECT_EQ(t->completedLoops(), 3);
  // A widget's colour and alpha alike.
  auto* image = app->scene().CreateObject("image", nullptr, true)->AddComponent<Graphic>();
  tween::DOFade(image, 0, 0.25f)->SetEase(Ease::Linear);
  Seconds(0.125);
  EXPECT_NEAR(image->color.a, 0.5f, 1e-5f);
  EXPECT_EQ(image->color.r, 1);
}

TEST_F(TweenTest, YoyoAndIncrementalLoops) {
  Node* a = MakeNode("a");
  Node* b = MakeNode("b");
  tween::DOLocalMove(a, {4, 0, 0}, 0.5f)->SetLoops(2, LoopType::Yoyo).SetEase(Ease::Linear);
  tween::DOLocalMove(b, {4, 0, 0}, 0.5f)->SetLoops(-1, LoopType::Incremental).SetEase(Ease::Linear);
  Seconds(0.75);
  EXPECT_NEAR(a->localPosition().x, 2, 1e-5f);  // half way back
  EXPECT_NEAR(b->localPosition().x, 6, 1e-5f);  // half way through the second 4
  Seconds(0.25);
  EXPECT_NEAR(a->localPosition().x, 0, 1e-5f);
  EXPECT_EQ(tween::Manager().Count(a), 0);
  EXPECT_EQ(tween::Manager().Count(b), 1);  // forever
}

// A script may pass any duration (a distance over a huge speed): a tween far shorter than a frame
// ends in its first frame like a zero-length one, and an endless incremental one does not stall the
// frame counting billions of loops.
TEST_F(TweenTest, DurationsFarBelowAFrameEndAtOnce) {
  for (float duration : {1e-30f, 1e-12f}) {
    SCOPED_TRACE(duration);
    Node* n = MakeNode();
    int done = 0;
    auto t = tween::DOMove(n, {5, 0, 0}, duration);
    t->SetEase(Ease::InQuart).OnComplete([&] { ++done; });
    Node* m = MakeNode();
    auto forever = tween::DOLocalMove(m, {1, 0, 0}, duration);
    forever->SetLoops(-1, LoopType::Incremental);
    Seconds(0.0625);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(n->position(), Vector3(5, 0, 0));
    EXPECT_TRUE(std::isfinite(m->localPosition().x));
    tween::Kill(m);
  }
}

TEST_F(TweenTest, SequencePlaysItsPartsInTurn) {
  Node* label = MakeNode();
  std::vector<std::string> calls;
  auto grow = tween::DOScale(label, 1.3f, 0.25f);
  grow->OnComplete([&] { calls.push_back("grown"); });
  auto shrink = tween::DOScale(label, 1.0f, 0.125f);
  auto seq = tween::MakeSequence();
  seq->Append(grow).AppendCallback([&] { calls.push_back("between"); }).Append(shrink);
  seq->OnComplete([&] { calls.push_back("done"); });
  EXPECT_EQ(tween::Manager().Count(label), 0);  // the parts belong to the sequence
  EXPECT_THROW(tween::MakeSequence()->Append(grow), std::invalid_argument);
  Seconds(0.25);
  EXPECT_NEAR(label->localScale().x, 1.3f, 1e-5f);
  EXPECT_EQ(calls, (std::vector<std::string>{"grown", "between"}));
  Seconds(0.0625);
  // The second part starts from where the first ended.
  EXPECT_NEAR(label->localScale().x, 1.3f - 0.3f * EaseValue(kDefaultEase, 0.5f), 1e-5f);
  Seconds(0.0625);
  EXPECT_FLOAT_EQ(label->localScale().y, 1.0f);
  EXPECT_EQ(calls.back(), "done");
}

TEST_F(TweenTest, KillWithAndWithoutCompleteAndByTarget) {
  Node* a = MakeNode("a");
  Node* b = MakeNode("b");
  int doneA = 0, doneB = 0;
  auto ta = tween::DOMove(a, {5, 0, 0}, 1);
  ta->OnComplete([&] { ++doneA; });
  auto tb = tween::DOMove(b, {5, 0, 0}, 1);
  tb->OnComplete([&] { ++doneB; });
  auto ta2 = tween::DOScale(a, 2.0f, 1);
  Seconds(0.25);
  float ax = a->position().x;
  EXPECT_EQ(tween::Kill(a), 2);  // both tweens of a, without completing
  Seconds(0.25);
  EXPECT_EQ(a->position().x, ax);
  EXPECT_EQ(doneA, 0);
  EXPECT_FALSE(ta2->IsActive());
  tb->Kill(true);  // jumps to the end and completes, now
  EXPECT_EQ(b->position().x, 5);
  EXPECT_EQ(doneB, 1);
  tb->Kill(true);
  EXPECT_EQ(doneB, 1);
  // Handles of ended tweens take every call quietly.
  ta->Play();
  ta->Pause();
  EXPECT_FALSE(ta->IsPlaying());
}

TEST_F(TweenTest, PausedTweensHoldAndATweenOfADestroyedObjectDiesSilently) {
  Node* a = MakeNode("a");
  Node* b = MakeNode("b");
  int done = 0;
  auto ta = tween::DOLocalMove(a, {4, 0, 0}, 0.5f);
  ta->SetEase(Ease::Linear);
  auto tb = tween::DOLocalMove(b, {4, 0, 0}, 0.5f);
  tb->OnComplete([&] { ++done; });
  Seconds(0.125);
  ta->Pause();
  app->scene().Destroy(b->gameObject());
  Seconds(0.5);
  EXPECT_NEAR(a->localPosition().x, 1, 1e-5f);
  EXPECT_FALSE(ta->IsPlaying());
  EXPECT_TRUE(ta->IsActive());
  EXPECT_FALSE(tb->IsActive());
  EXPECT_EQ(done, 0);
  ta->Play();
  Seconds(0.375);
  EXPECT_FLOAT_EQ(a->localPosition().x, 4);
}

TEST_F(TweenTest, CompletionsMayStartAndKillTweens) {
  Node* n = MakeNode();
  std::shared_ptr<Tween> other;
  auto first = tween::DOLocalMove(n, {1, 0, 0}, 0.125f);
  first->OnComplete([&] {
    other = tween::DOLocalMove(n, {2, 0, 0}, 0.125f);
    other->SetEase(Ease::Linear);
    tween::Kill(n);  // kills the new one again
    other = tween::DOLocalMove(n, {3, 0, 0}, 0.125f);
    other->SetEase(Ease::Linear);
  });
  Seconds(0.125);
  EXPECT_FLOAT_EQ(n->localPosition().x, 1);
  EXPECT_EQ(tween::Manager().Count(n), 1);
  Seconds(0.0625);  // the new one starts in the next frame's tween phase
  EXPECT_NEAR(n->localPosition().x, 2, 1e-5f);
  Seconds(0.0625);
  EXPECT_FLOAT_EQ(n->localPosition().x, 3);
}

TEST_F(TweenTest, RotateModes) {
  struct Case {
    RotateMode mode;
    Vector3 to;
    float halfZ;  // local z angle at half time (0..360)
  };
  const Case cases[] = {
      {RotateMode::Fast, {0, 0, 270}, 315},           // the short way: -90
      {RotateMode::FastBeyond360, {0, 0, 450}, 225},  // all 450 degrees
      {RotateMode::LocalAxisAdd, {0, 0, 90}, 75},     // 30 + 45
      {RotateMode::WorldAxisAdd, {0, 0, 90}, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Node* n = MakeNode();
    if (c.mode == RotateMode::LocalAxisAdd || c.mode == RotateMode::WorldAxisAdd)
      n->SetLocalEulerAngles({0, 0, 30});
    auto t = tween::DOLocalRotate(n, c.to, 1, c.mode);
    t->SetEase(Ease::Linear);
    Seconds(0.5);
    EXPECT_NEAR(n->localEulerAngles().z, c.halfZ, 1e-3f);
    t->Kill(true);
  }
  // About the world axes: under a parent turned 90 degrees about y, the world x axis is the local z axis.
  Node* parent = MakeNode("parent");
  parent->SetEulerAngles({0, 90, 0});
  Node* child = MakeNode("child");
  child->SetParent(parent, false);
  tween::DOLocalRotate(child, {90, 0, 0}, 0.5f, RotateMode::WorldAxisAdd)->SetEase(Ease::Linear);
  Seconds(0.5);
  Vector3 e = child->localEulerAngles();
  EXPECT_NEAR(std::fmod(e.z + 360, 360), 90, 1e-3f);
  EXPECT_NEAR(std::fmod(e.x + 360, 360), 0, 1e-3f);
}

}  // namespace
