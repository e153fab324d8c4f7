// The resource check against the real development content server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "core/AppConstants.h"
#include "engine/core/App.h"
#include "engine/http/HttpClient.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "hotupdate/ManifestSignature.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ContentServer.h"
#include "tests/support/HttpServerThread.h"

namespace shoal {
namespace {

namespace fs = std::filesystem;

// Hashes with the check's own function, so an expected digest has the same text form as the ones
// stored in LocalFileMD5.
std::string Digest(const std::string& s) {
  return CheckResource::MD5(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Drives one CheckResource frame by frame against a content server on loopback. A hook records
// what the label and the bar show at the end of each frame, so tests can ask what was shown along
// the way and not just how a run ended.
class ResourceCheckTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    content = std::make_unique<test::ContentSet>(tmp.path() / "content");
    // With a key in the package the check also asks for version.json.sig, which is why the request
    // lists below start with two names. Tests of unsigned content remove this key or switch
    // signing off.
    content->InstallKey(app->options().packagePath);
    server = std::make_unique<test::TestContentServer>(content->dir());
    UseServer((*server)->port());
    engine::DesktopHostConfig config;
    config.versionName = "1.0.0";
    // Install takes over the new host and returns it by its base type. The cast holds because the
    // object is the DesktopHost built right here.
    host = static_cast<engine::DesktopHost*>(
        &engine::AndroidHost::Install(*app, std::make_unique<engine::DesktopHost>(*app, config)));
    app->scene().CreateObject("GameManager");
    check = app->scene().CreateObject("Main")->AddComponent<CheckResource>();
    text = app->scene().CreateObject("text")->AddComponent<engine::Text>();
    bar = app->scene().CreateObject("bar")->AddComponent<engine::Slider>();
    // A text is stored only when it differs from the last one stored, so neighbours in texts are
    // successive messages. The bar gets one value a frame. Anything replaced within the same frame
    // is not seen.
    app->AddHook(engine::FramePhase::FrameEnd, [this] {
      if (texts.empty() || texts.back() != text->text()) texts.push_back(text->text());
      values.push_back(bar->value());
    });
  }

  // Starts from the built settings each time, so earlier changes to other settings are lost. An
  // empty publicKey leaves the package's key in charge.
  void UseServer(int port, const std::string& publicKey = {}) {
    AppSettings s = AppSettings::Built();
    s.hotUpdateHost = "http://127.0.0.1:" + std::to_string(port);
    s.manifestPublicKey = publicKey;
    AppConstants::ApplySettings(s);
  }

  fs::path DataDir() { return engine::Paths::Current().persistentDataPath(); }
  void WriteData(const std::string& name, const std::string& bytes) {
    fs::create_directories((DataDir() / name).parent_path());
    test::WriteFile(DataDir() / name, bytes);
  }
  void WritePackage(const std::string& name, const std::string& bytes) {
    fs::path p = app->options().packagePath / name;
    fs::create_directories(p.parent_path());
    test::WriteFile(p, bytes);
  }

  // Overwrites handle without stopping the run it stood for. A test that restarts an unfinished
  // check therefore calls handle.Stop() and steps a frame first.
  void Start() { handle = check->StartCoroutine(check->ResourceCheck(text, bar)); }
  // One frame; while transfers run, first waits (bounded) for network activity.
  void Frame() {
    auto& http = app->Get<engine::HttpClient>();
    // With no transfer running the frame follows at once, so countdowns pass quickly; with one
    // running, the wait keeps the loop from spinning through frames while bytes arrive.
    if (http.activeCount()) http.Wait(50);
    app->Step();
  }
  // Bounded by real time as well: downloads and the background file writes are real I/O.
  bool RunWhile(const std::function<bool()>& cond, int maxFrames = 2000000) {
    // cond says when to keep going, so callers pass the negation of what they wait for. Hitting
    // the frame or time limit ends the loop without an error.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < maxFrames && cond() && std::chrono::steady_clock::now() < deadline; ++i) Frame();
    // Asks cond once more, so a goal reached in the last permitted frame still counts. False means
    // that a limit was hit first.
    return !cond();
  }
  // Waits for the coroutine to end, with whatever retries that takes. A check that keeps retrying
  // never ends, so the result is then false after the time limit.
  bool RunCheck() {
    return RunWhile([&] { return !handle.IsDone(); });
  }
  bool SawText(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
  // Returns texts.size() for a text that was not shown, so callers compare the result with the
  // size before using it as an index.
  size_t TextIndex(const std::string& t) const {
    return std::find(texts.begin(), texts.end(), t) - texts.begin();
  }
  bool SawValue(float v) const {
    return std::any_of(values.begin(), values.end(), [v](float x) { return std::fabs(x - v) < 1e-4f; });
  }

  // The server reads from the content set's folder. Members are destroyed in reverse order, so the
  // server is gone before the content set.
  std::unique_ptr<test::ContentSet> content;
  std::unique_ptr<test::TestContentServer> server;
  // These pointers own nothing. host stays the one installed by SetUp, even in the test that
  // installs other hosts later.
  engine::DesktopHost* host = nullptr;
  CheckResource* check = nullptr;
  engine::Text* text = nullptr;
  engine::Slider* bar = nullptr;
  engine::TaskHandle handle;
  std::vector<std::string> texts;
  std::vector<float> values;
};

TEST_F(ResourceCheckTest, OfflineCountsDownAndRetriesEveryThreeSeconds) {
  (*server)->Stop();
  Start();
  // 9.5 lies between the fourth request at 9 seconds and a fifth at 12, so the counts below do not
  // depend on the exact frame.
  ASSERT_TRUE(RunWhile([&] { return app->time().time < 9.5; }));
  EXPECT_FALSE(handle.IsDone());
  size_t three = TextIndex("检测版本信息失败，3秒后重试。");
  ASSERT_LT(three, texts.size());
  // Repeated texts are stored once, so the next two entries must be the following two steps of the
  // countdown.
  ASSERT_LT(three + 2, texts.size());
  EXPECT_EQ(texts[three + 1], "检测版本信息失败，2秒后重试。");
  EXPECT_EQ(texts[three + 2], "检测版本信息失败，1秒后重试。");
  // Requests at 0, 3, 6 and 9 seconds.
  EXPECT_EQ(log->CountContaining("ln_update try once ABPath:"), 4u);
  EXPECT_EQ(log->CountContaining("ln_update try again ABPath:"), 4u);
}

TEST_F(ResourceCheckTest, ErrorStatusAndBadJsonAreRetriedUntilTheManifestComes) {
  content->Add("lua.ab", test::MakeScriptArchive({{"main.lua", "return 1"}}));
  // Given a text, WriteManifest writes it as it stands; without one it writes the manifest of the
  // content set.
  content->WriteManifest("{not json");
  tools::ContentFault fail;
  // Just the first request gets the 503. The second reaches the broken manifest, so the two kinds
  // of failure are seen one after the other.
  fail.failFirst = 1;
  (*server)->SetFault("version.json", fail);
  Start();
  // The second answer is the bad JSON; the good manifest is in place before the third request.
  ASSERT_TRUE(RunWhile([&] { return !log->Contains("ln_update version.json refused: not valid JSON"); }));
  EXPECT_EQ((*server)->RequestCount("version.json"), 2);
  content->WriteManifest();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ((*server)->RequestCount("version.json"), 3);
  EXPECT_TRUE(log->Contains("ln_update version.json refused: HTTP/1.1 503"));
  EXPECT_EQ(CheckResource::LuaFileData().count("main.lua"), 1u);
}

TEST_F(ResourceCheckTest, UpToDateStartRequestsOnlyTheManifestAndFillsTheBar) {
  std::vector<std::pair<std::string, std::string>> files;
  files.push_back(
      {"lua.ab", test::MakeScriptArchive({{"main.lua", "print('hi')"}, {"game.net.lua", "return {}"}})});
  // File i holds 100 + i copies of the letter 'a' + i, so each has its own digest. The b3 looked
  // up below is therefore 103 times 'd'.
  for (int i = 0; i < 8; ++i)
    files.push_back({"ui/b" + std::to_string(i) + ".ab", std::string(100 + i, 'a' + i)});
  files.push_back({"ui/large.ab", std::string(3 * 1024 * 1024, 'L')});  // hashed on a worker
  for (auto& [name, bytes] : files) {
    content->Add(name, bytes);
    // The disk copy equals the served one, so its digest matches the manifest and there is nothing
    // to download. With lua.ab, eight small files and the large one there are 10 entries, each
    // worth 5 percent of the bar.
    WriteData(name, bytes);
  }
  content->code = "7";
  content->WriteManifest();
  engine::Preferences::Current().SetString("ResourceVer", "6");
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ((*server)->Requests(), (std::vector<std::string>{"version.json", "version.json.sig"}));
  EXPECT_FALSE(check->breakInitGame);
  // 5 percent per verified entry up to 50, the download share at once, then unpacking and the end.
  EXPECT_TRUE(SawValue(0.05f));
  EXPECT_TRUE(SawValue(0.5f));
  // With nothing to download the bar jumps over the download share, so no frame may show a value
  // between 50 and 80 percent.
  for (float v : values) EXPECT_FALSE(v > 0.5001f && v < 0.8f) << v;
  EXPECT_NEAR(bar->value(), 1.0f, 1e-4f);
  EXPECT_TRUE(log->Contains("ln_update needDownloadSize:0"));
  EXPECT_EQ(CheckResource::LuaFileData().at("game.net.lua")->str(), "return {}");
  EXPECT_EQ(CheckResource::LocalFileData().at("ui/b3.ab")->str(), std::string(103, 'd'));
  EXPECT_EQ(CheckResource::statics().LocalFileMD5.at("ui/large.ab"),
            Digest(std::string(3 * 1024 * 1024, 'L')));
  EXPECT_EQ(check->GetGameServer(), "release.example:11121");
  EXPECT_EQ(CheckResource::statics().rcode, "7");
  EXPECT_TRUE(log->Contains("ln_update remote ResVer:7"));
  // The stored version is the release code, a dot and the channel code: code 7 gives 7.0 here,
  // where the host's channel is left unset.
  EXPECT_EQ(engine::Preferences::Current().GetString("ResVer"), "7.0");
  EXPECT_TRUE(log->Contains("ln_update =====开始初始化======"));
}

TEST_F(ResourceCheckTest, MissingFileIsDownloadedWithTheStatusTexts) {
  // 3 * 1024 * 1024 is 3145728 bytes, the figure in the log lines below, which the label shows as
  // 3MB.
  const std::string big(3 * 1024 * 1024, 'x');
  content->Add("lua.ab", test::MakeScriptArchive({{"main.lua", "x=1"}}));
  WriteData("lua.ab", test::MakeScriptArchive({{"main.lua", "x=1"}}));
  for (int i = 0; i < 8; ++i) {
    std::string name = "b" + std::to_string(i) + ".ab";
    content->Add(name, name);
    WriteData(name, name);
  }
  content->Add("fish/big.ab", big);
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  // Files whose disk copy matches are not asked for again; only the missing one follows the
  // manifest and its signature.
  EXPECT_EQ((*server)->Requests(),
            (std::vector<std::string>{"version.json", "version.json.sig", "fish/big.ab"}));
  EXPECT_TRUE(SawText("更新数据: 0 / 3MB"));
  EXPECT_TRUE(log->Contains("ln_update needDownloadSize:3145728"));
  EXPECT_TRUE(log->Contains("异步下载文件:" + (*server)->rootUrl() + "/fish/big.ab"));
  EXPECT_TRUE(log->Contains("写入下载文件:fish/big.ab size:3145728 total:3145728"));
  // A finished download has to arrive in three places: the file on disk, the bytes in
  // LocalFileData and the digest in LocalFileMD5.
  EXPECT_EQ(test::ReadFile(DataDir() / "fish/big.ab"), big);
  EXPECT_EQ(CheckResource::LocalFileData().at("fish/big.ab")->size(), big.size());
  EXPECT_EQ(CheckResource::statics().LocalFileMD5.at("fish/big.ab"), Digest(big));
  EXPECT_TRUE(SawValue(0.45f));  // 9 of 10 entries verified before the download
  EXPECT_NEAR(bar->value(), 1.0f, 1e-4f);
}

TEST_F(ResourceCheckTest, CorruptedDownloadIsNeitherWrittenNorCountedAndIsRetried) {
  content->Add("a.ab", "good bytes of a");
  content->WriteManifest();
  tools::ContentFault corrupt;
  corrupt.corrupt = true;
  (*server)->SetFault("a.ab", corrupt);
  Start();
  const std::string retry = "更新文件:a.ab 失败（文件校验失败），3秒后重试。";
  // Waiting for the first second of the countdown leaves time to look at the state after the
  // failure and to lift the fault before the next attempt.
  ASSERT_TRUE(RunWhile([&] { return !SawText(retry); }));
  EXPECT_FALSE(fs::exists(DataDir() / "a.ab"));
  // A digest recorded here would mark the bad bytes as a verified copy.
  EXPECT_EQ(CheckResource::statics().LocalFileMD5.count("a.ab"), 0u);
  (*server)->ClearFaults();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ((*server)->RequestCount("a.ab"), 2);
  // The file has 15 bytes. A total of 15 after two transfers shows that the refused bytes were not
  // added to the progress; otherwise it would be 30.
  EXPECT_TRUE(log->Contains("写入下载文件:a.ab size:15 total:15"));
  EXPECT_EQ(test::ReadFile(DataDir() / "a.ab"), "good bytes of a");
}

TEST_F(ResourceCheckTest, FailedDownloadShowsTheErrorText) {
  content->Add("a.ab", "aaaa");
  content->WriteManifest();
  tools::ContentFault fail;
  fail.failFirst = 1;
  (*server)->SetFault("a.ab", fail);
  Start();
  ASSERT_TRUE(RunCheck());
  // The status line of the answer goes into the label as the reason, and the countdown is seen
  // down to its last second.
  EXPECT_TRUE(SawText("更新文件:a.ab 失败（HTTP/1.1 503 Service Unavailable），1秒后重试。"));
  EXPECT_EQ((*server)->RequestCount("a.ab"), 2);
}

TEST_F(ResourceCheckTest, DamagedDataCopyWithGoodPackagedCopyIsServedFromThePackage) {
  content->Add("a.ab", "the real a");
  // The third argument lists the file as on demand: it goes into the manifest's separate list and
  // is not downloaded during the check.
  content->Add("s.ab", "on demand", true);
  content->WriteManifest();
  WriteData("a.ab", "damaged");
  WritePackage("datas/a.ab", "the real a");
  WriteData("s.ab", "damaged too");
  WritePackage("Serverdatas/s.ab", "on demand");
  // Lets packaged on-demand copies be used at all. Without it the s.ab part below would prove
  // nothing, because the package would be passed over anyway.
  check->allResource = true;
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ((*server)->Requests(), (std::vector<std::string>{"version.json", "version.json.sig"}));
  EXPECT_EQ(CheckResource::LocalFileData().at("a.ab")->str(), "the real a");
  EXPECT_EQ(test::ReadFile(DataDir() / "a.ab"), "damaged");  // stays until a download replaces it
  // An on-demand entry with a damaged disk copy stays on demand; the package is not consulted.
  ASSERT_EQ(CheckResource::LocalFileData().count("s.ab"), 1u);
  // A key with a null value means that the name is known but its bytes are not loaded. Code that
  // reads this map has to expect null.
  EXPECT_EQ(CheckResource::LocalFileData().at("s.ab"), nullptr);
  // The listed size of "on demand" is 9 bytes. It is kept for the later download, whose progress
  // is worked out from it.
  EXPECT_EQ(CheckResource::statics().serverfilesize.at("s.ab"), 9.0f);
}

TEST_F(ResourceCheckTest, PackagedOnDemandCopyIsUsedOnlyWithAllResource) {
  content->Add("s.ab", "on demand", true);
  content->Add("t.ab", "other", true);
  content->WriteManifest();
  WritePackage("Serverdatas/s.ab", "on demand");
  WritePackage("Serverdatas/t.ab", "other");
  // t.ab has a good copy on disk as well as in the package, while s.ab exists in the package
  // alone. Both must end up loaded.
  WriteData("t.ab", "other");
  check->allResource = true;
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(CheckResource::LocalFileData().at("s.ab")->str(), "on demand");
  EXPECT_EQ(CheckResource::LocalFileData().at("t.ab")->str(), "other");
  // Sizes are recorded for on-demand files that still have to be fetched. Both files have a usable
  // local copy, so none is left.
  EXPECT_TRUE(CheckResource::statics().serverfilesize.empty());
}

TEST_F(ResourceCheckTest, NewerEngineInstallsThePackageFromTheSecondAddress) {
  content->Add("lua.ab", test::MakeScriptArchive({{"main.lua", "x=1"}}));
  // Higher than the versionName 1.0.0 the host was given in SetUp, which turns the start into a
  // package download instead of a content update.
  content->engine = "1.0.1";
  // No such file is written to the content folder, so the first address answers 404 and the second
  // has to be tried.
  content->apk1 = (*server)->rootUrl() + "/missing.apk";
  content->apk2 = (*server)->rootUrl() + "/rpg-2.apk";
  content->WriteRaw("rpg-2.apk", "PK new package");
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_TRUE(check->breakInitGame);
  EXPECT_TRUE(CheckResource::LuaFileData().empty());
  EXPECT_TRUE(CheckResource::LocalFileData().empty());
  // The check may end before the package has arrived, so the call to the host is awaited
  // separately, in further frames.
  auto installed = [&] {
    auto m = host->CalledMethods();
    return std::find(m.begin(), m.end(), "InstallApk") != m.end();
  };
  ASSERT_TRUE(RunWhile([&] { return !installed(); }));
  // No content file is requested: once a newer package is needed, the current content is left
  // alone.
  EXPECT_EQ((*server)->Requests(),
            (std::vector<std::string>{"version.json", "version.json.sig", "missing.apk", "rpg-2.apk"}));
  const fs::path apk = DataDir() / "rpg.apk";
  EXPECT_EQ(test::ReadFile(apk), "PK new package");
  const auto& call = host->calls().back();
  ASSERT_EQ(call.args.size(), 1u);
  EXPECT_EQ(std::get<std::string>(call.args[0]), apk.string());
  // The second attempt follows the first's error after a pause, from where the bar was.
  auto lines = log->Texts();
  // A line that is missing gives lines.size(). The last comparison below rules that out for the
  // second address, and the chain of smaller positions then rules it out for the two lines before
  // it.
  auto at = [&](const std::string& t) { return std::find(lines.begin(), lines.end(), t) - lines.begin(); };
  EXPECT_LT(at("url:" + content->apk1), at("error:HTTP/1.1 404 Not Found"));
  EXPECT_LT(at("error:HTTP/1.1 404 Not Found"), at("url:" + content->apk2));
  EXPECT_LT(at("url:" + content->apk2), static_cast<long>(lines.size()));
  EXPECT_TRUE(SawText("正在下载APK"));
  EXPECT_EQ(texts.back(), "下载完毕，准备安装APK");
}

TEST_F(ResourceCheckTest, LocalGameServerSwitchNeverAsksForAPackage) {
  content->engine = "9.0";
  content->WriteManifest();
  // The host is 1.0.0 and the manifest asks for 9.0, which would otherwise lead to a package
  // download. This switch alone turns that off.
  AppConstants::statics().DefaultCfgIsUseLocalServer = true;
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_FALSE(check->breakInitGame);
}

TEST_F(ResourceCheckTest, ScriptArchivesKeepTheFirstOfADuplicateAndSkipBrokenArchives) {
  // Both archives contain main.lua. lua.ab is unpacked first, so its copy wins, while scripts
  // found in just one archive are merged. Dots inside a name, as in a.b.lua, stay part of the key.
  content->Add("lua.ab", test::MakeScriptArchive({{"main.lua", "first"}, {"a.b.lua", "ab"}}));
  content->Add("luadata.ab", test::MakeScriptArchive({{"main.lua", "second"}, {"data.lua", "d"}}));
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  auto& lua = CheckResource::LuaFileData();
  EXPECT_EQ(lua.at("main.lua")->str(), "first");
  EXPECT_EQ(lua.at("a.b.lua")->str(), "ab");
  EXPECT_EQ(lua.at("data.lua")->str(), "d");
  EXPECT_TRUE(log->Contains("ln_update script main.lua found again in luadata.ab; the first is kept"));
}

TEST_F(ResourceCheckTest, BrokenScriptArchiveLeavesItsScriptsMissing) {
  // The manifest is made from these same bytes, so the file passes its digest check and fails only
  // when it is opened. The check must still finish and load the other archive.
  content->Add("lua.ab", "this is not a bundle");
  content->Add("luadata.ab", test::MakeScriptArchive({{"data.lua", "d"}}));
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(CheckResource::LuaFileData().size(), 1u);
  bool logged = false;
  // Looks at the level as well as the text, because the failure has to be logged as an error.
  for (const auto& line : log->Lines())
    logged |= line.level == engine::LogLevel::Error &&
              line.text.find("lua.ab does not open as a bundle") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(ResourceCheckTest, ManifestsBreakingTheRulesAreRefusedLikeAFailedDownload) {
  const fs::path outside = tmp.path() / "outside";
  fs::create_directories(outside);
  // A link inside the data folder that leads out of it. A name below it contains no "..", so it is
  // caught only if the real target of the path is looked at.
  fs::create_directory_symlink(outside, DataDir() / "link");
  // fault is a piece of the reason that the refusal must log, so a case cannot pass by being
  // refused for something else.
  struct Case {
    std::string manifest, fault;
  } cases[] = {
      {R"({"server":["a:1","b:2"],"file":["../escape.ab"],"size":[1],"md5":["A"]})", "\"..\""},
      {R"({"server":["a:1","b:2"],"file":["link/escape.ab"],"size":[1],"md5":["A"]})", "link/escape.ab"},
      {R"({"server":["a:1"],"file":[],"size":[],"md5":[]})", "at least 2"},
      {R"({"server":["a:1","b:2"],"file":["x.ab"],"size":[1,2],"md5":["A"]})", "differ in length"},
      // 400 KB of nested brackets: refused by depth, never parsed recursively.
      {std::string(200000, '[') + std::string(200000, ']'), "nested deeper than 128 levels"},
      // The shell's own files and temporary names: the preferences must never be replaced.
      {R"({"server":["a:1","b:2"],"file":["prefs.db"],"size":[1],"md5":["A"]})", "preferences database"},
      {R"({"server":["a:1","b:2"],"fileserver":["PREFS.DB-journal"],"sizeserver":[1],"md5server":["A"]})",
       "preferences journal"},
      {R"({"server":["a:1","b:2"],"file":["crashes/report.txt"],"size":[1],"md5":["A"]})",
       "crash report folder"},
      {R"({"server":["a:1","b:2"],"file":["ui/.main.ab.tmp0a1b2c3d"],"size":[1],"md5":["A"]})",
       "temporary files"},
      {R"({"server":["a:1","b:2"],"file":["rpg.apk"],"size":[1],"md5":["A"]})",
       "downloaded application package"},
      {R"({"server":["a:1","b:2"],"seq":-3,"file":[],"size":[],"md5":[]})", "\"seq\" must be a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    content->WriteManifest(c.manifest);
    log->Clear();
    // The hook stores the current label as soon as texts is empty. Without the reset of the label
    // on the next line, the countdown text left by the previous case would end the wait below at
    // once.
    texts.clear();
    text->SetText("");
    Start();
    // The last second of the countdown shows that a refused manifest goes through the same retry
    // as a failed request.
    ASSERT_TRUE(RunWhile([&] { return !SawText("检测版本信息失败，1秒后重试。"); }));
    EXPECT_TRUE(log->Contains("ln_update version.json refused: ")) << c.fault;
    EXPECT_TRUE(log->Contains(c.fault));
    // The check would go on retrying, so it is ended here before the next case starts a new one.
    handle.Stop();
    app->Step();
  }
  EXPECT_TRUE(fs::is_empty(outside));
  // The data folder is tmp/data, so "../escape.ab" would have landed here.
  EXPECT_FALSE(fs::exists(tmp.path() / "escape.ab"));
}

// The package carries the content key (as `shoal pack` writes it): an unsigned, badly signed or
// replayed older manifest is refused and retried; a roll-back signed anew installs.
TEST_F(ResourceCheckTest, ContentIsAuthenticatedByThePackagesKeyAndReplaysAreRefused) {
  content->Add("a.ab", "aaa");
  // No signature file is published, so asking for version.json.sig gives the 404 expected below.
  content->sign = false;
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunWhile([&] { return !SawText("检测版本信息失败，3秒后重试。"); }));
  EXPECT_TRUE(log->Contains("ln_update version.json refused: version.json.sig: HTTP/1.1 404 Not Found"));
  // Passes for a signature in form, so the refusal now comes from the comparison with the manifest
  // and no longer from a file that is not there.
  content->WriteRaw("version.json.sig", std::string(128, '0'));
  ASSERT_TRUE(RunWhile([&] { return !log->Contains("the signature of version.json does not match"); }));
  content->sign = true;
  content->seq = 41;
  content->WriteManifest();  // seq 42
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(CheckResource::LocalFileData().at("a.ab")->str(), "aaa");
  // The number of the accepted release is kept in the preferences. It is the lowest one that later
  // starts accept.
  EXPECT_EQ(engine::Preferences::Current().GetString("ContentSeq"), "42");

  // Next start: the server replays an older signed release.
  struct Case {
    int64_t seq;
    bool accepted;
  };
  // The installed number is 42: 41 is older and refused, 42 is the same release again and must
  // pass, and 50 is newer.
  for (Case c : {Case{41, false}, Case{42, true}, Case{50, true}}) {
    SCOPED_TRACE(c.seq);
    // Each case has its own code, so finding it in rcode below proves that this very manifest was
    // taken.
    content->code = "code-" + std::to_string(c.seq);  // a roll-back signed anew carries a newer seq
    // WriteManifest adds one before it writes, so starting one lower publishes exactly c.seq.
    content->seq = c.seq - 1;
    content->WriteManifest();
    log->Clear();
    Start();
    if (c.accepted) {
      ASSERT_TRUE(RunCheck());
      EXPECT_EQ(CheckResource::statics().rcode, content->code);
    } else {
      ASSERT_TRUE(RunWhile([&] { return !log->Contains("replayed release refused"); }));
      EXPECT_TRUE(log->Contains("\"seq\" 41 is older than the installed release's 42"));
      handle.Stop();
      app->Step();
    }
  }
  // The last accepted number is stored, and the refused 41 has not lowered it on the way.
  EXPECT_EQ(engine::Preferences::Current().GetString("ContentSeq"), "50");
}

// Without any key, unsigned content is refused unless the development switch is on; the build's
// key, when set, is used in place of the package's.
TEST_F(ResourceCheckTest, UnsignedContentNeedsTheDevelopmentSwitchAndTheBuildKeyWins) {
  // SetUp put the key into the package; removing it leaves neither a package key nor a build key.
  fs::remove(app->options().packagePath / CheckResource::kContentKeyFile);
  content->Add("a.ab", "aaa");
  content->sign = false;
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunWhile([&] { return !log->Contains("unsigned content refused"); }));
  // Without a key there is nothing to check a signature against, so the check refuses before it
  // asks for one.
  EXPECT_EQ((*server)->RequestCount("version.json.sig"), 0);
  handle.Stop();
  app->Step();

  AppSettings s = AppSettings::Built();
  s.hotUpdateHost = "http://127.0.0.1:" + std::to_string((*server)->port());
  // The setting is a text, not a bool. It has to be applied before Start.
  s.allowUnsignedContent = "true";
  AppConstants::ApplySettings(s);
  Start();
  ASSERT_TRUE(RunCheck());

  // A key in the build: the same unsigned content is refused even with the switch.
  s.manifestPublicKey = test::ContentSet::PublicKey();
  AppConstants::ApplySettings(s);
  log->Clear();
  Start();
  ASSERT_TRUE(RunWhile([&] { return !log->Contains("version.json.sig: HTTP/1.1 404 Not Found"); }));
  handle.Stop();
  app->Step();
  // A damaged package key refuses everything rather than checking nothing.
  s = AppSettings::Built();
  s.hotUpdateHost = "http://127.0.0.1:" + std::to_string((*server)->port());
  AppConstants::ApplySettings(s);
  WritePackage(CheckResource::kContentKeyFile, "not a key");
  log->Clear();
  Start();
  ASSERT_TRUE(RunWhile([&] { return !log->Contains("content.pub is not 64 hexadecimal digits"); }));
}

TEST_F(ResourceCheckTest, FirstStartTakesTheVersionOfThePackagedManifest) {
  // No version is stored yet, so the code 5 in the package counts as the installed one. The server
  // offers the same code, and therefore no remote version is logged.
  WritePackage("datas/version.json", R"({"code":"5"})");
  content->code = "5";
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_TRUE(log->Contains("ln_update local ResVer:5"));
  EXPECT_FALSE(log->Contains("ln_update remote ResVer:"));
  EXPECT_EQ(engine::Preferences::Current().GetString("ResVer"), "5.0");
}

// ---- on-demand operations ----

TEST_F(ResourceCheckTest, OnDemandProgressTextsAndTotals) {
  auto& s = CheckResource::statics();
  s.text_Debug = text;
  s.bar = bar;
  // Two files of 2 MiB each make an announced total of 4 MiB, the base of the percentages below.
  s.serverfilesize["a.ab"] = 2 * 1024 * 1024;
  s.serverfilesize["b.ab"] = 2 * 1024 * 1024;
  CheckResource::GetNeedDownloadSize("a.ab");
  // Announcing a file again logs a second line but does not count its size twice. The unknown name
  // further down has no recorded size and adds nothing.
  CheckResource::GetNeedDownloadSize("a.ab");
  CheckResource::GetNeedDownloadSize("b.ab");
  CheckResource::GetNeedDownloadSize("unknown.ab");
  EXPECT_EQ(s.needserverfilesize, 4 * 1024 * 1024);
  EXPECT_EQ(log->Count("GetNeedDownloadSize over remoteName:a.ab"), 2u);
  // The name is matched without regard to letter case. Half of 2 MiB is 1 of 4 MiB, so 25 percent.
  CheckResource::SetUpdateText("A.ab", 0.5f);
  EXPECT_EQ(text->text(), "更新数据: 25%");
  EXPECT_FLOAT_EQ(bar->value(), 0.25f);
  // The new share of a file replaces its old one and is not added to it: 2 of 4 MiB is 50 percent,
  // not 75.
  CheckResource::SetUpdateText("a.ab", 1.0f);
  EXPECT_EQ(text->text(), "更新数据: 50%");
  // 2 MiB plus 0.123 of 2 MiB is 2.246 of 4 MiB, or 56.15 percent, shown with one decimal as 56.2.
  CheckResource::SetUpdateText("b.ab", 0.123f);
  EXPECT_EQ(text->text(), "更新数据: 56.2%");
  CheckResource::SetUpdateText("never-announced.ab", 1.0f);
  EXPECT_EQ(text->text(), "更新数据: 56.2%");
  // Ends the batch: the bar is filled and both totals return to 0, so the next announcements start
  // from nothing.
  CheckResource::StepDownloadComp();
  EXPECT_EQ(text->text(), "加载文件");
  EXPECT_FLOAT_EQ(bar->value(), 1.0f);
  EXPECT_EQ(s.needserverfilesize, 0);
  EXPECT_EQ(s.alreadyserverfilesize, 0);
  CheckResource::SetUpdateText("b.ab", 1.0f);  // ignored while nothing is announced
  EXPECT_EQ(text->text(), "加载文件");
}

TEST_F(ResourceCheckTest, AddlocalCacheWritesBelowTheDataDirectory) {
  // The file on disk keeps the letter case of the name, but the key in LocalFileData is lower
  // case, so lookups have to use lower-case names.
  CheckResource::AddlocalCache("Fish/Deep/Shark.ab", engine::MakeBytes(std::string("shark")));
  EXPECT_EQ(test::ReadFile(DataDir() / "Fish/Deep/Shark.ab"), "shark");
  EXPECT_EQ(CheckResource::LocalFileData().at("fish/deep/shark.ab")->str(), "shark");
  // A name that leads out of the data folder is refused before anything is written.
  CheckResource::AddlocalCache("../escape.ab", engine::MakeBytes(std::string("x")));
  EXPECT_FALSE(fs::exists(DataDir().parent_path() / "escape.ab"));
  EXPECT_TRUE(log->Contains("ln_update AddlocalCache refused the name ../escape.ab"));
}

TEST_F(ResourceCheckTest, ConfigurationHelpers) {
  // No manifest has been read, so the list of servers is empty and the built-in public address is
  // returned.
  EXPECT_EQ(check->GetGameServer(), AppConstants::DefaultPublicServer());
  // The build mode is compared exactly: "debug" picks the first server, while "Debug" does not
  // match and gives the second.
  AppConstants::statics().DefaultBuildMode = "debug";
  check->GameServer = {"A:1", "B:2"};
  EXPECT_EQ(check->GetGameServer(), "A:1");
  AppConstants::statics().DefaultBuildMode = "Debug";
  EXPECT_EQ(check->GetGameServer(), "B:2");
  EXPECT_FALSE(CheckResource::IsPreviewMode());
  // With preview mode off, the release folder and the platform folder are appended to the base
  // address.
  check->mABPath = "http://h/pelora/brindle_channel";
  check->ReSetABPath();
  EXPECT_EQ(CheckResource::statics().ABPath, "http://h/pelora/brindle_channel/release/android");
}

}  // namespace
}  // namespace shoal

namespace shoal {
namespace {

TEST_F(ResourceCheckTest, ChannelCodeDecidesTheSourceFlagAndTheStoredVersion) {
  struct Case {
    std::optional<std::string> channel;
    // 1 and 100 are the ends of the range that gives "1"; 0 and 101 lie just outside it. A text
    // that is not wholly a number and a missing channel both give "0".
    const char* flag;
  } cases[] = {{"100", "1"}, {"1", "1"}, {"101", "0"}, {"0", "0"}, {"7a", "0"}, {std::nullopt, "0"}};
  for (const auto& c : cases) {
    engine::DesktopHostConfig config;
    config.channel = c.channel;
    engine::AndroidHost::Install(*app, std::make_unique<engine::DesktopHost>(*app, config));
    EXPECT_EQ(check->GetQDCodeBySource(), c.flag) << c.channel.value_or("(none)");
  }
  engine::DesktopHostConfig config;
  // The stored version takes the channel code itself and not the flag tested above: code 3 and
  // channel 7 give 3.7, not 3.1.
  config.channel = "7";
  config.versionName = "1.0.0";
  engine::AndroidHost::Install(*app, std::make_unique<engine::DesktopHost>(*app, config));
  content->code = "3";
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(engine::Preferences::Current().GetString("ResVer"), "3.7");
}

}  // namespace
}  // namespace shoal

namespace shoal {
namespace {

TEST_F(ResourceCheckTest, EmptyPackageIsStillWrittenAndHandedOver) {
  content->engine = "2";
  content->apk1 = (*server)->rootUrl() + "/empty.apk";
  // A body of no bytes is still a complete download and must not be taken for a failure.
  content->WriteRaw("empty.apk", "");
  content->WriteManifest();
  // An older file at the target tells the two outcomes apart: if the empty download were skipped,
  // its text would still be there.
  test::WriteFile(tmp.path() / "data/rpg.apk", "an older package");
  Start();
  ASSERT_TRUE(RunCheck());
  // The list is tested for being empty first, because back() must not be called on an empty one.
  ASSERT_TRUE(RunWhile([&] { return host->calls().empty() || host->calls().back().method != "InstallApk"; }));
  EXPECT_EQ(test::ReadFile(DataDir() / "rpg.apk"), "");
}

TEST_F(ResourceCheckTest, NamesNeedingEscapesAreRequestedEscaped) {
  // The space and the plus sign have to be escaped in the URL, while the file on disk and the
  // server's count go by the plain name. A count of 1 shows that the server decoded exactly the
  // listed name.
  content->Add("ui/my file+1.ab", "spaced");
  content->WriteManifest();
  Start();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(test::ReadFile(DataDir() / "ui/my file+1.ab"), "spaced");
  EXPECT_EQ((*server)->RequestCount("ui/my file+1.ab"), 1);
}

}  // namespace
}  // namespace shoal

namespace shoal {
namespace {

// Peak resident memory of this process in KiB; "5" into clear_refs starts the peak afresh.
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number follows the six characters of "VmHWM:". stol skips the blanks before it and stops
  // at the unit after it.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  // Reached where the file or the line does not exist; the caller asserts a value above 0 before
  // it relies on the measurement.
  return -1;
}
void ResetPeakRss() {
  // The temporary stream is closed at the end of the statement, so the reset has been written out
  // before the next reading of the peak.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A hostile content server of the test's own, at the resource root of the release build.
class HostileContentServerTest : public ResourceCheckTest {
 protected:
  void SetUp() override {
    ResourceCheckTest::SetUp();
    // The fixture's own server keeps running, but the settings now point to this one, so requests
    // have to be counted in the handlers here.
    running = std::make_unique<test::HttpServerThread>(hostile);
    UseServer(running->port());
  }
  void TearDown() override {
    // Must come before the server is shut down: the endless bodies below end only when they see
    // this flag, and a handler still sending would hold up the shutdown.
    stop = true;
    running.reset();
    ResourceCheckTest::TearDown();
  }
  static std::string Root() { return "/pelora/brindle_channel/release/android"; }
  // Serves the signed manifest and its signature as the content set has them.
  void ServeManifest() {
    // The file is read at each request, so a manifest written later is served without registering
    // the handler again.
    hostile.Get(Root() + "/version.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::ReadFile(content->dir() / "version.json"), "application/json");
    });
    hostile.Get(Root() + "/version.json.sig", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::ReadFile(content->dir() / "version.json.sig"), "text/plain");
    });
  }
  // Declared before running, so the server object outlives the thread that serves it.
  httplib::Server hostile;
  std::unique_ptr<test::HttpServerThread> running;
  // Written by the test thread and read by the server's threads, hence atomic.
  std::atomic<bool> stop{false};
};

// version.json lists no size: an endless body is cut at its cap, and the memory it took stays
// bounded (peak resident memory grows by less than 96 MiB for a 32 MiB cap).
TEST_F(HostileContentServerTest, EndlessManifestIsCutAtItsCapInBoundedMemory) {
  hostile.Get(Root() + "/version.json", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
      // The server runs in this same process, so its memory counts towards the measured peak. One
      // shared block of 256 KiB keeps its part small.
      static const std::string block(256 * 1024, ' ');
      return !stop && sink.write(block.data(), block.size());
    });
  });
  ResetPeakRss();
  // Read after the reset, so peaks of earlier tests do not hide the growth measured here.
  const long before = PeakRssKiB();
  ASSERT_GT(before, 0);
  Start();
  ASSERT_TRUE(RunWhile(
      [&] { return !log->Contains("version.json refused: the answer is larger than 33554432 bytes"); }));
  const long grown = PeakRssKiB() - before;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers keep freed blocks a while (AddressSanitizer's quarantine holds 256 MiB) and map
  // shadow memory beside them, so only a looser bound means anything there.
  constexpr long kCapKiB = 512 * 1024;
#else
  constexpr long kCapKiB = 96 * 1024;
#endif
  EXPECT_LT(grown, kCapKiB) << grown << " KiB";
  EXPECT_FALSE(handle.IsDone());  // retried after the countdown, as any failed manifest
}

// A "file" entry dripped one byte at a time keeps the stall rule quiet but fails the rate rule; the
// time rules follow the manual clock (one second a frame), so 30 s pass in a few real frames.
TEST_F(HostileContentServerTest, DrippedFileFailsTheRateRuleAndIsRetried) {
  // Lists a file without providing its bytes. The digest is made up, which does not matter because
  // the download never gets far enough to be compared with it.
  content->List("slow.ab", 1000, std::string(32, 'A'));
  content->WriteManifest();
  ServeManifest();
  std::atomic<int> requests{0};
  hostile.Get(Root() + "/slow.ab", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return !stop && sink.write("d", 1);
    });
  });
  // The rules for slow transfers then count the app's seconds instead of real ones, so both must
  // follow the same clock for the step set below to have an effect.
  app->Get<engine::HttpClient>().SetRuleClock([this] { return app->clock().Now(); });
  app->manualClock()->SetStep(1.0);
  Start();
  // A second request proves that the transfer was cut and tried again. The limit of 400 frames
  // stands for 400 seconds of the app's time.
  ASSERT_TRUE(RunWhile([&] { return requests < 2; }, 400));
  EXPECT_TRUE(log->Contains("ln_update download of slow.ab failed: download too slow: "));
  EXPECT_TRUE(SawText("更新文件:slow.ab 失败（download too slow: ") ||
              std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
                // SawText compares whole texts, but the message goes on after this phrase, so the
                // fixed part is searched for instead.
                return t.find("download too slow") != std::string::npos;
              }));
}

// A package server that always fails: attempts pause 1, 2, 4, 8 ... seconds, and the same fault is
// logged once; an address that is not http(s) fails without a request, logged once too.
TEST_F(HostileContentServerTest, FailingPackageDownloadsBackOffAndLogOncePerFault) {
  content->engine = "9.0";
  content->apk1 = running->url() + "/missing.apk";
  // Both addresses lead to the same handler, so one counter sees the attempts whichever address is
  // in turn.
  content->apk2 = running->url() + "/missing.apk";
  content->WriteManifest();
  ServeManifest();
  std::atomic<int> attempts{0};
  hostile.Get("/missing.apk", [&](const httplib::Request&, httplib::Response& res) {
    ++attempts;
    res.status = 503;
  });
  Start();
  // 20 seconds lie well after the fifth attempt at 15, so a frame more or less does not change the
  // count.
  ASSERT_TRUE(RunWhile([&] { return app->time().time < 20; }));
  // Attempts at 0, 1, 3, 7 and 15 s.
  EXPECT_EQ(attempts.load(), 5);
  EXPECT_EQ(log->Count("error:HTTP/1.1 503 Service Unavailable"), 1u);
}

TEST_F(HostileContentServerTest, PackageAddressesThatAreNotWebAddressesFailOnceAPause) {
  content->engine = "9.0";
  // With the same bad address in both places, switching to the other one cannot help and each
  // attempt fails in the same way.
  content->apk1 = content->apk2 = "ftp://packages.example/rpg.apk";
  content->WriteManifest();
  ServeManifest();
  Start();
  ASSERT_TRUE(RunWhile([&] { return app->time().time < 20; }));
  EXPECT_EQ(log->Count("error:not an http or https address: ftp://packages.example/rpg.apk"), 1u);
  // Pauses of 1, 2, 4 and 8 seconds allow five attempts within 20 seconds, and the limit leaves
  // room for one more.
  EXPECT_LE(log->CountContaining("url:ftp://"), 6u);  // one attempt per pause, not one a frame
}

// 20 000 on-demand names: the checks on disk and the classification are spread over frames.
TEST_F(ResourceCheckTest, LargeManifestIsCheckedOverManyFrames) {
  // The files are listed but exist nowhere, so each one stays on demand and leaves its size in
  // serverfilesize.
  for (int i = 0; i < 20000; ++i)
    content->List("od/f" + std::to_string(i) + ".ab", 10, std::string(32, 'A'), true);
  content->WriteManifest();
  Start();
  int64_t startFrame = -1;
  ASSERT_TRUE(RunWhile([&] {
    // The condition runs before each frame, so it also serves to note the frame in which the
    // manifest was taken. Frames spent waiting for the network before that are not counted.
    if (startFrame < 0 && log->Contains("ln_update remoteVersionJSON:")) startFrame = app->time().frameCount;
    return !handle.IsDone();
  }));
  ASSERT_GE(startFrame, 0);
  // 20 000 names checked on disk, then 20 000 classified, at most 512 a frame.
  EXPECT_GE(app->time().frameCount - startFrame, 2 * 20000 / 512);
  EXPECT_EQ(CheckResource::statics().serverfilesize.size(), 20000u);
}

}  // namespace
}  // namespace shoal
