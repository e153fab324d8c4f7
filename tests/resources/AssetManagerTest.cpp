/*
 * Drives the asset manager through requests for small text bundles and checks what it keeps,
 * shares and releases. A request finds a cached task or starts a new one, which waits for its
 * bundle, reads the asset in a later frame and then moves from the running tasks to the cache.
 * Handles hold a task there; once they are unloaded, its cache policy decides how long it stays.
 * Frames and time advance only when a test steps the app, so the results can be tied to frames and
 * seconds. The request limit and the server path are static state that tests set before loading.
 */
#include <gtest/gtest.h>

#include "core/AppConstants.h"
#include "engine/assets/TextAsset.h"
#include "resources/FinishCall.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

using AM = AssetManager;

std::string TextOf(const std::shared_ptr<engine::Asset>& a) {
  auto t = std::dynamic_pointer_cast<engine::TextAsset>(a);
  return t ? t->text() : std::string("<none>");
}

class AssetManagerTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    PutBundle("texts.ab", {{"first.txt", "1"}, {"Second.txt", "2"}});
  }
};

// The name "datas" is the one exception that gets no extension, and it is matched with case:
// "Datas" becomes "Datas.ab". A path that already ends in ".ab" is left alone.
TEST(AssetPathTest, CheckPathExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"datas", "datas"},       {"ui/main", "ui/main.ab"}, {"ui/main.ab", "ui/main.ab"},
      {"datas.ab", "datas.ab"}, {"Datas", "Datas.ab"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AM::CheckPathExtension(in), out) << in;
}

TEST_F(AssetManagerTest, NamesCompareIgnoringCaseAndANamelessRequestTakesAnyCachedAsset) {
  auto second = AM::Load("texts", "second", ResourceType::TextAsset);
  EXPECT_EQ(TextOf(second), "2");
  // Only "second" is cached so far, so its name in another case and the empty name must lead to
  // the same task.
  EXPECT_EQ(AM::FindCache("texts", "SECOND", LoadSource::Auto), AM::FindCache("texts", "", LoadSource::Auto));
  EXPECT_EQ(TextOf(AM::Load("texts")), "2");  // the cached asset, whatever its name
  EXPECT_EQ(AM::cacheCount(), 1);
  EXPECT_EQ(TextOf(AM::Load("texts", "first")), "1");
  EXPECT_EQ(AM::cacheCount(), 2);
  EXPECT_FALSE(AM::Load("texts", "third"));
}

TEST_F(AssetManagerTest, FirstMatchInListOrderAcrossNamedAndUnnamedTasks) {
  PutBundle("pair.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  AM::Load("pair", "b");
  AM::Load("pair");  // unnamed: a cached task of the bundle serves it
  EXPECT_EQ(AM::cacheCount(), 1);
  // This empties the cache, so the next request cannot be served from it and creates a task whose
  // own name is empty.
  AM::Unload("pair", "b");
  AM::Load("pair", "");                           // a task without a name, the bundle's first asset
  // The nameless task matches the request for "b" and is returned without a look into the bundle,
  // so the text is "A" and the count stays 1.
  EXPECT_EQ(TextOf(AM::Load("pair", "b")), "A");  // found first: names match when one is empty
  EXPECT_EQ(AM::cacheCount(), 1);
}

TEST_F(AssetManagerTest, PolicyIsRaisedAndNeverLowered) {
  AM::Load("texts", "first", ResourceType::Object, AssetCache::ShortTime);
  AssetTask* t = AM::FindCache("texts", "first", LoadSource::Auto);
  const std::pair<AssetCache, AssetCache> steps[] = {
      {AssetCache::Scene, AssetCache::Scene},
      {AssetCache::ShortTime, AssetCache::Scene},
      {AssetCache::None, AssetCache::Scene},
      {AssetCache::Persistant, AssetCache::Persistant},
  };
  for (const auto& [asked, expected] : steps) {
    // A request that hits the cache can raise the policy of the existing task: asking for
    // ShortTime after Scene leaves Scene. Each handle is given back so that only the policy
    // changes between steps.
    auto h = AM::LoadAsync("texts", "first", ResourceType::Object, FinishPtr(), asked);
    EXPECT_EQ(t->cache, expected);
    h->Unload();
  }
}

TEST_F(AssetManagerTest, CachedBundleCallsBackInTheRequestAndTheAssetIsReadNextFrame) {
  // With the bundle already loaded, nothing has to be awaited and the callback runs inside
  // LoadAsync. It announces the bundle, not the asset, which is why the handle is not done yet.
  BundleManager::LoadTask("texts.ab");
  int calls = 0;
  auto h = AM::LoadAsync("texts", "first", ResourceType::TextAsset, MakeFinish([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(h->isDone());
  EXPECT_EQ(AM::taskCount(), 1);
  app->Step();
  EXPECT_TRUE(h->isDone());
  EXPECT_EQ(TextOf(h->resource().as<engine::Asset>()), "1");
  EXPECT_EQ(AM::taskCount(), 0);
  EXPECT_EQ(AM::cacheCount(), 1);
}

TEST_F(AssetManagerTest, UnloadTakesASynchronousAssetOutOfTheCache) {
  auto first = AM::Load("texts", "first");
  AssetTask* t = AM::FindCache("texts", "first", LoadSource::Auto);
  // Keeps the old task alive after it leaves the cache. Otherwise the new task could be given the
  // same address and the pointer comparison below would prove nothing.
  auto old = t->shared_from_this();
  EXPECT_EQ(t->refCount, 2);
  EXPECT_TRUE(AM::Unload("texts", "first"));
  EXPECT_FALSE(AM::FindCache("texts", "first", LoadSource::Auto));
  AM::Load("texts", "first");
  EXPECT_NE(AM::FindCache("texts", "first", LoadSource::Auto), t);
  EXPECT_FALSE(AM::Unload("texts", "nothing"));
}

TEST_F(AssetManagerTest, MissingAssetFailsTheTaskAndCallsBack) {
  int calls = 0;
  auto h = AM::LoadAsync("texts", "nope", ResourceType::Object, MakeFinish([&] { ++calls; }));
  ASSERT_TRUE(Frames([&] { return h->isDone(); }));
  EXPECT_EQ(h->error(), "asset nope not exist!");
  EXPECT_EQ(AM::cacheCount(), 0);
  // Without a bundle there is no handle at all, whereas a missing asset gives a handle with an
  // error. The callback runs in both cases, so a caller has to check the result.
  EXPECT_FALSE(AM::LoadAsync("nobundle", "", ResourceType::Object, MakeFinish([&] { ++calls; })));
  EXPECT_GE(calls, 2);
}

TEST_F(AssetManagerTest, AsynchronousReadsRespectTheRequestLimit) {
  AssetTask::statics().async = true;
  AssetTask::statics().maxRequestCount = 1;
  BundleManager::LoadTask("texts.ab");
  auto a = AM::LoadAsync("texts", "first", ResourceType::TextAsset, FinishPtr());
  auto b = AM::LoadAsync("texts", "second", ResourceType::TextAsset, FinishPtr());
  app->Step();
  EXPECT_EQ(AssetTask::statics().requestCount, 1);
  // -1 means not seen yet. With one request allowed at a time the two reads cannot finish in the
  // same frame, so the first must be strictly earlier.
  int firstDone = -1, secondDone = -1;
  for (int frame = 0; frame < 20 && !(a->isDone() && b->isDone()); ++frame) {
    app->Step();
    if (firstDone < 0 && (a->isDone() || b->isDone())) firstDone = frame;
    if (a->isDone() && b->isDone()) secondDone = frame;
    EXPECT_LE(AssetTask::statics().requestCount, 1);
  }
  ASSERT_TRUE(a->isDone() && b->isDone());
  EXPECT_LT(firstDone, secondDone);  // one after the other
  EXPECT_EQ(TextOf(a->resource().as<engine::Asset>()), "1");
  EXPECT_EQ(TextOf(b->resource().as<engine::Asset>()), "2");
  EXPECT_EQ(AssetTask::statics().requestCount, 0);
}

TEST_F(AssetManagerTest, TimedSweepReleasesByPolicyOnceNoHandleIsLeft) {
  struct Case {
    const char* name;
    AssetCache cache;
    bool afterOneMinute, afterTenMinutes;
  };
  PutBundle("many.ab", {{"n.txt", "n"}, {"s.txt", "s"}, {"l.txt", "l"}, {"c.txt", "c"}, {"p.txt", "p"}});
  const Case cases[] = {
      {"n", AssetCache::None, false, false},     {"s", AssetCache::ShortTime, false, false},
      {"l", AssetCache::LongTime, true, false},  {"c", AssetCache::Scene, true, true},
      {"p", AssetCache::Persistant, true, true},
  };
  // Each handle is dropped at once, so the policy's time starts here. "first" is requested with
  // the weakest policy but stays held, which must protect it through every sweep below.
  for (const auto& c : cases) AM::LoadTask("many", c.name, ResourceType::Object, c.cache)->Unload();
  auto keep = AM::LoadTask("texts", "first", ResourceType::Object, AssetCache::None);  // held throughout

  app->RunSeconds(2);
  EXPECT_FALSE(AM::FindCache("many", "n", LoadSource::Auto));
  EXPECT_TRUE(AM::FindCache("many", "s", LoadSource::Auto));
  app->RunSeconds(60);
  for (const auto& c : cases)
    EXPECT_EQ(AM::FindCache("many", c.name, LoadSource::Auto) != nullptr, c.afterOneMinute) << c.name;
  // 602 seconds in all. LongTime has outlasted the first 62 but not these, while Scene and
  // Persistant do not depend on time.
  app->RunSeconds(540);
  for (const auto& c : cases)
    EXPECT_EQ(AM::FindCache("many", c.name, LoadSource::Auto) != nullptr, c.afterTenMinutes) << c.name;
  EXPECT_TRUE(AM::FindCache("texts", "first", LoadSource::Auto));

  app->scene().activeSceneName = "Fishing";  // a scene change releases the scene policy
  app->Step();
  EXPECT_FALSE(AM::FindCache("many", "c", LoadSource::Auto));
  EXPECT_TRUE(AM::FindCache("many", "p", LoadSource::Auto));
  // The forced sweep also releases Persistant, which no timed sweep or scene change does. The held
  // task stays even now.
  AM::UpdateCache(true);
  EXPECT_FALSE(AM::FindCache("many", "p", LoadSource::Auto));
  EXPECT_TRUE(AM::FindCache("texts", "first", LoadSource::Auto));
}

TEST_F(AssetManagerTest, LastUseIsStampedWhenTheLastHandleGoes) {
  auto h = AM::LoadTask("texts", "first");
  // Longer than the policy allows an unused asset. If time counted from loading, the asset would
  // be gone by the check 30 seconds after the unload; it goes between 30 and 62 seconds after it.
  app->RunSeconds(100);  // held: the policy's time does not run
  h->Unload();
  app->RunSeconds(30);
  EXPECT_TRUE(AM::FindCache("texts", "first", LoadSource::Auto));
  app->RunSeconds(32);
  EXPECT_FALSE(AM::FindCache("texts", "first", LoadSource::Auto));
}

TEST_F(AssetManagerTest, BundleFromTheServerIsLoadedSynchronouslyFromTheCallback) {
  LoopbackHttpServer server;
  CheckResource::statics().currentPath = server.url();
  engine::Bytes bytes = Bundle({{"panel.txt", "from the server"}});
  server.Put(ServerPath("remote.ab"), Str(bytes));
  PutMemory("remote.ab", nullptr);

  std::shared_ptr<engine::Asset> fromCallback;
  int frameOfCallback = -1;
  // The callback loads synchronously from the bundle that has just arrived, so the asset is
  // available there without waiting for another frame.
  auto h = AM::LoadAsync("remote", "", ResourceType::TextAsset, MakeFinish([&] {
                           frameOfCallback = static_cast<int>(app->time().frameCount);
                           fromCallback = AM::Load("remote", "", ResourceType::TextAsset,
                                                   AssetCache::ShortTime, LoadSource::Auto);
                         }),
                         AssetCache::ShortTime, LoadSource::Server);
  ASSERT_TRUE(h);
  int requestFrame = static_cast<int>(app->time().frameCount);
  ASSERT_TRUE(Frames([&] { return h->isDone(); }));
  // The request frame is read after LoadAsync returns, so this shows that the callback came in a
  // later frame and not inside the request.
  EXPECT_GT(frameOfCallback, requestFrame);
  EXPECT_EQ(TextOf(fromCallback), "from the server");
  EXPECT_EQ(h->error(), "bundle not exist!");
  // The downloaded bytes have also been stored locally, unchanged.
  EXPECT_EQ(Str(CheckResource::LocalFileData()["remote.ab"]), Str(bytes));
}

}  // namespace
}  // namespace shoal::test
