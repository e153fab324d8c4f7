/*
 * Checks that LuaEntity passes engine events to the script functions registered under their names,
 * and that SingletonMono creates its object on demand. Recording objects take the place of script
 * functions and append their tags to the fixture's `calls`, so after running frames a test can
 * compare which handlers ran, how often and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/SingletonMono.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "startup/LuaEntity.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

struct Recording : ScriptFunction {
  std::string tag;
  // Borrowed, not owned: the list must outlive every function that writes to it.
  std::vector<std::string>* out;
  bool fail = false;
  Recording(std::string t, std::vector<std::string>* o) : tag(std::move(t)), out(o) {}
  void Call(const std::any&) override {
    // Recorded before the throw, so a failing handler still shows up in the list.
    out->push_back(tag);
    if (fail) throw std::runtime_error("boom in " + tag);
  }
  bool SameFunction(const ScriptFunction& o) const override { return &o == this; }
};

class LuaEntityTest : public test::AppTest {
 protected:
  std::vector<std::string> calls;
  std::shared_ptr<Recording> Fn(const std::string& tag) { return std::make_shared<Recording>(tag, &calls); }
};

TEST_F(LuaEntityTest, NamesAreExactAndALaterFunctionReplacesTheEarlier) {
  engine::SceneObject* go = app->scene().CreateObject("fish");
  LuaEntity* e = LuaEntity::GetLuaEntity(go);
  EXPECT_EQ(LuaEntity::GetLuaEntity(go), e);  // one per object
  // "g" replaces "f" instead of joining it, and "update" matches no event because names are
  // case-sensitive. Two frames therefore give g, late, g, late.
  e->AddMonoCallBack("Update", Fn("f"));
  e->AddMonoCallBack("Update", Fn("g"));
  e->AddMonoCallBack("update", Fn("lower"));
  e->AddMonoCallBack("LateUpdate", Fn("late"));
  e->RemoveMonoCallBack("NotThere");
  app->RunFrames(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"g", "late", "g", "late"}));
  e->RemoveMonoCallBack("Update");
  calls.clear();
  app->RunFrames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
  e->ClearMonoCallBack();
  calls.clear();
  app->RunFrames(1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(LuaEntityTest, LifecycleEventsAndAFailingHandlerIsLoggedNotFatal) {
  engine::SceneObject* go = app->scene().CreateObject("fish");
  LuaEntity* e = LuaEntity::GetLuaEntity(go);
  for (const char* name : {"Awake", "OnEnable", "Start", "FixedUpdate", "OnDestroy"})
    e->AddMonoCallBack(name, Fn(name));
  auto bad = Fn("Update");
  bad->fail = true;
  e->AddMonoCallBack("Update", bad);
  // Long enough for several updates, so the two logged errors expected below prove that a throwing
  // handler is called again on later frames.
  app->RunSeconds(0.05);
  go->SetActive(false);
  go->SetActive(true);
  app->scene().Destroy(go);
  // Destroy takes effect later, so a frame is run to let OnDestroy arrive as the last call.
  app->RunFrames(1);
  // Awake ran before anything was registered; OnEnable is seen from the next enabling.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "Start");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "FixedUpdate"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OnEnable"), calls.end());
  EXPECT_EQ(calls.back(), "OnDestroy");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Awake"), 0);
  EXPECT_GE(log->CountContaining("boom in Update"), 2u);
}

struct Pool : SingletonMono<Pool> {
  // The object's name is built from this text plus "Cache", giving "PoolCache".
  const char* TypeName() const override { return "Pool"; }
};

TEST_F(LuaEntityTest, SingletonMonoMakesItsObjectOnceAndAgainAfterDestruction) {
  Pool* p = Pool::Instance();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Pool::Instance(), p);
  EXPECT_EQ(p->gameObject()->name(), "PoolCache");
  EXPECT_TRUE(p->gameObject()->dontDestroyOnLoad);
  app->scene().DestroyImmediate(p->gameObject());
  Pool* q = Pool::Instance();
  ASSERT_NE(q, nullptr);
  // `q` is not compared with `p`, since the freed address may be reused. The live flag and the
  // object count of one show that a single new object took over.
  EXPECT_FALSE(q->IsDestroyed());
  EXPECT_EQ(app->scene().objectCount(), 1u);
}

}  // namespace
