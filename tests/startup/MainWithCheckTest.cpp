// Main's start routine with the real resource check against the development content server.
#include <gtest/gtest.h>

#include <chrono>

#include "core/AppConstants.h"
#include "engine/http/HttpClient.h"
#include "engine/ui/Selectable.h"
#include "tests/startup/StartupFixture.h"
#include "tests/support/ContentServer.h"

using namespace shoal;

namespace {

// Boots Main against a content server on loopback and steps frames until its stage settles. SetUp
// prepares the content folder, starts a server over it, points hotUpdateHost at the port that
// server got and agrees to the consent beforehand, so a test only adds archives, writes the
// manifest and calls Boot. One test ends in Running with scripts out of the checked archive, the
// other in Stopped because the content asks for engine 9.0 while the host reports 1.0.0.
class MainWithCheckTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    content = std::make_unique<test::ContentSet>(tmp.path() / "content");
    content->InstallKey(app->options().packagePath);
    server = std::make_unique<test::TestContentServer>(content->dir());
    AppSettings s = AppSettings::Built();
    s.hotUpdateHost = "http://127.0.0.1:" + std::to_string((*server)->port());
    AppConstants::ApplySettings(s);
    engine::DesktopHostConfig c;
    c.versionName = "1.0.0";
    InstallHost(c);
    AgreeBeforehand();
  }
  // Frames until `done`, waiting (bounded) for network activity between them.
  bool RunWhileNot(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      auto& http = app->Get<engine::HttpClient>();
      if (http.activeCount()) http.Wait(50);
      app->Step();
    }
    // Asked once more after the loop, so a condition met by the very last step still counts when
    // the deadline has passed.
    return done();
  }
  std::unique_ptr<test::ContentSet> content;
  std::unique_ptr<test::TestContentServer> server;
};

TEST_F(MainWithCheckTest, ScriptsComeFromTheCheckedArchives) {
  // "started hall" can only be printed if main.lua found ui.hall through `require`, so one log
  // line proves both entries of the archive.
  content->Add("lua.ab",
               test::MakeScriptArchive(
                   {{"main.lua", "require 'ui.hall'\nfunction start() print('started ' .. hall) end"},
                    {"ui.hall.lua", "hall = 'hall'"}}));
  content->WriteManifest();
  Main* m = Boot();
  ASSERT_TRUE(RunWhileNot([m] { return m->stage() == Main::Stage::Running; }));
  EXPECT_EQ(log->Count("started hall"), 1u);
  EXPECT_EQ(Main::Instance(), m);
  EXPECT_FLOAT_EQ(m->bar->value(), 1.0f);
}

TEST_F(MainWithCheckTest, APackageUpdateStopsTheStart) {
  content->Add("lua.ab", test::MakeScriptArchive({{"main.lua", "function start() print('started') end"}}));
  content->engine = "9.0";
  content->apk1 = (*server)->rootUrl() + "/missing1.apk";
  content->apk2 = (*server)->rootUrl() + "/missing2.apk";
  content->WriteManifest();
  Main* m = Boot();
  ASSERT_TRUE(RunWhileNot([m] { return m->stage() == Main::Stage::Stopped; }));
  // The extra second gives a start that wrongly went on the time to show itself in the absence
  // checks below.
  app->RunSeconds(1.0);
  EXPECT_EQ(m->luaMainEnv, nullptr);
  EXPECT_EQ(Main::Instance(), nullptr);
  EXPECT_FALSE(log->Contains("started"));
  EXPECT_FALSE(log->Contains("ln_channel Main Start 555"));
  EXPECT_EQ(Count(HostCalls(), "getDeviceIds"), 0u);
}

}  // namespace
