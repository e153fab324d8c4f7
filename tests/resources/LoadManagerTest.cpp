/*
 * Exercises LoadManager's path rules, its synchronous reads and its download queue. A request adds
 * a WWWTask to the waiting list, counted by loadTaskCount; a frame moves it to the running ones,
 * counted by loadingTaskCount; a later frame completes it and runs its finish call. Tests advance
 * frames with Step, Frames or RunSeconds, and a loopback server can stall a path to hold a
 * transfer open. The settings are static, so a test assigns the content address or retry limit
 * before making the request that uses it.
 */
#include <gtest/gtest.h>

#include "core/AppConstants.h"
#include "core/ContentStore.h"
#include "core/Digest.h"
#include "engine/tasks/TaskScheduler.h"
#include "resources/FinishCall.h"
#include "startup/Main.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

using LM = LoadManager;

TEST(LoadPathsTest, PathEqualityIgnoresCaseAndSlashDirection) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Only case and slash direction are levelled: "UI/Main.ab" equals "ui\main.AB", but a trailing
  // space still makes a different path.
  const Case cases[] = {
      {"UI/Main.ab", "ui\\main.AB", true},
      {"a.ab", "a.ab ", false},
      {"", "", true},
      {"a/b", "a\\c", false},
      {"a.ab", "a.ab", true},
      {"x", "", false},
  };
  // The direct comparison and the key must agree on each pair. Otherwise a search by comparison
  // and a lookup by key could disagree on whether two requests name the same file.
  for (const auto& c : cases) {
    EXPECT_EQ(LM::PathEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(PathKey(c.a) == PathKey(c.b), c.equal) << c.a << " vs " << c.b;
  }
}

class LoadManagerTest : public ResourceTest {};

TEST_F(LoadManagerTest, UrlsAndFullPathsPerSource) {
  CheckResource::statics().currentPath = "http://content.test/res";
  // The folder depends on the build mode, so the expected address is put together the same way and
  // the test holds in both.
  std::string mode = AppConstants::IsDebugBuildMode() ? "/debug/android" : "/release/android";
  EXPECT_EQ(LM::GetUrl("ui/a.ab", LoadSource::Server), "http://content.test/res" + mode + "/ui/a.ab");
  EXPECT_EQ(LM::GetUrl("http://x/y.png", LoadSource::None), "http://x/y.png");
  // Auto names no particular place, so the path comes back without a prefix, both here and from
  // GetFullPath.
  EXPECT_EQ(LM::GetUrl("a.ab", LoadSource::Auto), "a.ab");
  EXPECT_EQ(LM::GetUrl("a.ab", LoadSource::Data), "file:///" + LM::dataPath() + "/a.ab");
  EXPECT_EQ(LM::GetFullPath("a.ab", LoadSource::Auto), "a.ab");
  // For Server the full path lies in the data directory, because that is where a downloaded file
  // is stored.
  EXPECT_EQ(LM::GetFullPath("a.ab", LoadSource::Server), LM::dataPath() + "/a.ab");
  EXPECT_EQ(LM::GetFullPath("a.ab", LoadSource::Package), LM::statics().packagePath + "/a.ab");
}

TEST_F(LoadManagerTest, AutoFallsBackToThePackage) {
  PutPackage("only/packed.txt", "packed!");
  PutPackage("both.txt", "packed");
  PutData("both.txt", "");  // an empty data copy measures 0
  EXPECT_TRUE(LM::FileExists("only/packed.txt", LoadSource::Auto));
  EXPECT_FALSE(LM::FileExists("only/packed.txt", LoadSource::Data));
  // The size lookup passes over the data copy, which measures 0, and reports the 6 bytes of
  // "packed". LoadData goes by existence instead, so for the same path it returns the empty data
  // copy.
  EXPECT_EQ(LM::GetFileSize("both.txt", LoadSource::Auto), 6);
  EXPECT_EQ(Str(LM::LoadData("only\\packed.txt", LoadSource::Auto)), "packed!");
  EXPECT_EQ(Str(LM::LoadData("both.txt", LoadSource::Auto)), "");  // the data copy exists
}

TEST_F(LoadManagerTest, ServerRefusalsAndPathsLeavingTheDataFolder) {
  // The synchronous calls refuse Server as a source. Each gives an empty or zero result and logs
  // its own line exactly once.
  EXPECT_FALSE(LM::LoadData("a.txt", LoadSource::Server));
  EXPECT_FALSE(LM::FileExists("a.txt", LoadSource::Server));
  EXPECT_EQ(LM::GetFileSize("a.txt", LoadSource::Server), 0);
  EXPECT_FALSE(LM::LoadBundle("a.ab", LoadSource::Server));
  for (const char* line : {"can't load file from server!", "can't check file exists from server!",
                           "can't get file size from server!", "can't load bundle from server!"})
    EXPECT_EQ(log->Count(line), 1u) << line;

  // The file really exists just outside the data folder, so the empty results below come from the
  // path rule and not from a missing file.
  WriteFile(tmp.path() / "secret.txt", "secret");
  EXPECT_FALSE(LM::FileExists("../secret.txt", LoadSource::Data));
  EXPECT_FALSE(LM::LoadData("../secret.txt", LoadSource::Data));
  // This path goes down one folder and up two, so it ends at the same place as "../secret.txt".
  EXPECT_EQ(LM::GetFileSize("sub/../../secret.txt", LoadSource::Data), 0);
}

TEST_F(LoadManagerTest, LoadTextDropsTheByteOrderMark) {
  // EF BB BF is the UTF-8 byte order mark. The next file has only its first two bytes, which are
  // not a mark and must be kept.
  PutData("bom.txt", "\xEF\xBB\xBFhello");
  PutData("two.txt", "\xEF\xBB");
  EXPECT_EQ(LM::LoadText("bom.txt"), "hello");
  EXPECT_EQ(LM::LoadText("two.txt"), "\xEF\xBB");
  EXPECT_EQ(LM::LoadText("missing.txt"), "");
  PutData("gbk.txt", "\xC4\xE3\xBA\xC3");  // 你好 in GBK
  // With an encoding named, the four GBK bytes are converted to two characters in UTF-8, the
  // encoding the expected literal is compared in.
  EXPECT_EQ(LM::LoadText("gbk.txt", LoadSource::Data, "GBK"), "你好");
}

TEST_F(LoadManagerTest, BundleMissingFromTheMemoryTableQueuesItsDownload) {
  PutMemory("ui/main.ab", nullptr);
  // The synchronous call cannot wait for a download, so it returns nothing but leaves one queued.
  // The mixed-case path has to find the lower-case entry.
  EXPECT_FALSE(LM::LoadBundle("UI/Main.ab", LoadSource::Data));
  EXPECT_TRUE(log->Contains("path ui/main.ab abBytes null"));
  WWWTask* queued = LM::FindLoadTask("ui/main.ab", LoadSource::Server);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->priority, LoadPriority::Normal);
  EXPECT_EQ(queued->resourceType, ResourceType::AssetBundle);
}

TEST_F(LoadManagerTest, RequestsForOnePathShareADownload) {
  PutData("a.txt", "A");
  auto h1 = LM::LoadAsync("a.txt", ResourceType::Bytes, FinishPtr(), LoadSource::Auto, LoadPriority::Low);
  // Neither the different case nor naming Data instead of Auto may start a second download, since
  // both requests lead to the same file.
  auto h2 = LM::LoadAsync("A.TXT", ResourceType::Bytes, FinishPtr(), LoadSource::Data, LoadPriority::High);
  ASSERT_TRUE(h1 && h2);
  EXPECT_EQ(h1->task, h2->task);
  // One reference belongs to the waiting list and one to each of the two handles.
  EXPECT_EQ(h1->task->refCount, 3);
  auto* task = static_cast<WWWTask*>(h1->task.get());
  EXPECT_EQ(task->priority, LoadPriority::High);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(task->url.rfind("file:///", 0), 0u);  // the data-directory copy
  EXPECT_EQ(LM::loadTaskCount(), 1);
  ASSERT_TRUE(Frames([&] { return h1->isDone(); }));
  EXPECT_EQ(Str(h2->resource().bytes()), "A");
}

TEST_F(LoadManagerTest, ReleasingEveryHandleAbandonsARunningDownload) {
  LoopbackHttpServer server;
  // The reply is held back, so the download stays running until the test abandons it.
  server.Stall("/big");
  std::string url = server.url() + "/big";
  int calls = 0;
  auto h1 = LM::LoadAsync(url, ResourceType::Bytes, MakeFinish([&] { ++calls; }), LoadSource::None);
  auto h2 = LM::LoadAsync(url, ResourceType::Bytes, FinishPtr(), LoadSource::None);
  // Keeps the task alive for the checks made after the manager has dropped it.
  auto task = h1->task;
  app->Step();
  EXPECT_EQ(LM::loadingTaskCount(), 1);
  h1->Unload();
  app->Step();
  EXPECT_EQ(LM::loadingTaskCount(), 1);  // the other handle keeps it
  h2->Unload();
  // What remains is the running list's own reference. The next frame takes that as the sign that
  // nobody is waiting, stops the transfer and does not run the finish call.
  EXPECT_EQ(task->refCount, 1);
  app->Step();
  EXPECT_EQ(LM::loadingTaskCount(), 0);
  EXPECT_EQ(task->refCount, 0);
  EXPECT_FALSE(static_cast<WWWTask*>(task.get())->www);  // the transfer is stopped
  EXPECT_EQ(calls, 0);
  server.Release("/big");
}

TEST_F(LoadManagerTest, AbandonedQueuedDownloadIsDroppedNextFrame) {
  PutData("a.txt", "A");
  auto h = LM::LoadAsync("a.txt", ResourceType::Bytes, FinishPtr());
  auto task = h->task;
  // No frame has run yet, so the task is still waiting. The next frame must drop it and leave
  // nothing in the running list.
  h->Unload();
  EXPECT_EQ(task->refCount, 1);
  app->Step();
  EXPECT_EQ(LM::loadTaskCount(), 0);
  EXPECT_EQ(LM::loadingTaskCount(), 0);
  EXPECT_EQ(task->refCount, 0);
}

TEST_F(LoadManagerTest, PriorityOrderAndRealtimeBypass) {
  LoopbackHttpServer server;
  // All replies are held back, so a download that has started keeps its place for the rest of the
  // test.
  for (const char* p : {"/n1", "/n2", "/h", "/r"}) server.Stall(p);
  auto req = [&](const char* p, LoadPriority prio) {
    return LM::LoadAsync(server.url() + p, ResourceType::Bytes, FinishPtr(), LoadSource::None, prio);
  };
  auto n1 = req("/n1", LoadPriority::Normal);
  auto n2 = req("/n2", LoadPriority::Normal);
  // One ordinary download runs at a time here: n1 starts and n2 stays waiting.
  app->Step();
  EXPECT_TRUE(LM::FindLoadingTask(server.url() + "/n1", LoadSource::None));  // first of equals first
  EXPECT_EQ(LM::loadTaskCount(), 1);
  auto h = req("/h", LoadPriority::High);
  auto r = req("/r", LoadPriority::Realtime);
  // The high request does not displace n1 and has to wait. The realtime one starts although the
  // ordinary place is taken, which makes 2 running.
  app->Step();
  EXPECT_EQ(LM::loadingTaskCount(), 2);  // n1 and the realtime one
  EXPECT_TRUE(LM::FindLoadingTask(server.url() + "/r", LoadSource::None));
  EXPECT_TRUE(LM::FindLoadTask(server.url() + "/h", LoadSource::None));  // waits, ahead of n2
  // Priority comes before request order, so h is next although n2 was asked for earlier.
  EXPECT_EQ(LM::FindNextTask(), LM::FindLoadTask(server.url() + "/h", LoadSource::None));
  for (const char* p : {"/n1", "/n2", "/h", "/r"}) server.Release(p);
}

TEST_F(LoadManagerTest, ServerDownloadsAreNotFoundByAutoLookups) {
  auto h = LM::LoadAsync("ui/a.ab", ResourceType::AssetBundle, FinishPtr(), LoadSource::Server);
  ASSERT_TRUE(h);
  // Auto stands for the copies on the device, so it must not return a pending server download of
  // the same path.
  EXPECT_FALSE(LM::FindTask("ui/a.ab", LoadSource::Auto));
  EXPECT_TRUE(LM::FindTask("UI/A.ab", LoadSource::Server));
}

TEST_F(LoadManagerTest, VersionQueryFollowsTheRemoteVersionCode) {
  LoopbackHttpServer server;
  // Both build folders are served, since the one that is asked for depends on the build mode.
  server.Put("/release/android/a.ab", "bytes");
  server.Put("/debug/android/a.ab", "bytes");
  server.Put("/release/android/b.ab", "bytes");
  server.Put("/debug/android/b.ab", "bytes");
  CheckResource::statics().currentPath = server.url();
  auto a = LM::LoadAsync("a.ab", ResourceType::Bytes, FinishPtr(), LoadSource::Server);
  ASSERT_TRUE(Frames([&] { return a->isDone(); }));
  // The download of a.ab has already finished, so the new code can only show in the query for
  // b.ab.
  CheckResource::statics().rcode = "20261223";
  auto b = LM::LoadAsync("b.ab", ResourceType::Bytes, FinishPtr(), LoadSource::Server);
  ASSERT_TRUE(Frames([&] { return b->isDone(); }));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].ends_with("/a.ab?v=")) << requests[0];
  EXPECT_TRUE(requests[1].ends_with("/b.ab?v=20261223")) << requests[1];
  // A server download is stored in the memory table.
  EXPECT_EQ(Str(CheckResource::LocalFileData()["a.ab"]), "bytes");
  EXPECT_EQ(Str(a->resource().bytes()), "bytes");
}

// The scripts' "DownLoadTimeOut" entry point, on a start-up component that never starts.
int* InstallTimeoutCounter(engine::App& app, int* counter) {
  engine::SceneObject* holder = app.scene().CreateObject("Main");
  // The holder is made inactive before the component is added, so the component does not start.
  // Instance is therefore set by hand below.
  holder->SetActive(false);
  Main* main = holder->AddComponent<Main>();
  // The function keeps the raw pointer, so the counter has to exist for as long as a download may
  // still fail.
  main->timeoutFun = [counter] { ++*counter; };
  Main::statics().Instance = main;
  return counter;
}

TEST_F(LoadManagerTest, FailedDownloadTellsTheScriptsUnlessIdle) {
  LoopbackHttpServer server;  // 404 for everything
  int timeouts = 0;
  InstallTimeoutCounter(*app, &timeouts);
  auto h = LM::LoadAsync(server.url() + "/gone.ab", ResourceType::Bytes, FinishPtr(), LoadSource::None);
  ASSERT_TRUE(Frames([&] { return h->isDone(); }));
  EXPECT_EQ(timeouts, 1);
  EXPECT_NE(h->error(), "");
  EXPECT_FALSE(h->resource());
  // An idle download fails in the same way but quietly: the counter stays at the 1 left by the
  // first failure.
  auto idle = LM::LoadAsync(server.url() + "/gone2.ab", ResourceType::Bytes, FinishPtr(), LoadSource::None,
                            LoadPriority::Idle);
  ASSERT_TRUE(Frames([&] { return idle->isDone(); }));
  EXPECT_EQ(timeouts, 1);
}

TEST_F(LoadManagerTest, BodyOfTheWrongKindIsAFailure) {
  LoopbackHttpServer server;
  server.Put("/photo.png", "not an image");
  // The transfer itself succeeds. The task must still fail, because the body cannot be turned into
  // the requested texture.
  auto h = LM::LoadAsync(server.url() + "/photo.png", ResourceType::Texture2D, FinishPtr(), LoadSource::None);
  ASSERT_TRUE(Frames([&] { return h->isDone(); }));
  EXPECT_NE(h->error(), "");
  EXPECT_FALSE(h->resource());
}

TEST_F(LoadManagerTest, IdleStallEndsWithTimeOutWithoutRetries) {
  LoopbackHttpServer server;
  int timeouts = 0;
  InstallTimeoutCounter(*app, &timeouts);
  server.Stall("/idle");
  auto h = LM::LoadAsync(server.url() + "/idle", ResourceType::Bytes, FinishPtr(), LoadSource::None,
                         LoadPriority::Idle);
  app->RunSeconds(1.6);  // no I/O arrives: the download makes no progress
  EXPECT_TRUE(h->isDone());
  EXPECT_EQ(h->error(), "Time Out");
  // Zero is accepted too, as the request may not have reached the server; more than one would mean
  // a restart.
  EXPECT_LE(server.RequestCount("/idle"), 1u);  // never restarted
  EXPECT_TRUE(log->Contains("Time Out__" + server.url() + "/idle?v="));
  EXPECT_EQ(timeouts, 0);
  server.Release("/idle");
}

TEST_F(LoadManagerTest, StalledDownloadRestartsUntilRetriesRunOut) {
  LoopbackHttpServer server;
  server.Stall("/slow");
  // Set before the request, because the new task already carries the limit as its retryCount when
  // LoadAsync returns.
  LM::statics().maxRetryCount = 2;
  auto h = LM::LoadAsync(server.url() + "/slow", ResourceType::Bytes, FinishPtr(), LoadSource::None);
  auto* task = static_cast<WWWTask*>(h->task.get());
  EXPECT_EQ(task->retryCount, 2);
  // One period without progress uses up one retry: retryCount goes from 2 to 1 and the download
  // starts again.
  app->RunSeconds(1.6);
  EXPECT_FALSE(h->isDone());
  EXPECT_EQ(task->retryCount, 1);
  // This covers two more periods. The first takes retryCount from 1 to 0, and the second finds no
  // retry left and ends the task.
  app->RunSeconds(3.2);
  EXPECT_TRUE(h->isDone());
  EXPECT_EQ(h->error(), "Time Out");
  server.Release("/slow");
}

TEST_F(LoadManagerTest, SynchronousReadCompletesAQueuedLocalDownload) {
  PutData("cfg.txt", "config");
  int local = 0, remote = 0;
  auto h = LM::LoadAsync("cfg.txt", ResourceType::Bytes, MakeFinish([&] { ++local; }), LoadSource::Data);
  // The same path from another source is a separate task, so two are waiting.
  auto s = LM::LoadAsync("cfg.txt", ResourceType::Bytes, MakeFinish([&] { ++remote; }), LoadSource::Server);
  EXPECT_EQ(LM::loadTaskCount(), 2);
  // The read also completes the waiting Data task: it receives the bytes and its finish call runs
  // before LoadData returns. The Server task must stay queued, since the server's content may
  // differ from the local file.
  EXPECT_EQ(Str(LM::LoadData("cfg.txt", LoadSource::Data)), "config");
  EXPECT_EQ(local, 1);
  EXPECT_TRUE(h->isDone());
  EXPECT_EQ(Str(h->resource().bytes()), "config");
  EXPECT_EQ(remote, 0);
  EXPECT_EQ(LM::loadTaskCount(), 1);
  EXPECT_TRUE(LM::FindLoadTask("cfg.txt", LoadSource::Server));
}

TEST_F(LoadManagerTest, MissingAutoFileAndEmptyPathGiveNoTask) {
  EXPECT_FALSE(LM::LoadAsync("", ResourceType::Bytes, FinishPtr()));
  EXPECT_TRUE(log->Contains("path is empty!"));
  EXPECT_FALSE(LM::LoadAsync("none.txt", ResourceType::Bytes, FinishPtr()));
  // Auto looks in the package last, so the logged path is the package one.
  EXPECT_TRUE(log->Contains("file " + LM::statics().packagePath + "/none.txt not exist!"));
}

engine::Task AwaitHandle(LoadTaskRPtr h, bool* resumed) {
  // The handle is passed by value, so the coroutine frame owns a copy while it is suspended; a
  // reference could outlive what it refers to. The flag is a plain pointer and must outlive the
  // coroutine.
  co_await *h;
  *resumed = true;
}

TEST_F(LoadManagerTest, StepwiseTaskWaitsOnAHandleUntilDoneAlsoOnFailure) {
  LoopbackHttpServer server;  // answers 404 for everything
  auto h = LM::LoadAsync(server.url() + "/missing", ResourceType::Bytes, FinishPtr(), LoadSource::None);
  bool resumed = false;
  rm->StartCoroutine(AwaitHandle(h, &resumed));
  app->Step();
  EXPECT_FALSE(resumed);
  // A failed download has to resume the waiting task as well, or the coroutine would stay
  // suspended for good.
  ASSERT_TRUE(Frames([&] { return resumed; }));
  EXPECT_TRUE(h->isDone());
  EXPECT_NE(h->error(), "");
}

}  // namespace
}  // namespace shoal::test

namespace shoal::test {
namespace {

// A content server that sends damaged or oversized on-demand files: the digest and the listed size
// of the manifest hold them back; nothing is stored; the intact file is stored and kept.
TEST_F(LoadManagerTest, OnDemandDownloadsMustMatchTheManifestsDigestAndSize) {
  LoopbackHttpServer server;
  std::string mode = AppConstants::IsDebugBuildMode() ? "/debug/android" : "/release/android";
  ContentStore::Current().currentPath = server.url();
  const std::string good = "the real fish bundle";
  auto& files = ContentStore::Current().onDemandFiles;
  // The entry lists the 20 bytes of the intact text and their MD5. The other two paths share it,
  // so the cases differ only in what the server sends.
  files["fish/a.ab"] = {good.size(), MD5Hex(reinterpret_cast<const uint8_t*>(good.data()), good.size())};
  files["fish/b.ab"] = files["fish/a.ab"];
  files["fish/c.ab"] = files["fish/a.ab"];
  server.Put(mode + "/fish/a.ab", "the fake fish bundle");            // same size, other bytes
  // The body is 20 + 65536 = 65556 bytes and begins with the intact text, so it is the listed size
  // that has to reject it.
  server.Put(mode + "/fish/b.ab", good + std::string(1 << 16, 'x'));  // longer than listed
  server.Put(mode + "/fish/c.ab", good);
  struct Case {
    std::string path, fault;
  };
  for (const Case& c : {Case{"fish/a.ab", "does not match its digest"},
                        Case{"fish/b.ab", "larger than 20 bytes"}, Case{"fish/c.ab", ""}}) {
    SCOPED_TRACE(c.path);
    auto h = LM::LoadAsync(c.path, ResourceType::Bytes, FinishPtr(), LoadSource::Server, LoadPriority::High);
    ASSERT_TRUE(h);
    ASSERT_TRUE(Frames([&] { return h->isDone(); }));
    // An empty fault is found in any text, so for fish/c.ab the stored file and the table entry
    // below decide the case.
    EXPECT_NE(h->error().find(c.fault), std::string::npos) << h->error();
    const bool stored = std::filesystem::exists(LM::dataPath() + "/" + c.path);
    EXPECT_EQ(stored, c.fault.empty());
    auto& table = ContentStore::Current().LocalFileData;
    // The count is asked first because at throws for a path without an entry. An entry that holds
    // null also counts as not stored.
    EXPECT_EQ(table.count(c.path) && table.at(c.path), c.fault.empty());
    h->Unload();
  }
}

}  // namespace
}  // namespace shoal::test
