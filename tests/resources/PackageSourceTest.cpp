// Asynchronous loads from the package behave alike whether the package is a folder or an archive:
// same frames, same queue rules, same results.
#include <gtest/gtest.h>
#include <zip.h>

#include "engine/platform/Paths.h"
#include "resources/FinishCall.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

using LM = LoadManager;

// The three forms of package that each case runs against. Configure builds the chosen form and the
// suite at the end of the file lists them as parameters.
enum class PackageKind { Folder, Apk, Zip };

// The packaged "datas" files of every case.
std::vector<std::pair<std::string, std::string>> PackagedFiles() {
  return {{"datas/notes.txt", "packed notes"},
          {"datas/a.txt", "A"},
          {"datas/b.txt", "B"},
          {"datas/c.txt", "C"},
          {"datas/r.txt", "R"},
          {"datas/both.txt", "packed"},
          {"datas/ui/main.ab", ""}};  // filled with a real bundle below
}

class PackageSourceTest : public ResourceTest, public ::testing::WithParamInterface<PackageKind> {
 protected:
  // Builds the package in the form GetParam() names. The folder form writes loose files under the
  // given packagePath and leaves that path alone; the archive forms point packagePath at a new
  // file in the temporary directory.
  void Configure(engine::AppOptions& o) override {
    auto files = PackagedFiles();
    // back() has to be "datas/ui/main.ab", so that entry must stay last in PackagedFiles().
    files.back().second = Str(Bundle({{"title.txt", "Hello"}}));
    if (GetParam() == PackageKind::Folder) {
      for (const auto& [name, data] : files) WriteFile(o.packagePath / name, data);
      return;
    }
    // An .apk keeps its files below "assets/"; a plain .zip at its root.
    bool apk = GetParam() == PackageKind::Apk;
    o.packagePath = tmp.path() / (apk ? "game.apk" : "game.zip");
    int err = 0;
    zip_t* z = zip_open(o.packagePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    for (const auto& [name, data] : files) {
      // The final 0 leaves the memory with `files`, so libzip does not free it. It reads the
      // buffers during zip_close, which means the strings must not change or move before then.
      zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
      // zip_file_add returns the new entry's index, or a negative number on failure. "datas/a.txt"
      // is stored as "assets/datas/a.txt" in the .apk and under its own name in the .zip.
      ASSERT_GE(zip_file_add(z, ((apk ? "assets/" : "") + name).c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);  // copies the buffers before `files` goes
  }
  void SetUp() override {
    ResourceTest::SetUp();
    // Stops a case from passing on the wrong kind of package, for instance a folder where an
    // archive was meant.
    ASSERT_EQ(engine::Paths::Current().package().isArchive(), GetParam() != PackageKind::Folder);
  }
  // Requests raw bytes with an empty completion, so a case reads the outcome from the returned
  // handle.
  LoadTaskRPtr Async(const std::string& path, LoadSource source = LoadSource::Auto,
                     LoadPriority priority = LoadPriority::Normal) {
    return LM::LoadAsync(path, ResourceType::Bytes, FinishPtr(), source, priority);
  }
};

TEST_P(PackageSourceTest, AutoFallsBackToThePackageAndCompletesOnTheNextFrame) {
  // "both.txt" now exists in the data directory and in the package, and Auto takes the data copy.
  // "notes.txt" is only packaged, so Auto resolves to Package as soon as it is requested.
  PutData("both.txt", "data copy");
  auto packed = Async("notes.txt");
  auto text = LM::LoadAsync("notes.txt", ResourceType::String, FinishPtr(), LoadSource::Package);
  auto data = Async("both.txt");
  ASSERT_TRUE(packed && text && data);
  EXPECT_EQ(packed->source(), LoadSource::Package);
  EXPECT_EQ(packed->task, text->task);  // one download per path
  EXPECT_EQ(data->source(), LoadSource::Data);

  app->Step();  // starts the download
  EXPECT_FALSE(packed->isDone());
  // Two tasks were queued, the shared one for "notes.txt" and one for "both.txt", yet just one is
  // loading.
  EXPECT_EQ(LM::loadingTaskCount(), 1);
  app->Step();  // delivers it
  ASSERT_TRUE(packed->isDone());
  EXPECT_EQ(packed->error(), "");
  EXPECT_EQ(Str(packed->resource().bytes()), "packed notes");
  ASSERT_TRUE(Frames([&] { return data->isDone(); }));
  EXPECT_EQ(Str(data->resource().bytes()), "data copy");
}

TEST_P(PackageSourceTest, OneAtATimeInPriorityOrderWithRealtimeAlongside) {
  // Requested from lowest to highest priority, so plain request order would give A, B, C and could
  // not pass for priority order.
  std::vector<LoadTaskRPtr> pending = {Async("a.txt", LoadSource::Package, LoadPriority::Low),
                                       Async("b.txt", LoadSource::Package, LoadPriority::Normal),
                                       Async("c.txt", LoadSource::Package, LoadPriority::High)};
  std::vector<std::string> order;
  auto collect = [&] {
    // Records and drops a finished handle in one pass, so each body enters `order` once however
    // often collect() runs.
    std::erase_if(pending, [&](const LoadTaskRPtr& h) {
      if (h->isDone()) order.push_back(Str(h->resource().bytes()));
      return h->isDone();
    });
  };
  app->Step();
  EXPECT_TRUE(LM::FindLoadingTask("c.txt", LoadSource::Package));
  EXPECT_EQ(LM::loadingTaskCount(), 1);
  pending.push_back(Async("r.txt", LoadSource::Package, LoadPriority::Realtime));
  app->Step();  // "c" finishes; "r" starts beside it, "b" waits
  collect();
  EXPECT_TRUE(LM::FindLoadingTask("r.txt", LoadSource::Package));
  // Three loads are unfinished. "r" was just found among the loading ones, so the 2 counted here
  // are "a" and "b", still waiting.
  EXPECT_EQ(LM::loadTaskCount(), 2);
  // The limit of 20 frames ends the loop if a download never finishes; the order check below then
  // fails instead of the test hanging.
  for (int frame = 0; frame < 20 && !pending.empty(); ++frame) {
    app->Step();
    EXPECT_LE(LM::loadingTaskCount(), 1);
    collect();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"C", "R", "B", "A"}))
      << ::testing::PrintToString(log->Texts(engine::LogLevel::Error));
}

TEST_P(PackageSourceTest, SynchronousReadCompletesTheQueuedDownload) {
  int calls = 0;
  // Starts at -1 so that a callback that never ran cannot be mistaken for a progress of 0.
  float progressAtCall = -1;
  auto h = LM::LoadAsync("a.txt", ResourceType::Bytes, MakeFinish([&] {
                           ++calls;
                           progressAtCall = LoadTaskR::current()->progress();
                         }),
                         LoadSource::Package);
  // No frame has run since the request, so the callback can only have come from inside this
  // synchronous call, which finishes the waiting task too.
  EXPECT_EQ(Str(LM::LoadData("a.txt", LoadSource::Package)), "A");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(progressAtCall, 0.0f);  // completed before any transfer made progress
  EXPECT_TRUE(h->isDone());
  EXPECT_EQ(LM::loadTaskCount(), 0);
  // Two more frames give a leftover download the chance to call back a second time.
  app->Step();
  app->Step();
  EXPECT_EQ(calls, 1);
}

TEST_P(PackageSourceTest, BundleAndMissingFile) {
  int bundleCalls = 0;
  auto bundle = BundleManager::LoadAsync(
      "ui/main.ab", [&] { ++bundleCalls; }, 0, LoadSource::Package);
  auto missing = Async("gone.txt", LoadSource::Package);
  ASSERT_TRUE(bundle && missing);
  app->Step();
  EXPECT_EQ(bundleCalls, 0);  // never inside the request's frame
  // A missing file also ends as done, with an error text and an empty resource, so waiting on
  // isDone() covers both outcomes.
  ASSERT_TRUE(Frames([&] { return bundle->isDone() && missing->isDone(); }));
  EXPECT_EQ(bundleCalls, 1);
  auto ab = bundle->resource().as<engine::AssetBundle>();
  ASSERT_TRUE(ab);
  EXPECT_EQ(ab->GetAllAssetNames(), std::vector<std::string>{"title"});
  EXPECT_NE(missing->error(), "");
  EXPECT_FALSE(missing->resource());
  EXPECT_TRUE(log->Contains(LM::GetUrl("gone.txt", LoadSource::Package)));
}

// Runs each case once per kind. The lambda supplies the last part of the test name, which
// GoogleTest requires to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, PackageSourceTest,
                         ::testing::Values(PackageKind::Folder, PackageKind::Apk, PackageKind::Zip),
                         [](const auto& info) {
                           switch (info.param) {
                             case PackageKind::Folder:
                               return std::string("Folder");
                             case PackageKind::Apk:
                               return std::string("Apk");
                             // Zip leaves the switch for the return below it, so the lambda
                             // returns a string on all paths.
                             case PackageKind::Zip:
                               break;
                           }
                           return std::string("Zip");
                         });

}  // namespace
}  // namespace shoal::test
