#include "scriptapi/PoolCache.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "scriptapi/LCC.h"
#include "scriptapi/Services_lua.h"
#include "startup/ShellComponents.h"
#include "tests/support/LuaFixture.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

const char* kBullet =
    R"({"objects": [{"name": "Bullet", "position": [1, 2, 3], "children": [{"name": "Trail"}]}]})";

class PoolCacheTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    PutBundle("bullet/b1.ab", {{"Bullet.prefab", kBullet}});
    pool = PoolCache::Instance();
  }
  engine::SceneObject* Plain(const std::string& name) { return app->scene().CreateObject(name); }
  PoolCache* pool = nullptr;
};

TEST_F(PoolCacheTest, IsMadeOnceOnItsOwnSurvivingObject) {
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->gameObject()->name(), "PoolCache");
  EXPECT_TRUE(pool->gameObject()->dontDestroyOnLoad);
  EXPECT_EQ(PoolCache::Instance(), pool);
}

TEST_F(PoolCacheTest, PrepareMakesTenNamedInactiveInstancesUnderThePoolWithCapEleven) {
  pool->PrepareGameObject("bullet/b1");
  ASSERT_EQ(pool->PooledCount("bullet/b1"), 10u);
  EXPECT_EQ(pool->LengthMap.at("bullet/b1"), PoolCache::CacheLength);
  for (const auto& r : pool->Cache.at("bullet/b1")) {
    EXPECT_EQ(r->name(), "bullet/b1");
    EXPECT_FALSE(r->activeSelf());
    EXPECT_EQ(r->node()->parent(), pool->node());
    EXPECT_EQ(r->node()->position(), engine::Vector3(1, 2, 3));  // world position kept
    EXPECT_TRUE(r->node()->Find("Trail"));
  }

  engine::SceneObject* first = Plain("x");
  pool->RealseObj("bullet/b1", first);  // 11th: kept
  EXPECT_EQ(pool->PooledCount("bullet/b1"), 11u);
  EXPECT_FALSE(first->activeSelf());
  engine::Ref<engine::SceneObject> second = Plain("y");
  pool->RealseObj("bullet/b1", second.get());  // beyond the cap: destroyed at the end of the frame
  EXPECT_EQ(pool->PooledCount("bullet/b1"), 11u);
  EXPECT_TRUE(second);
  app->Step();
  EXPECT_FALSE(second);

  // The three-argument form: cap maxLength, or length when maxLength is 0.
  pool->PrepareGameObject("bullet/b1", 2, 0);
  EXPECT_EQ(pool->LengthMap.at("bullet/b1"), 2);
  EXPECT_EQ(pool->PooledCount("bullet/b1"), 13u);
  pool->PrepareGameObject("other", 3, 7);
  EXPECT_EQ(pool->LengthMap.at("other"), 7);
  EXPECT_EQ(log->Count("PrepareGameObject71 Failed to load asset: other"), 1u);
  EXPECT_EQ(pool->PooledCount("other"), 0u);
}

TEST_F(PoolCacheTest, HandsOutOldestFirstAndMakesNewOnesWithoutPoolingThem) {
  // A name without a pool: a new instance under the pool's node, named after the template.
  engine::SceneObject* made = pool->GetCacheByName("bullet/b1");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), "bullet/b1");
  EXPECT_TRUE(made->activeSelf());
  EXPECT_EQ(made->node()->parent(), pool->node());
  EXPECT_EQ(pool->Cache.count("bullet/b1"), 0u);

  engine::SceneObject* a = Plain("a");
  engine::SceneObject* b = Plain("b");
  pool->RealseObj("fx", a);
  pool->RealseObj("fx", b);
  EXPECT_EQ(a->node()->parent(), nullptr);  // returned objects are not moved
  EXPECT_EQ(pool->GetCacheByName("fx"), a);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_EQ(pool->GetObj("fx"), b);
  // An empty pool makes a new one (here: no template named fx, so the failure is logged).
  EXPECT_EQ(pool->GetCacheByName("fx"), nullptr);
  EXPECT_EQ(log->CountContaining("An exception occurred in GetCacheByName: "), 1u);
  EXPECT_THROW(pool->GetObj("no-such-pool"), std::out_of_range);

  // A pool made by a return has no cap.
  for (int i = 0; i < 30; ++i) pool->RealseObj("fx", Plain("n"));
  app->Step();
  EXPECT_EQ(pool->PooledCount("fx"), 30u);
  EXPECT_EQ(pool->LengthMap.count("fx"), 0u);
  // A pooled object destroyed by someone else is skipped.
  app->scene().DestroyImmediate(pool->Cache.at("fx").front().get());
  EXPECT_EQ(pool->PooledCount("fx"), 29u);
  EXPECT_TRUE(pool->GetCacheByName("fx"));
  EXPECT_THROW(pool->RealseObj("fx", nullptr), std::invalid_argument);
}

TEST_F(PoolCacheTest, PrepareToPoolTopsUpWithDefaultNamedInstances) {
  for (int i = 0; i < 3; ++i) pool->RealseObj("bullet/b1", Plain("old"));
  pool->PrepareGameObjectToPool("bullet/b1", 5);
  ASSERT_EQ(pool->PooledCount("bullet/b1"), 5u);
  EXPECT_EQ(pool->Cache.at("bullet/b1")[3]->name(), "bullet/b1(Clone)");
  EXPECT_EQ(pool->LengthMap.count("bullet/b1"), 0u);
  pool->PrepareGameObjectToPool("bullet/b1", 5);
  pool->PrepareGameObjectToPool("bullet/b1", 2);
  EXPECT_EQ(pool->PooledCount("bullet/b1"), 5u);
  pool->PrepareGameObjectToPool("missing/x", 2);
  EXPECT_EQ(log->Count("PrepareGameObjectToPool113 Failed to load asset: missing/x"), 1u);
  pool->PrepareGameObject("missing/x");
  EXPECT_EQ(log->Count("PrepareGameObject37 Failed to load asset: missing/x"), 1u);
}

TEST_F(PoolCacheTest, TimedReturnsGoBackUnderTheCurrentNameAndCountEveryEntryOnce) {
  pool->PrepareGameObjectToPool("bullet/b1", 2);
  engine::SceneObject* clone = pool->GetCacheByName("bullet/b1", 0.5f);
  engine::SceneObject* other = pool->GetCacheByName("bullet/b1", 0.2f);
  engine::Ref<engine::SceneObject> gone = pool->GetCacheByName("bullet/b1", 0.1f);  // made new
  ASSERT_TRUE(clone && other && gone);
  ASSERT_EQ(pool->timeObjs.size(), 3u);
  app->scene().DestroyImmediate(gone.get());  // destroyed while out: its entry is dropped

  pool->RunTimedReturns(0.25f);
  ASSERT_EQ(pool->timeObjs.size(), 1u);
  EXPECT_EQ(pool->timeObjs[0].obj.get(), clone);
  EXPECT_FLOAT_EQ(pool->timeObjs[0].time, 0.25f);
  EXPECT_FALSE(other->activeSelf());
  // Both instances kept the default instance name, so they return to a pool of that name.
  EXPECT_EQ(pool->PooledCount("bullet/b1(Clone)"), 1u);
  clone->SetName("renamed");
  pool->RunTimedReturns(0.25f);
  EXPECT_TRUE(pool->timeObjs.empty());
  EXPECT_EQ(pool->PooledCount("renamed"), 1u);
  EXPECT_EQ(pool->PooledCount("bullet/b1"), 0u);
}

TEST_F(PoolCacheTest, ClearDestroysPooledAndHandedOutChildrenAndDropsTimedReturns) {
  pool->PrepareGameObject("bullet/b1");
  engine::Ref<engine::SceneObject> out = pool->GetCacheByName("bullet/b1", 5.0f);  // a child of the pool
  engine::Ref<engine::SceneObject> elsewhere = Plain("elsewhere");
  pool->RealseObj("fx", elsewhere.get());
  engine::Ref<engine::SceneObject> handedOutElsewhere = Plain("kept");

  pool->Clear();
  EXPECT_EQ(log->Count("------------Clear"), 1u);
  EXPECT_FALSE(out);
  EXPECT_FALSE(elsewhere);  // pooled objects go wherever they are
  EXPECT_TRUE(handedOutElsewhere);
  EXPECT_EQ(pool->node()->childCount(), 0);
  EXPECT_TRUE(pool->Cache.empty());
  EXPECT_TRUE(pool->LengthMap.empty());
  EXPECT_TRUE(pool->timeObjs.empty());
}

// Scripts on pooled objects run while the pool works on its tables: an OnDisable during a return
// may clear the pools, and an OnDestroy during a clear may return another object.
TEST_F(PoolCacheTest, CallsOfPooledObjectsMayClearAndRefillThePools) {
  struct ClearsOnDisable : engine::Component {
    void OnDisable() override { PoolCache::Instance()->Clear(); }
  };
  pool->RealseObj("fx", Plain("first"));
  engine::SceneObject* clearing = Plain("clearing");
  clearing->AddComponent<ClearsOnDisable>();
  pool->RealseObj("fx", clearing);
  EXPECT_EQ(log->Count("------------Clear"), 1u);
  ASSERT_EQ(pool->PooledCount("fx"), 1u);
  EXPECT_EQ(pool->Cache.at("fx").front().get(), clearing);
  clearing->GetComponent<ClearsOnDisable>()->SetEnabled(false);

  struct ReturnsOnDestroy : engine::Component {
    void OnDestroy() override {
      auto* p = PoolCache::Instance();
      for (int i = 0; i < 64; ++i) p->RealseObj("fx", app().scene().CreateObject("late"));
    }
  };
  for (int i = 0; i < 8; ++i) {
    engine::SceneObject* o = Plain("returns");
    o->AddComponent<ReturnsOnDestroy>();
    pool->RealseObj("fx", o);
  }
  pool->Clear();
  EXPECT_TRUE(pool->Cache.empty());
}

TEST_F(PoolCacheTest, ClearSweepsBundlesNoLongerReferenced) {
  pool->PrepareGameObject("bullet/b1");
  LCC::UnLoadAsset("bullet/b1");  // template and bundle given back; the bundle waits for a sweep
  ASSERT_EQ(BundleManager::cacheCount(), 1);
  pool->Clear();
  EXPECT_EQ(BundleManager::cacheCount(), 0);
}

// Scripts reach the pool through its class, and add any registered component by type name.
class PoolCacheLuaTest : public BasicLuaTest<PoolCacheTest> {
 protected:
  void Bind(lua::LuaEnv& e) override {
    RegisterShellComponents(app->Get<engine::ComponentRegistry>());
    BindPoolCacheForScripts(e);
  }
};

TEST_F(PoolCacheLuaTest, ScriptsPrepareTakeReturnAndReadTheTables) {
  EXPECT_EQ(Run(R"(
    local pool = PoolCache.Instance
    assert(PoolCache.CacheLength == 11)
    pool:PrepareGameObject("bullet/b1")
    assert(#pool.Cache["bullet/b1"] == 10 and pool.LengthMap["bullet/b1"] == 11)
    local b = pool:GetCacheByName("bullet/b1")
    assert(b.name == "bullet/b1" and b.activeSelf)
    local t = pool:GetCacheByName("bullet/b1", 1.5)
    assert(#pool.timeObjs == 1 and pool.timeObjs[1].obj == t and pool.timeObjs[1].time == 1.5)
    pool:RealseObj("bullet/b1", b)
    assert(#pool.Cache["bullet/b1"] == 9)
    local ok, err = pcall(pool.GetObj, pool, "none")
    assert(not ok and err:find("no pool named none"), err)
    local holder = SceneObject.New("Holder")
    local added = holder:AddComponent("PoolCache")
    assert(added ~= nil and holder:GetComponent("PoolCache") == added)
    assert(PoolCache.Instance == pool)  -- the first one stays the instance
    ok, err = pcall(holder.AddComponent, holder, "NoSuchType")
    assert(not ok and err:find('no component type named "NoSuchType"'), err)
  )"),
            "");
}

}  // namespace
}  // namespace shoal::test
