/*
 * Steps an engine app frame by frame and checks what happens when: component callbacks, fixed
 * steps, destruction, lookup, transforms and coroutines. Recorder components write their callbacks
 * through g_Trace into the fixture's trace, which tests compare with an expected order. Time moves
 * through Step, RunFrames and RunSeconds, so frame and step counts can be stated exactly. The
 * coroutines report through vectors, counters and flags that the test body owns and passes by
 * reference. The last two tests use no fixture, because they must begin with no current app.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/input/Screen.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tasks/TaskScheduler.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

std::vector<std::string>* g_Trace = nullptr;  // test-local trace, reset per test

struct Recorder : Component {
  std::string tag;
  explicit Recorder(std::string t) : tag(std::move(t)) {}
  void Say(const char* what) {
    // The null check keeps a Recorder silent when no fixture has set the trace.
    if (g_Trace) g_Trace->push_back(tag + ":" + what);
  }
  void Awake() override { Say("Awake"); }
  void OnEnable() override { Say("OnEnable"); }
  void OnDisable() override { Say("OnDisable"); }
  void Start() override { Say("Start"); }
  void Update() override { Say("Update"); }
  void FixedUpdate() override { Say("FixedUpdate"); }
  void LateUpdate() override { Say("LateUpdate"); }
  void OnGUI() override { Say("OnGUI"); }
  void OnDestroy() override { Say("OnDestroy"); }
};

class CoreTest : public shoal::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    g_Trace = &trace;
  }
  void TearDown() override {
    // The base goes first: a Recorder that speaks while it tears down still writes to trace, a
    // member that outlives this call.
    AppTest::TearDown();
    g_Trace = nullptr;
  }
  std::vector<std::string> trace;
};

TEST_F(CoreTest, LifecycleOrderWithinAFrame) {
  SceneObject* a = app->scene().CreateObject("a");
  a->AddComponent<Recorder>("a");
  SceneObject* b = app->scene().CreateObject("b");
  b->AddComponent<Recorder>("b");
  // Awake and OnEnable run inside AddComponent, so they come object by object, before a frame is
  // stepped. Start waits for the first frame.
  EXPECT_EQ(trace, (std::vector<std::string>{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
  trace.clear();
  app->Step();  // first frame: no time has passed, so no physics step
  EXPECT_EQ(trace, (std::vector<std::string>{"a:Start", "b:Start", "a:Update", "b:Update", "a:LateUpdate",
                                             "b:LateUpdate", "a:OnGUI", "b:OnGUI"}));
}

TEST_F(CoreTest, FixedStepsFollowTheAccumulator) {
  SceneObject* a = app->scene().CreateObject("a");
  a->AddComponent<Recorder>("a");
  app->RunFrames(61);  // 60 frame times of 1/60 s = 1 s of game time
  int fixed = 0;
  for (auto& t : trace) fixed += t == "a:FixedUpdate";
  // The first frame adds no time, so 61 frames make 1 s; 50 steps in it means a fixed step of 0.02
  // s.
  EXPECT_EQ(fixed, 50);
  EXPECT_EQ(app->time().fixedStepCount, 50);
  EXPECT_NEAR(app->time().time, 1.0, 1e-9);
  EXPECT_EQ(app->time().frameCount, 61);

  // A huge time scale asks for billions of steps: a frame runs at most its cap, and the frame loop
  // stays responsive (a quit request ends it after the frame).
  app->time().timeScale = 1e12;
  int64_t before = app->time().fixedStepCount;
  app->Step();
  EXPECT_EQ(app->time().fixedStepCount - before, app->time().maxFixedStepsPerFrame);
  app->Quit();
  EXPECT_LE(app->RunFrames(100), 1);
}

TEST_F(CoreTest, DestroyIsDeferredToTheEndOfTheFrameAndClearsWeakRefs) {
  SceneObject* parent = app->scene().CreateObject("p");
  SceneObject* child = app->scene().CreateObject("c", parent->node());
  auto* rec = child->AddComponent<Recorder>("c");
  // Both refs watch the child, though the parent is what gets destroyed, so they also show that
  // children go with it.
  Ref<SceneObject> weakChild(child);
  Ref<Recorder> weakRec(rec);
  app->scene().Destroy(parent);
  EXPECT_TRUE(weakChild);
  trace.clear();
  app->Step();
  EXPECT_FALSE(weakChild);
  EXPECT_FALSE(weakRec);
  EXPECT_TRUE(weakChild.WasDestroyed());
  EXPECT_EQ(trace.back(), "c:OnDestroy");
  EXPECT_EQ(app->scene().Find("p"), nullptr);
}

// An OnDestroy may put a live object under the object being destroyed; it goes with it, as children
// do, instead of keeping a parent that is freed at the end of the frame.
TEST_F(CoreTest, AnObjectAdoptedByADyingObjectsOnDestroyGoesWithIt) {
  struct Adopts : Component {
    Ref<SceneObject> other;
    void OnDestroy() override {
      // The ref gives null if the other object has already gone. Passing false skips keeping the
      // world position, which does not matter for an object about to die.
      if (SceneObject* o = other.get()) o->node()->SetParent(node(), false);
    }
  };
  // And one that adds components to its dying object: they go too.
  struct Adds : Component {
    void OnDestroy() override {
      // The object gains components in the middle of its own destruction, so the teardown has to
      // cope with a set that grows under it.
      for (int i = 0; i < 32; ++i) gameObject()->AddComponent<Component>();
    }
  };
  SceneObject* dying = app->scene().CreateObject("dying");
  SceneObject* other = app->scene().CreateObject("other");
  dying->AddComponent<Adds>();
  dying->AddComponent<Adopts>()->other = other;
  Ref<SceneObject> weak(other);
  app->scene().Destroy(dying);
  app->Step();
  EXPECT_FALSE(weak);
  // Nothing is expected of this step beyond running: it would trip over a leftover pointer to the
  // objects freed in the frame before.
  app->Step();
}

TEST_F(CoreTest, FindByNameAndPath) {
  SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  SceneObject* load = app->scene().CreateObject("Load", canvas->node(), true);
  SceneObject* bg = app->scene().CreateObject("bg", load->node(), true);
  SceneObject* bar = app->scene().CreateObject("bar", bg->node(), true);
  EXPECT_EQ(app->scene().Find("Canvas/Load/bg/bar"), bar);
  EXPECT_EQ(app->scene().Find("bar"), bar);
  // bar is not switched off itself; it counts as inactive because its parent is.
  bg->SetActive(false);
  EXPECT_EQ(app->scene().Find("bar"), nullptr);             // names find active objects only
  EXPECT_EQ(app->scene().Find("Canvas/Load/bg/bar"), bar);  // paths also find inactive ones
  EXPECT_EQ(app->scene().Find("Canvas/Load/nope"), nullptr);
  EXPECT_EQ(app->scene().FindById(bar->GetInstanceID()), bar);
}

TEST_F(CoreTest, DeactivationDisablesAndActivationAwakensLateComponents) {
  SceneObject* a = app->scene().CreateObject("a");
  a->SetActive(false);
  // Added to an inactive object, the component gets no callback yet; Awake is held back until the
  // first activation.
  a->AddComponent<Recorder>("a");
  EXPECT_TRUE(trace.empty());
  a->SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
  a->SetActive(false);
  EXPECT_EQ(trace.back(), "a:OnDisable");
}

TEST_F(CoreTest, EulerAnglesRoundTripAndFollowTheEngineConvention) {
  struct Case {
    Vector3 euler;
  } cases[] = {{{0, 90, 0}}, {{30, 45, 60}}, {{10, 200, 350}}, {{-20, 0, 0}}};
  for (auto& c : cases) {
    Vector3 back = EulerFromQuaternion(QuaternionFromEuler(c.euler));
    // Rotations are compared, not angles, since different angles can describe one rotation: -20
    // comes back as 340. The absolute value is needed because q and -q are the same rotation.
    Quaternion q1 = QuaternionFromEuler(c.euler), q2 = QuaternionFromEuler(back);
    EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-4f);
  }
  // Yaw 90 turns forward (z) into right (x).
  Vector3 f = QuaternionFromEuler({0, 90, 0}) * Vector3(0, 0, 1);
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
  EXPECT_NEAR(EulerFromQuaternion(QuaternionFromEuler({-20, 0, 0})).x, 340, 1e-3);
}

TEST_F(CoreTest, WorldTransformThroughParents) {
  SceneObject* p = app->scene().CreateObject("p");
  p->node()->SetLocalPosition({10, 0, 0});
  p->node()->SetLocalScale({2, 2, 2});
  p->node()->SetLocalEulerAngles({0, 90, 0});
  SceneObject* c = app->scene().CreateObject("c", p->node());
  c->node()->SetLocalPosition({0, 0, 1});
  // Scale, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), yaw 90 turns it to (2,
  // 0, 0), and the parent's offset makes x 12.
  Vector3 w = c->node()->position();
  EXPECT_NEAR(w.x, 12, 1e-4);
  EXPECT_NEAR(w.z, 0, 1e-4);
  // SetPosition takes a world position, so the local one has to be worked out back through the
  // parent's scale, turn and offset.
  c->node()->SetPosition({0, 5, 0});
  EXPECT_NEAR(c->node()->position().y, 5, 1e-4);
  // Re-parenting keeps the world position.
  c->node()->SetParent(nullptr, true);
  EXPECT_NEAR(c->node()->localPosition().y, 5, 1e-4);
}

// ---- stepwise tasks ----

Task Waits(std::vector<std::string>& out, const Time& t) {
  // The coroutine holds references, so out and the app's time must outlive it. t is read anew
  // after each wait, which is what makes the recorded counts current.
  out.push_back("begin@" + std::to_string(t.frameCount));
  co_await NextFrame();
  out.push_back("next@" + std::to_string(t.frameCount));
  co_await WaitForFixedUpdate();
  out.push_back("fixed@" + std::to_string(t.fixedStepCount));
  co_await WaitForEndOfFrame();
  out.push_back("eof@" + std::to_string(t.frameCount));
  co_await WaitForSeconds(0.5);
  out.push_back("sec@" + std::to_string(t.frameCount));
}

TEST_F(CoreTest, TaskWaitsResumeAtTheirFramePoints) {
  SceneObject* o = app->scene().CreateObject("o");
  auto* c = o->AddComponent<Recorder>("o");
  std::vector<std::string> out;
  app->Step();  // frame 1
  TaskHandle h = c->StartCoroutine(Waits(out, app->time()));
  // StartCoroutine runs the body at once up to its first wait, so this entry is there before
  // another frame.
  EXPECT_EQ(out, (std::vector<std::string>{"begin@1"}));
  app->Step();  // frame 2: resumes after Update; the frame's physics step already ran
  EXPECT_EQ(out.back(), "next@2");
  app->Step();  // frame 3: 1/60 s is not yet a physics step (accumulator was drained at frame 2)
  app->Step();
  // Two more frames are 1/30 s, longer than one 0.02 s step, so the fixed wait must be over. The
  // task itself cannot be done, as its 0.5 s wait is still to run.
  EXPECT_EQ(out[2].rfind("fixed@", 0), 0u);
  EXPECT_FALSE(h.IsDone());
  app->RunSeconds(1.0);
  EXPECT_TRUE(h.IsDone());
  ASSERT_EQ(out.size(), 5u);
}

Task Child(std::vector<std::string>& out) {
  out.push_back("child-start");
  co_await NextFrame();
  out.push_back("child-end");
}

Task Parent(std::vector<std::string>& out) {
  out.push_back("parent-start");
  co_await Child(out);
  out.push_back("parent-after-child");
}

TEST_F(CoreTest, AwaitingATaskRunsItInlineAndResumesRightAfter) {
  auto* c = app->scene().CreateObject("o")->AddComponent<Recorder>("o");
  std::vector<std::string> out;
  c->StartCoroutine(Parent(out));
  EXPECT_EQ(out, (std::vector<std::string>{"parent-start", "child-start"}));
  // One frame finishes both: the child's end resumes the parent straight away, without waiting for
  // a further frame.
  app->Step();
  EXPECT_EQ(out,
            (std::vector<std::string>{"parent-start", "child-start", "child-end", "parent-after-child"}));
}

Task Forever(int& ticks) {
  for (;;) {
    ++ticks;
    co_await NextFrame();
  }
}

TEST_F(CoreTest, TasksStopWithTheirObject) {
  SceneObject* o = app->scene().CreateObject("o");
  auto* c = o->AddComponent<Recorder>("o");
  int ticks = 0;
  TaskHandle h = c->StartCoroutine(Forever(ticks));
  app->RunFrames(3);
  // One tick comes from StartCoroutine itself and one from each of the three frames.
  EXPECT_EQ(ticks, 4);
  app->scene().Destroy(o);
  app->Step();
  EXPECT_TRUE(h.IsDone());
  // Read after the step, because the object lives until the end of that frame and the task may
  // still tick in it.
  int before = ticks;
  app->RunFrames(3);
  EXPECT_EQ(ticks, before);
  EXPECT_EQ(app->tasks().runningCount(), 0u);
}

Task WaitForFlag(bool& flag, bool& reached) {
  // The lambda captures a parameter stored in the coroutine's own frame, so it stays valid while
  // the task is suspended here.
  co_await WaitUntil([&] { return flag; });
  reached = true;
}

Task Throws() {
  co_await NextFrame();
  // Thrown after a wait, so the exception surfaces in a later frame and not in StartCoroutine. The
  // test expects the frame loop to survive it, with the task done and the message logged.
  throw std::runtime_error("boom");
}

TEST_F(CoreTest, ConditionsRealSecondsAndFailures) {
  auto* c = app->scene().CreateObject("o")->AddComponent<Recorder>("o");
  bool flag = false, reached = false;
  c->StartCoroutine(WaitForFlag(flag, reached));
  app->RunFrames(3);
  EXPECT_FALSE(reached);
  flag = true;
  app->Step();
  EXPECT_TRUE(reached);

  TaskHandle bad = c->StartCoroutine(Throws());
  app->RunFrames(2);
  EXPECT_TRUE(bad.IsDone());
  EXPECT_TRUE(log->Contains("boom"));
}

}  // namespace

namespace {

TEST(AppLifetime, NoAppIsCurrentAfterTheLastOneIsDestroyed) {
  // A precondition: an app left over from an earlier test would spoil the checks below.
  ASSERT_EQ(engine::App::Current(), nullptr);
  {
    engine::AppOptions o;
    o.manualClock = true;
    engine::App outer(o);
    {
      engine::App inner(o);
      EXPECT_EQ(engine::App::Current(), &inner);
      inner.Step();
    }
    // Apps nest like a stack: destroying the inner one makes the outer one current again, not
    // null.
    EXPECT_EQ(engine::App::Current(), &outer);
  }
  EXPECT_EQ(engine::App::Current(), nullptr);
  engine::LogInfo("logging with no app goes to the terminal");  // must not touch a destroyed app
}

// The ambient accessor reaches the current app's state, and without an app it fails naming the
// caller rather than dereferencing nothing.
TEST(AppLifetime, TheAmbientAccessorNamesItsCallerWhenNoAppIsCurrent) {
  struct Counter {
    int n = 0;
  };
  ASSERT_EQ(engine::App::Current(), nullptr);
  try {
    // The string is the caller's name, and it becomes the start of the error's message.
    engine::CurrentState<Counter>("Counter::Current");
    ADD_FAILURE() << "no error without an app";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Counter::Current: no app on this thread");
  }
  EXPECT_THROW(engine::Screen::Current(), std::logic_error);
  engine::AppOptions o;
  o.manualClock = true;
  engine::App app(o);
  // The value is written through the ambient accessor and read through the app, which shows that
  // both reach the same Counter.
  engine::CurrentState<Counter>("Counter::Current").n = 3;
  EXPECT_EQ(app.Get<Counter>().n, 3);
  EXPECT_EQ(&engine::CurrentApp("Counter::Current"), &app);
}

}  // namespace
