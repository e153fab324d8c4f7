// The path-editor start-up and the path viewer: PathMain instead of main, three entry points, the
// viewer's record handed to "fishGoPathEditor".
#include <gtest/gtest.h>

#include "core/AppConstants.h"
#include "editors/PathShowEditor.h"
#include "engine/http/HttpClient.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/Selectable.h"
#include "lua/LuaEnv.h"
#include "startup/PathMian.h"
#include "tests/startup/StartupFixture.h"
#include "tests/support/ContentServer.h"

namespace shoal::test {
namespace {

// The editor scene: the start-up first, a path "101" whose waypoints carry designer times, viewers.
const char* kScene = R"({"objects":[
  {"name":"PathEditor","components":[{"type":"PathMian"}]},
  {"name":"Paths","components":[{"type":"PathAllJsonExport"}],"children":[
    {"name":"101","components":[{"type":"PathEdiorInfo","fields":{"wayPointList":[{"ref":"Paths/101/a"},{"ref":"Paths/101/b"}]}}],
     "children":[
       {"name":"a","position":[1,2,3],"components":[{"type":"PathEditorPoint","fields":{"Arrivetime":0}}]},
       {"name":"b","position":[4,6,3],"components":[{"type":"PathEditorPoint","fields":{"Arrivetime":2.5}}]}]},
    {"name":"102","components":[{"type":"PathEdiorInfo"}]}]},
  {"name":"Fish1","components":[{"type":"PathShowEditor","fields":{"info":{"ref":"Paths/101"}}}]},
  {"name":"Fish2","components":[{"type":"PathShowEditor","fields":{"info":{"ref":"Paths/101"}}}]},
  {"name":"Empty","components":[{"type":"PathShowEditor","fields":{"info":{"ref":"Paths/102"}}}]},
  {"name":"NoInfo","components":[{"type":"PathShowEditor"}]}
]})";

// `sent` is a global so that Sent() can read it from outside; each entry is the node's object
// name, a bar and the JSON as it arrived. There is no `update` here: a test that needs one appends
// it, and the others run without that entry point.
const char* kRecorder = R"(
  sent = {}
  function start() print('path editor start') end
  function fishGoPathEditor(node, json) sent[#sent + 1] = node.gameObject.name .. '|' .. json end
)";

// Loads small editor scenes in which PathMian, not Main, starts the scripts, and reads back what
// the Lua recorder collected.
class PathMianTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // Has to come before Boot: the scenes name the shell's components by type string, and loading
    // them needs those types in the registry.
    RegisterShellComponents(app->Get<engine::ComponentRegistry>());
  }
  // Installs a default host only if the test has none yet, so a derived fixture can install its
  // own first. The start-up it returns has been loaded but has not run: a frame must be stepped
  // before its environment can be used.
  PathMian* Boot(const char* scene = kScene) {
    if (!host) InstallHost();
    engine::SceneFormat::LoadScene(*app, scene, "paths.scene.json");
    return engine::SceneObject::Find("PathEditor")->GetComponent<PathMian>();
  }
  // Copies the Lua list out one entry at a time through the helper globals `sent_count` and
  // `sent_item`, because values are read here by global name. Lua counts from 1, hence the loop
  // bounds. Call it only while `luaMainEnv` exists, that is, once the scripts are running.
  std::vector<std::string> Sent(PathMian* m) {
    std::vector<std::string> out;
    m->luaMainEnv->DoString("sent_count = #sent", "count");
    int count = m->luaMainEnv->GetGlobal<int>("sent_count");
    for (int i = 1; i <= count; ++i) {
      m->luaMainEnv->DoString("sent_item = sent[" + std::to_string(i) + "]", "item");
      out.push_back(m->luaMainEnv->GetGlobal<std::string>("sent_item"));
    }
    return out;
  }
};

TEST_F(PathMianTest, RunsPathMainAndHandsEveryViewersRecordToTheScripts) {
  Scripts({{"PathMain.lua", std::string(kRecorder) + "frames = 0\nfunction update() frames = frames + 1 end"},
           {"main.lua", "print('game main loaded')"}});
  PathMian* m = Boot();
  // Loading the scene does not claim the instance yet; the first frame does, and Main's own
  // instance stays null throughout.
  EXPECT_EQ(PathMian::Instance(), nullptr);
  app->Step();
  ASSERT_EQ(m->stage(), PathMian::Stage::Running);
  EXPECT_EQ(PathMian::Instance(), m);
  EXPECT_EQ(Main::Instance(), nullptr);
  // The start-up logs whether `update` is missing: "False" here, where the script defines it, and
  // "True" in the next test, where it does not.
  EXPECT_EQ(log->Count("False"), 1u);
  EXPECT_EQ(log->Count("path editor start"), 1u);
  EXPECT_FALSE(log->Contains("game main loaded"));

  // The scene sets no path id or total time, and the record shows it: pathID is 11 for both "101"
  // and "102", so it is not taken from the object's name, and totalTime stays 0.0 although the
  // last waypoint arrives at 2.5. Positions and times are listed in the order of wayPointList.
  const std::string record =
      R"({"pathID":11,"pointInfo":[{"Arrivetime":0.0},{"Arrivetime":2.5}],"totalTime":0.0,"aboutBoss":false,)"
      R"("wayPos":[{"x":1.0,"y":2.0,"z":3.0},{"x":4.0,"y":6.0,"z":3.0}]})";
  std::vector<std::string> sent = Sent(m);
  ASSERT_EQ(sent.size(), 3u);  // nothing from the viewer without info
  EXPECT_EQ(sent[0], "Fish1|" + record);
  EXPECT_EQ(sent[1], "Fish2|" + record);
  EXPECT_EQ(sent[2], R"(Empty|{"pathID":11,"pointInfo":[],"totalTime":0.0,"aboutBoss":false,"wayPos":[]})");

  app->Step();
  app->Step();
  // The viewers ran once; update runs every frame, the first one included.
  EXPECT_EQ(Sent(m).size(), 3u);
  // One step before the records were read and two after it make three calls of `update`.
  EXPECT_EQ(m->luaMainEnv->GetGlobal<int>("frames"), 3);
}

TEST_F(PathMianTest, WithoutUpdateLogsTrueAndASecondStartUpGoes) {
  Scripts({{"PathMain.lua", kRecorder}});
  PathMian* m = Boot(R"({"objects":[{"name":"PathEditor","components":[{"type":"PathMian"}]},
                                    {"name":"Second","components":[{"type":"PathMian"}]}]})");
  // fishGoPathF before the scripts are bound does nothing.
  m->fishGoPathF(m->node(), "{}");
  // The first start-up in the scene keeps its place and the second one's object is removed, all
  // within this frame. The single "path editor start" shows that the scripts were started once.
  app->Step();
  EXPECT_EQ(log->Count("True"), 1u);
  EXPECT_EQ(log->Count("path editor start"), 1u);
  EXPECT_EQ(engine::SceneObject::Find("Second"), nullptr);
  // A later copy of the scene's start-up goes as well.
  engine::SceneFormat::LoadScene(*app,
                                 R"({"objects":[{"name":"Third","components":[{"type":"PathMian"}]}]})");
  app->Step();
  EXPECT_EQ(engine::SceneObject::Find("Third"), nullptr);
  EXPECT_EQ(PathMian::Instance(), m);
  // Now that the scripts are bound, the same call goes through, and the text reaches them
  // unchanged; it need not be JSON.
  m->fishGoPathF(m->node(), "direct");
  EXPECT_EQ(Sent(m), std::vector<std::string>{"PathEditor|direct"});
}

TEST_F(PathMianTest, AViewerWithoutItsStartUpOrWaypointTimesSendsNothing) {
  Scripts({{"PathMain.lua", kRecorder}});
  // No start-up in this scene: the viewer fails with a missing-object error.
  engine::SceneFormat::LoadScene(*app, R"({"objects":[
    {"name":"P","components":[{"type":"PathEdiorInfo","fields":{"wayPointList":[{"ref":"P/a"}]}}],
     "children":[{"name":"a"}]},
    {"name":"Fish","components":[{"type":"PathShowEditor","fields":{"info":{"ref":"P"}}}]}]})");
  // Waypoint "a" has no PathEditorPoint, so the viewer stops at that and logs it before the absent
  // start-up matters.
  app->Step();
  EXPECT_TRUE(log->Contains("carries no PathEditorPoint"));
  // With the component added the record can be built, so a direct Show() gets as far as the absent
  // start-up and throws.
  engine::SceneObject::Find("P/a")->AddComponent<PathEditorPoint>();
  EXPECT_THROW(engine::SceneObject::Find("Fish")->GetComponent<PathShowEditor>()->Show(), MissingObjectError);
}

TEST_F(PathMianTest, LoginShowsItsButtonsAndEntersTheHallFromThePhoneButton) {
  engine::SceneFormat::LoadScene(*app, R"({"objects":[{"name":"LoginPanel",
    "components":[{"type":"Login","fields":{"phoneLoginBtnShow":true,"weChatLoginBtnShow":false}}],
    "children":[{"name":"loginBtns","children":[
      {"name":"phonelogin","components":[{"type":"Button"}]},
      {"name":"wechatlogin","components":[{"type":"Button"}]}]}]}]})");
  Login* login = engine::SceneObject::Find("LoginPanel")->GetComponent<Login>();
  int entered = 0;
  // The button pointers are checked only after Init, which also receives the callback for entering
  // the hall. Which button is active follows the two flags in the scene: phone shown, WeChat
  // hidden.
  login->Init([&] { ++entered; });
  ASSERT_TRUE(login->phoneLoginBtn);
  ASSERT_TRUE(login->weChatLoginBtn);
  EXPECT_TRUE(login->phoneLoginBtn->gameObject()->activeSelf());
  EXPECT_FALSE(login->weChatLoginBtn->gameObject()->activeSelf());
  login->phoneLoginBtn->onClick.Invoke();
  // Invoke() fires the click handlers directly, even on the hidden button. The count staying at 1
  // shows that the WeChat button does not enter the hall.
  login->weChatLoginBtn->onClick.Invoke();
  EXPECT_EQ(entered, 1);
}

// Adds a real resource check to the editor start-up, with content served from a temporary folder
// on loopback. Unlike the fixture for Main it does not agree to the consent beforehand, which the
// first test below relies on.
class PathMianWithCheckTest : public PathMianTest {
 protected:
  void SetUp() override {
    PathMianTest::SetUp();
    content = std::make_unique<ContentSet>(tmp.path() / "content");
    content->InstallKey(app->options().packagePath);
    server = std::make_unique<TestContentServer>(content->dir());
    AppSettings s = AppSettings::Built();
    s.hotUpdateHost = "http://127.0.0.1:" + std::to_string((*server)->port());
    AppConstants::ApplySettings(s);
    engine::DesktopHostConfig c;
    c.versionName = "1.0.0";
    // Installed before Boot, which then keeps this host; its version 1.0.0 is what the manifest's
    // engine version is measured against.
    InstallHost(c);
  }
  // Returns as soon as `done` holds, or after 30 s with the result of a last look, so a failed
  // check ends the test instead of hanging it.
  bool RunWhileNot(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      auto& http = app->Get<engine::HttpClient>();
      if (http.activeCount()) http.Wait(50);
      app->Step();
    }
    return done();
  }
  // Members are destroyed in reverse order, so the server goes before the content set whose folder
  // it serves.
  std::unique_ptr<ContentSet> content;
  std::unique_ptr<TestContentServer> server;
};

TEST_F(PathMianWithCheckTest, ChecksWithoutConsentThenRunsPathMain) {
  content->Add("lua.ab",
               MakeScriptArchive({{"PathMain.lua", "function start() print('editor from archive') end"}}));
  content->WriteManifest();
  PathMian* m = Boot(R"({"objects":[{"name":"PathEditor","components":[{"type":"PathMian"}]}]})");
  ASSERT_TRUE(RunWhileNot([m] { return m->stage() == PathMian::Stage::Running; }));
  EXPECT_EQ(log->Count("editor from archive"), 1u);
  EXPECT_FALSE(log->Contains("ln_private"));  // no consent gate
}

TEST_F(PathMianWithCheckTest, ANewerPackageStopsTheEditor) {
  content->Add("lua.ab", MakeScriptArchive({{"PathMain.lua", "function start() print('started') end"}}));
  // 9.0 is newer than the host's 1.0.0, so the check ends in Stopped: no Lua environment is left,
  // the instance is null and the archive's start() never prints.
  content->engine = "9.0";
  content->WriteManifest();
  PathMian* m = Boot(R"({"objects":[{"name":"PathEditor","components":[{"type":"PathMian"}]}]})");
  ASSERT_TRUE(RunWhileNot([m] { return m->stage() == PathMian::Stage::Stopped; }));
  EXPECT_EQ(m->luaMainEnv, nullptr);
  EXPECT_EQ(PathMian::Instance(), nullptr);
  EXPECT_EQ(log->Count("started"), 0u);
  EXPECT_TRUE(log->Contains("the path editor stops"));
}

}  // namespace
}  // namespace shoal::test
