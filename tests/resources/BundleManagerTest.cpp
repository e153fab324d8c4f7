/*
 * Checks how BundleManager loads, shares, counts and drops bundles, with the fixture's Put helpers
 * supplying contents and SetManifest the dependency graph. A successful request returns a handle
 * to a BundleTask shared by all requests for that path; a task still loading counts in taskCount,
 * a finished one in cacheCount. Giving back the last handle leaves the task in place with only its
 * list's reference, and the next app->Step() sweeps it away, whereas BM::Unload acts at once. The
 * state is static, so a test either compares with a count taken beforehand or relies on the
 * fixture starting from empty lists.
 */
#include <gtest/gtest.h>

#include "core/AppConstants.h"
#include "engine/assets/TextAsset.h"
#include "resources/FinishCall.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

using BM = BundleManager;

class BundleManagerTest : public ResourceTest {};

TEST_F(BundleManagerTest, DependenciesLoadFirstAndUnloadInTheSameSweep) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  PutBundle("b.ab", {{"b.txt", "B"}});
  SetManifest({{"a.ab", {"b.ab"}}, {"b.ab", {}}});
  // The later counts are relative to this one, so whatever the set-up leaves in the cache does not
  // matter.
  int before = BM::cacheCount();

  auto a = BM::LoadTask("a.ab");
  ASSERT_TRUE(a);
  auto snapshot = BM::statics().m_Cache.Snapshot();
  ASSERT_EQ(BM::cacheCount(), before + 2);
  EXPECT_EQ(snapshot[snapshot.size() - 2]->path(), "b.ab");  // b enters the cache before a
  EXPECT_EQ(snapshot.back()->path(), "a.ab");
  BundleTask* b = BM::FindCache("b.ab");
  EXPECT_EQ(b->refCount, 2);  // its list and a's dependency handle
  auto aBundle = a->resource().as<engine::AssetBundle>();
  // Both bundles are fetched now because their tasks leave the cache in the sweep, and isLoaded is
  // asked of them afterwards.
  auto bBundle = b->bundle();
  auto bText = bBundle->LoadAsset("b", engine::AssetType::TextAsset);

  // Only a is given back, which takes its count from 2 to the 1 held by its list. The sweep then
  // unloads a and releases its handle on b, so b drops from 2 to 1 and has to go in that same
  // sweep, not one frame later.
  a->Unload();
  EXPECT_TRUE(aBundle->isLoaded());
  app->Step();
  EXPECT_FALSE(aBundle->isLoaded());
  EXPECT_FALSE(bBundle->isLoaded());  // in the same sweep
  EXPECT_TRUE(bText->IsDestroyed());  // with the assets loaded from it
  EXPECT_EQ(BM::cacheCount(), before);
}

TEST_F(BundleManagerTest, CachedBundleCallsBackDuringTheRequest) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  // This handle keeps the bundle cached, so the request below finds it finished.
  auto sync = BM::LoadTask("a.ab");
  int calls = 0;
  // The finish call runs inside LoadAsync, before h is assigned, so a callback must not depend on
  // the handle that the request returns.
  auto h = BM::LoadAsync("a.ab", MakeFinish([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->task, sync->task);
}

TEST_F(BundleManagerTest, SecondRequestRaisesThePriorityOfTheDownloadAndItsDependencies) {
  // No contents are supplied and no frame is run, so both downloads stay queued while their
  // priorities are compared.
  SetManifest({{"a.ab", {"b.ab"}}, {"b.ab", {}}});
  auto low = BM::LoadAsync("a.ab", FinishPtr(), LoadSource::Server, LoadPriority::Low);
  ASSERT_TRUE(low);
  EXPECT_EQ(BM::taskCount(), 2);
  // The path differs only in case, so it must lead to the task already queued. Raising a alone
  // would leave b, which a depends on, at Low.
  auto high = BM::LoadAsync("A.ab", FinishPtr(), LoadSource::Server, LoadPriority::High);
  EXPECT_EQ(high->task, low->task);
  EXPECT_EQ(LoadManager::FindTask("a.ab", LoadSource::Server)->priority, LoadPriority::High);
  EXPECT_EQ(LoadManager::FindTask("b.ab", LoadSource::Server)->priority, LoadPriority::High);
}

TEST_F(BundleManagerTest, ForcedUnloadUnloadsAtOnceWhateverHandlesRemain) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  auto h1 = BM::LoadTask("a.ab");
  auto h2 = BM::LoadTask("a.ab");
  auto bundle = h1->resource().as<engine::AssetBundle>();
  auto text = bundle->LoadAsset("a", engine::AssetType::TextAsset);
  // The count stands at 3 here, one for the list and one for each handle. A forced unload sets it
  // to 0 without waiting for h1 and h2 to be given back.
  EXPECT_TRUE(BM::Unload("a.ab"));
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_TRUE(text->IsDestroyed());
  EXPECT_EQ(h1->task->refCount, 0);
  EXPECT_EQ(h2->resource().object(), bundle);  // the handles refer to the unloaded bundle
  app->Step();
  EXPECT_FALSE(BM::FindTask("a.ab"));
  EXPECT_FALSE(BM::Unload("a.ab"));
}

TEST_F(BundleManagerTest, WithoutAManifestNoDependenciesLoad) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  PutBundle("b.ab", {{"b.txt", "B"}});
  // b.ab is available, so only the absent manifest can explain why it is not loaded along with
  // a.ab.
  ASSERT_FALSE(BM::statics().manifest);
  EXPECT_TRUE(BM::LoadTask("a.ab"));
  EXPECT_FALSE(BM::FindTask("b.ab"));
  EXPECT_FALSE(BM::GetDirectDependencies("a.ab"));
}

TEST_F(BundleManagerTest, DependencyInTheMemoryTableLoadsWithinTheRequest) {
  PutBundle("b.ab", {{"b.txt", "B"}});
  // The null entry makes c.ab a known bundle whose bytes are not on the device.
  PutMemory("c.ab", nullptr);
  SetManifest({{"a.ab", {"b.ab", "c.ab"}}, {"b.ab", {}}, {"c.ab", {}}});
  int cached = BM::cacheCount();
  // The source is Server, yet b is taken from its local bytes and enters the cache during the
  // call. That accounts for the single added entry: c has no bytes and a was asked of the server,
  // so these two wait as downloads.
  auto h = BM::LoadAsync("a.ab", FinishPtr(), LoadSource::Server);
  ASSERT_TRUE(h);
  EXPECT_EQ(BM::cacheCount(), cached + 1);
  EXPECT_TRUE(BM::FindCache("b.ab"));
  EXPECT_TRUE(LoadManager::FindTask("c.ab", LoadSource::Server));
  EXPECT_TRUE(LoadManager::FindTask("a.ab", LoadSource::Server));
  EXPECT_FALSE(LoadManager::FindTask("b.ab", LoadSource::Server));
}

TEST_F(BundleManagerTest, MissingDependencyFailsTheRequestAndCallsBackOnce) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  SetManifest({{"a.ab", {"gone.ab"}}, {"gone.ab", {}}});
  int calls = 0;
  // The result is empty, but the finish call still runs, so a caller that waits for it is not left
  // hanging. Although a.ab itself is present, a dependency that cannot be loaded fails the whole
  // request.
  EXPECT_FALSE(BM::LoadAsync("a.ab", MakeFinish([&] { ++calls; }), LoadSource::Auto));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log->Contains("load dependence gone.ab failed!"));
  EXPECT_FALSE(BM::LoadTask("a.ab"));
}

TEST_F(BundleManagerTest, AbandonedLoadingBundleIsCancelled) {
  PutMemory("a.ab", nullptr);
  auto h = BM::LoadAsync("a.ab", FinishPtr(), LoadSource::Server);
  // The task is held directly, because its error is read after the sweep has removed it from the
  // manager's list.
  auto task = std::static_pointer_cast<BundleTask>(h->task);
  // Only the list's reference remains after this. The next frame finds the task unfinished, ends
  // it with an error and must not move it to the cache.
  h->Unload();
  app->Step();
  EXPECT_EQ(task->error(), "cancelled");
  EXPECT_EQ(BM::taskCount(), 0);
  EXPECT_FALSE(BM::FindCache("a.ab", LoadSource::Server));
}

TEST_F(BundleManagerTest, SynchronousLoadCompletesTheLoadingTaskAndGivesBackItsExtraHandles) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  int calls = 0;
  auto async = BM::LoadAsync("a.ab", MakeFinish([&] { ++calls; }), LoadSource::Data);
  ASSERT_TRUE(async);
  EXPECT_EQ(BM::taskCount(), 1);
  // An Auto request finds the task that was started for Data and completes it on the spot, so both
  // handles share one task.
  auto sync = BM::LoadTask("a.ab", LoadSource::Auto);
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->task, async->task);
  EXPECT_TRUE(async->isDone());
  EXPECT_TRUE(sync->resource().as<engine::AssetBundle>());
  EXPECT_EQ(BM::taskCount(), 0);
  EXPECT_EQ(BM::cacheCount(), 1);
  // A handle taken while completing the load and not given back would make this 4, and the bundle
  // would then outlive the two Unload calls below.
  EXPECT_EQ(sync->task->refCount, 3);  // its list and the two handles
  EXPECT_GE(calls, 1);
  EXPECT_EQ(LoadManager::loadTaskCount(), 0);  // the synchronous read completed the download
  async->Unload();
  sync->Unload();
  app->Step();
  EXPECT_EQ(BM::cacheCount(), 0);
}

TEST_F(BundleManagerTest, ServerDownloadFinishesTheBundleInTheSameFrame) {
  LoopbackHttpServer server;
  CheckResource::statics().currentPath = server.url();
  engine::Bytes bytes = Bundle({{"x.txt", "X"}});
  server.Put(ServerPath("x.ab"), Str(bytes));
  int calls = 0;
  auto h = BM::LoadAsync("x.ab", MakeFinish([&] { ++calls; }), LoadSource::Server);
  // The condition holds once no download is waiting or running. No further frame is run before the
  // checks, so the bundle must have been completed in the very frame that emptied those lists.
  ASSERT_TRUE(
      Frames([&] { return LoadManager::loadingTaskCount() == 0 && LoadManager::loadTaskCount() == 0; }));
  EXPECT_TRUE(h->isDone());  // completed in the frame its download finished
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(h->error(), "");
  EXPECT_TRUE(h->resource().bytes());  // a server download delivers bytes
  EXPECT_EQ(BM::cacheCount(), 1);
}

}  // namespace
}  // namespace shoal::test
