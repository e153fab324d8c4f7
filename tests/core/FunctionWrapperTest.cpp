/*
 * Checks the wrapper that holds a native callback, a script function or a typed function and runs
 * it on Call, possibly later. The delay counts from the wrapper's creation, not from the call, and
 * waiting needs a ResourceManager in the scene; without one the callback runs at once. Clear
 * empties the wrapper, so a call that is already waiting then does nothing. The fixture's Recorder
 * notes the app's clock at each run, which lets the tests compare run times exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/FunctionWrapper.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "resources/ResourceManager.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// Stands for a script function: identity by the function id it refers to.
struct FakeScriptFunction : ScriptFunction {
  int id;
  // Borrowed from the test, which must keep the vector alive as long as the function.
  std::vector<std::string>* calls;
  FakeScriptFunction(int i, std::vector<std::string>* c) : id(i), calls(c) {}
  void Call(const std::any& arg) override {
    calls->push_back("lua" + std::to_string(id) + (arg.has_value() ? ":value" : ":nil"));
  }
  bool SameFunction(const ScriptFunction& other) const override {
    // A function of another class gives a null cast and so compares unequal instead of throwing.
    auto* o = dynamic_cast<const FakeScriptFunction*>(&other);
    return o && o->id == id;
  }
};

class FunctionWrapperTest : public test::AppTest {
 protected:
  // Adds the component that delayed calls depend on; tests of the undelayed path leave it out.
  void AddResourceManager() { app->scene().CreateObject("GameManager")->AddComponent<ResourceManager>(); }
  // Runs frames until `seconds` of time have passed since now.
  void Advance(double seconds) { app->RunSeconds(seconds); }
  std::vector<double> times;
  FunctionWrapper::Callback Recorder() {
    return [this](const std::any&) { times.push_back(app->time().realtimeSinceStartup); };
  }
};

TEST_F(FunctionWrapperTest, DelayIsAMinimumAgeOfTheWrapper) {
  AddResourceManager();
  struct Case {
    float delay;
    double callAfter;    // seconds after creation at which Call is made
    double expectRunAt;  // seconds after creation at which the callback runs (at least)
  } cases[] = {
      {0.5f, 0.2, 0.5},  // held back the remaining 0.3 s
      {0.5f, 0.7, 0.7},  // older than its delay: at once
      {0.0f, 0.2, 0.2},
  };
  for (const Case& c : cases) {
    times.clear();
    double made = app->time().realtimeSinceStartup;
    FunctionWrapperPtr w = FunctionWrapper::Create(Recorder(), c.delay);
    Advance(c.callAfter);
    double calledAt = app->time().realtimeSinceStartup;
    w->Call();
    // With no wait left, the callback must have run inside Call itself. No frame passes in
    // between, so the recorded time equals calledAt exactly.
    if (c.expectRunAt - c.callAfter < 1e-9) {
      ASSERT_EQ(times.size(), 1u) << "delay " << c.delay << " call after " << c.callAfter;
      EXPECT_DOUBLE_EQ(times[0], calledAt);
      continue;
    }
    // For delay 0.5 and a call at 0.2, nothing has run yet. The callback may not run before 0.5
    // after creation, rather than 0.7, which a delay counted from the call would give.
    EXPECT_TRUE(times.empty());
    ASSERT_TRUE(RunUntil([&] { return !times.empty(); }, 200));
    EXPECT_GE(times[0] - made, c.expectRunAt - 1e-6);
    EXPECT_LT(times[0] - made, c.expectRunAt + 2.0 / 60.0);  // within the frame the wait ends
  }
}

TEST_F(FunctionWrapperTest, WithoutResourceManagerADelayedWrapperRunsAtOnce) {
  FunctionWrapperPtr w = FunctionWrapper::Create(Recorder(), 0.5f);
  w->Call();
  EXPECT_EQ(times.size(), 1u);
}

TEST_F(FunctionWrapperTest, ClearedWhileWaitingRunsNothing) {
  AddResourceManager();
  FunctionWrapperPtr w = FunctionWrapper::Create(Recorder(), 0.5f);
  w->Call();
  // Clearing comes after Call, so the wait is already under way and finds nothing to run when it
  // ends.
  w->Clear();
  w.reset();  // the pending call keeps the wrapper alive on its own
  Advance(1.0);
  EXPECT_TRUE(times.empty());
}

// Each form of empty input gives a null pointer, so callers have to check the result before
// calling it.
TEST_F(FunctionWrapperTest, EmptyCallbacksMakeNoWrapper) {
  EXPECT_EQ(FunctionWrapper::Create(FunctionWrapper::Callback{}, 0), nullptr);
  EXPECT_EQ(FunctionWrapper::Create(FunctionWrapper::CallbackPtr{}, 0), nullptr);
  EXPECT_EQ(FunctionWrapper::Create(std::shared_ptr<ScriptFunction>{}, 0), nullptr);
  EXPECT_EQ(FunctionWrapper::CreateT<int>(std::function<void(int)>{}, 0), nullptr);
}

TEST_F(FunctionWrapperTest, ScriptFunctionAndTypedValuesReachTheCallee) {
  std::vector<std::string> calls;
  auto w = FunctionWrapper::Create(std::make_shared<FakeScriptFunction>(1, &calls), 0);
  w->Call();
  // A script function sees a call without an argument as nil and one with an argument as a value.
  w->CallImmediate(std::any(3));
  EXPECT_EQ(calls, (std::vector<std::string>{"lua1:nil", "lua1:value"}));

  std::vector<std::string> got;
  auto t = FunctionWrapper::CreateT<std::string>([&](std::string s) { got.push_back("[" + s + "]"); }, 0);
  t->Call(std::any(std::string("x")));
  // For a typed wrapper the missing argument becomes a default-constructed std::string, hence
  // "[]".
  t->Call();  // an empty value passes as empty
  EXPECT_EQ(got, (std::vector<std::string>{"[x]", "[]"}));
}

TEST_F(FunctionWrapperTest, EqualityIsIdentityOfTheWrapperOrOfWhatItHolds) {
  std::vector<std::string> calls;
  auto cb = std::make_shared<const FunctionWrapper::Callback>([](const std::any&) {});
  auto typed = FunctionWrapper::Create(cb, 0);
  auto typed2 = FunctionWrapper::Create(cb, 0);
  FakeScriptFunction f1(1, &calls), f1again(1, &calls), f2(2, &calls);
  auto script = FunctionWrapper::Create(std::make_shared<FakeScriptFunction>(1, &calls), 0);

  EXPECT_TRUE(*typed == *typed);
  EXPECT_FALSE(*typed == *typed2);  // same callback, two wrappers
  EXPECT_TRUE(typed->Equals(cb));
  // A copy of the same callback in a new shared_ptr is not equal: std::function has no comparison
  // of its own, so the pointer decides. Script functions are compared by SameFunction instead,
  // which is why f1again matches.
  EXPECT_FALSE(typed->Equals(std::make_shared<const FunctionWrapper::Callback>(*cb)));
  EXPECT_FALSE(typed->Equals(f1));
  EXPECT_TRUE(script->Equals(f1again));
  EXPECT_FALSE(script->Equals(f2));
  EXPECT_FALSE(script->Equals(cb));
  script->Clear();
  // After Clear the wrapper matches nothing, not even its former function, and calling it is
  // harmless.
  EXPECT_FALSE(script->Equals(f1));
  EXPECT_TRUE(script->IsEmpty());
  script->Call();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
