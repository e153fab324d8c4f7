// The steps of the resource check one at a time, without a content server.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppConstants.h"
#include "engine/platform/Paths.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "tests/support/AppFixture.h"
#include "tests/support/TempDir.h"

namespace shoal {
namespace {

namespace fs = std::filesystem;

// Drives single steps of CheckResource on a live component, with files placed by hand in the data
// and package directories. VerifyFiles runs as a coroutine and leaves digests and contents in the
// shared statics; PlanDownloads then reads them to work out what is still due, so the two must run
// in that order. Accepting a manifest and deciding on a new package are plain static calls.
std::string Digest(const std::string& s) {
  return CheckResource::MD5(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Size and digest both come from the content, so a file written with that same content counts as
// intact and one with other bytes as damaged.
ManifestEntry Entry(const std::string& name, const std::string& content) {
  return {name, static_cast<int64_t>(content.size()), Digest(content)};
}

class ResourceCheckStepsTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    check = app->scene().CreateObject("Main")->AddComponent<CheckResource>();
    text = app->scene().CreateObject("text")->AddComponent<engine::Text>();
    bar = app->scene().CreateObject("bar")->AddComponent<engine::Slider>();
    // The steps run here without ResourceCheck, which is handed the text and the bar, so the
    // fixture puts them into the statics itself.
    CheckResource::statics().text_Debug = text;
    CheckResource::statics().bar = bar;
  }
  void Write(const fs::path& root, const std::string& name, const std::string& bytes) {
    fs::create_directories((root / name).parent_path());
    test::WriteFile(root / name, bytes);
  }
  fs::path DataDir() { return engine::Paths::Current().persistentDataPath(); }
  fs::path PackageDir() { return app->options().packagePath; }
  // Runs a step to its end on the check's component.
  void Run(engine::Task step) {
    // The coroutine moves on as the application steps frames, so the handle is polled until it is
    // done; a step that never ends fails the assertion.
    engine::TaskHandle h = check->StartCoroutine(std::move(step));
    ASSERT_TRUE(RunUntil([&] { return h.IsDone(); }));
  }

  CheckResource* check = nullptr;
  engine::Text* text = nullptr;
  engine::Slider* bar = nullptr;
};

TEST_F(ResourceCheckStepsTest, VerificationTakesTheFirstIntactCopyAndPlansTheRest) {
  VersionManifest m;
  // Four outcomes: intact on disk, damaged on disk but intact in the package, in neither place,
  // and damaged in both.
  m.file = {Entry("disk.ab", "disk"), Entry("ui/packaged.ab", "packaged"), Entry("gone.ab", "gone"),
            Entry("bad.ab", "bad")};
  Write(DataDir(), "disk.ab", "disk");
  Write(DataDir(), "ui/packaged.ab", "damaged");
  Write(PackageDir(), "datas/ui/packaged.ab", "packaged");
  Write(DataDir(), "bad.ab", "damaged");
  Write(PackageDir(), "datas/bad.ab", "damaged too");
  Run(check->VerifyFiles(m));

  auto& s = CheckResource::statics();
  // The map must hold just the two intact entries. For ui/packaged.ab the digest is that of the
  // packaged copy under datas/, not of the damaged one on disk.
  EXPECT_EQ(s.LocalFileMD5, (std::unordered_map<std::string, std::string>{
                                {"disk.ab", Digest("disk")}, {"ui/packaged.ab", Digest("packaged")}}));
  EXPECT_EQ(s.LocalFileData.at("ui/packaged.ab")->view(), "packaged");
  EXPECT_FALSE(s.LocalFileData.count("gone.ab"));
  EXPECT_TRUE(log->Contains("ln_update localABPath4:bad.ab"));
  // Verification owns half of the bar: 0.5 / 4 is 0.125 per entry, and entries without an intact
  // copy count too, so four give 0.5.
  EXPECT_NEAR(bar->value(), 0.5f, 1e-5f);  // the verification share, a quarter per entry

  check->PlanDownloads(m);
  // 4 bytes for "gone" and 3 for "bad".
  EXPECT_EQ(check->needDownloadSize, 7.0f);  // "gone" and "bad"
  // 7 bytes are far below 0.01 MB, so the total is shown as 0.
  EXPECT_EQ(text->text(), "更新数据: 0 / 0MB");
  EXPECT_NEAR(bar->value(), 0.5f, 1e-5f);  // nothing added while downloads are due

  VersionManifest upToDate;
  upToDate.file = {Entry("disk.ab", "disk")};
  // disk.ab was verified above and its digest is still in the statics, so nothing is due. The size
  // must fall from 7 to 0 rather than keep the earlier plan, and the bar gains 0.3.
  check->PlanDownloads(upToDate);
  EXPECT_EQ(check->needDownloadSize, 0.0f);
  EXPECT_NEAR(bar->value(), 0.8f, 1e-5f);  // the whole download share at once
}

TEST_F(ResourceCheckStepsTest, ManifestIsAcceptedOnlyWithEveryNameInsideTheDataDirectory) {
  test::TempDir outside;
  // The names through this link hold no ".." and are not absolute, yet they lead out of the data
  // directory. A look at the text of the name cannot show that; the path has to be resolved on
  // disk.
  fs::create_directory_symlink(outside.path(), DataDir() / "link");
  struct Case {
    const char* json;
    const char* fault;  // null: accepted
  } cases[] = {
      {R"({"code":"1","server":["a:1","b:2"],"file":["ok/a.ab"],"size":[1],"md5":["A"]})", nullptr},
      {R"({"code":"1","server":["a:1","b:2"],"file":["link/a.ab"],"size":[1],"md5":["A"]})",
       "name \"link/a.ab\" is refused"},
      {R"({"code":"1","server":["a:1","b:2"],"fileserver":["link/s.ab"],"sizeserver":[1],"md5server":["A"]})",
       "name \"link/s.ab\" is refused"},
      {"{not json", "not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string fault;
    auto m = CheckResource::AcceptManifest(c.json, &fault);
    EXPECT_EQ(m.has_value(), c.fault == nullptr) << c.json;
    if (c.fault) {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
  }
}

TEST_F(ResourceCheckStepsTest, OnlyANewerEngineAsksForAPackageAndNeverWithTheLocalServer) {
  // Against 1.2.0, 1.3 is newer, 1.2 is equal because missing parts count as 0, and 1.1.9 is
  // older. A manifest without an engine asks for nothing, and the local server switch overrides
  // even 9.
  CheckResource::statics().EngineVersion = "1.2.0";
  struct Case {
    std::optional<std::string> engine;
    bool localServer;
    bool want;
  } cases[] = {
      {"1.3", false, true},         {"1.2", false, false}, {"1.1.9", false, false},
      {std::nullopt, false, false}, {"9", true, false},
  };
  for (const Case& c : cases) {
    VersionManifest m;
    m.engine = c.engine;
    AppConstants::statics().DefaultCfgIsUseLocalServer = c.localServer;
    EXPECT_EQ(CheckResource::NeedsNewPackage(m), c.want) << c.engine.value_or("none");
  }
}

}  // namespace
}  // namespace shoal
