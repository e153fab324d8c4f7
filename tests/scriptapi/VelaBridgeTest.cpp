/*
 * Checks how JSON commands from scripts become calls on an Android activity, and how results,
 * failures and callbacks travel back. The tests install a DesktopHost with prepared answers
 * through the fixture's Host(), act through VelaBridge, LCC or AppConstants, then compare the
 * returned value, the host's recorded calls and the captured log lines. The host has to be in
 * place before a command is sent, because it decides whether there is an activity and what each
 * method returns or throws. The later tests use the same setup for the channel code, the SDK
 * lookup and the default configuration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppConstants.h"
#include "core/VelaBridge.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/Messaging.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "scriptapi/LCC.h"
#include "startup/Main.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

class VelaBridgeTest : public test::AppTest {
 protected:
  // Ownership goes to Install, so the raw pointer is taken before the move empties `made`. A
  // second call points `host` at the newer object, so a reference from an earlier call should not
  // be kept across it.
  engine::DesktopHost& Host(engine::DesktopHostConfig c = {}) {
    auto made = std::make_unique<engine::DesktopHost>(*app, std::move(c));
    host = made.get();
    engine::AndroidHost::Install(*app, std::move(made));
    return *host;
  }
  std::string Text(const NativeResult& r) {
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<none>";
  }
  engine::DesktopHost* host = nullptr;
};

TEST_F(VelaBridgeTest, CommandsBecomeOneActivityCallEach) {
  engine::DesktopHostConfig c;
  c.buildMode = "debug";
  // The host answers with a 64-bit integer while the "int" case below expects int32_t, so the
  // bridge has to narrow the value on its way back.
  c.methods["Count"].result = int64_t{42};
  c.methods["Echo"].result = std::string("echoed");
  Host(c);
  // Each row pairs a command with the call it must produce. JSON numbers arrive as doubles (2
  // becomes 2.0), while null, objects and arrays all become empty arguments. The requested type
  // decides what comes back: with a missing or null type, Echo's "echoed" and Count's 42 are
  // discarded and the result is empty. An unsupported type such as "bool" stops the command before
  // any call is made.
  struct Case {
    const char* command;
    const char* method;   // expected call, or null for none
    const char* expects;  // "none", "string", "int"
    engine::AndroidArgs args;
    NativeResult result;
  } cases[] = {
      {R"({"cmd":"GetAndroidBuildMode", "type":"string"})",
       "GetAndroidBuildMode",
       "string",
       {},
       std::string("debug")},
      {R"({"cmd":"Echo","params":[true,"s",2],"type":"string"})",
       "Echo",
       "string",
       {true, std::string("s"), 2.0},
       std::string("echoed")},
      {R"({"cmd":"Echo","params":[null,{"a":1},[1]]})",
       "Echo",
       "none",
       {std::monostate{}, std::monostate{}, std::monostate{}},
       std::monostate{}},
      {R"({"cmd":"Count","params":null,"type":"int"})", "Count", "int", {}, int32_t{42}},
      {R"({"cmd":"Count","type":null})", "Count", "none", {}, std::monostate{}},
      {R"({"cmd":"Count","type":"bool"})", nullptr, "", {}, std::monostate{}},
  };
  for (const Case& k : cases) {
    // One host serves all the rows and its call list keeps growing, so each row is measured
    // against the count taken just before it.
    size_t before = host->calls().size();
    NativeResult r = VelaBridge::GetInstance()->VelaCallNative(k.command);
    EXPECT_EQ(r, k.result) << k.command;
    if (!k.method) {
      EXPECT_EQ(host->calls().size(), before) << k.command;
      continue;
    }
    // This has to be an ASSERT: back() on an empty list would be undefined behaviour if the call
    // had not been made.
    ASSERT_EQ(host->calls().size(), before + 1) << k.command;
    const engine::HostCall& call = host->calls().back();
    EXPECT_EQ(call.method, k.method);
    EXPECT_EQ(call.expects, k.expects) << k.command;
    EXPECT_EQ(call.args, k.args) << k.command;
  }
  // Covers the "bool" row too: an unsupported type is ignored quietly and not reported as an
  // exception.
  EXPECT_FALSE(log->Contains("VelaCallAndroidNative Exception"));
}

TEST_F(VelaBridgeTest, FailuresAreLoggedAndYieldNothing) {
  engine::DesktopHostConfig c;
  c.methods["Boom"].throwMessage = "java.lang.IllegalStateException: no";
  Host(c);
  // The first two rows fail before any method is reached, one on unparsable text and one on a
  // missing "cmd", and only the log prefix is fixed for them. The "Boom" rows fail inside the
  // host, so its message must follow the prefix, whether or not a result was requested.
  struct Case {
    const char* command;
    const char* logged;
  } cases[] = {
      {"not json", "VelaCallAndroidNative Exception: "},
      {R"({"params":[]})", "VelaCallAndroidNative Exception: "},
      {R"({"cmd":"Boom"})", "VelaCallAndroidNative Exception: java.lang.IllegalStateException: no"},
      {R"({"cmd":"Boom","type":"string"})",
       "VelaCallAndroidNative Exception: java.lang.IllegalStateException: no"},
  };
  for (const Case& k : cases) {
    // Clearing per row makes index 0 and 1 below belong to this command alone.
    log->Clear();
    NativeResult r;
    EXPECT_NO_THROW(r = LCC::CallNative(k.command)) << k.command;
    EXPECT_EQ(r, NativeResult{}) << k.command;
    ASSERT_EQ(log->Lines().size(), 2u) << k.command;  // the call line, then the error
    EXPECT_EQ(log->Lines()[0].text, std::string(" call android  function str  : ") + k.command);
    EXPECT_EQ(log->Lines()[1].level, engine::LogLevel::Error);
    // rfind with position 0 can match only at the start, so this is a "starts with" test that
    // leaves the rest of the message open.
    EXPECT_EQ(log->Lines()[1].text.rfind(k.logged, 0), 0u) << log->Lines()[1].text;
  }
}

TEST_F(VelaBridgeTest, WithoutAnActivityNothingIsCalledOrLogged) {
  engine::DesktopHostConfig c;
  c.hasActivity = false;
  Host(c);
  VelaBridge* b = VelaBridge::GetInstance();
  // With no activity `jo` stays null, and the command below must return an empty result without
  // reaching the host.
  EXPECT_EQ(b->jo, nullptr);
  EXPECT_EQ(b->VelaCallAndroidNative(R"({"cmd":"InitChannel"})"), NativeResult{});
  EXPECT_TRUE(host->calls().empty());
  EXPECT_FALSE(log->Contains("Exception"));
  // No activity gives nullopt, which callers can tell apart from the "0" returned when an activity
  // exists but has no channel.
  EXPECT_EQ(LCC::GetQDCode(), std::nullopt);
}

TEST_F(VelaBridgeTest, OneBridgeObjectThatSurvivesSceneChanges) {
  Host();
  VelaBridge* b = VelaBridge::GetInstance();
  EXPECT_EQ(VelaBridge::GetInstance(), b);
  EXPECT_EQ(b->gameObject()->name(), "VelaBridge");
  EXPECT_TRUE(b->gameObject()->dontDestroyOnLoad);
  app->scene().DestroyForSceneChange();
  // Running a frame after the scene change gives any deferred destruction the chance to happen
  // before the pointers are compared.
  app->RunFrames(1);
  EXPECT_EQ(VelaBridge::Instance(), b);
}

TEST_F(VelaBridgeTest, CallBacksReachTheScriptsOnlyOnceBound) {
  Host();
  // Creates the object named "VelaBridge", which SendMessage looks up by name. Delivered therefore
  // says only that the object and method were found, not that a script received the text.
  VelaBridge::GetInstance();
  // No Main yet: dropped without failing.
  EXPECT_EQ(engine::SendMessage(*app, "VelaBridge", "NativeCallBack", R"({"early":1})"),
            engine::SendMessageResult::Delivered);
  engine::SceneObject* go = app->scene().CreateObject("Main");
  Main* m = go->AddComponent<Main>();
  Main::statics().Instance = m;
  VelaBridge::GetInstance()->NativeCallBack("{}");  // Instance set, entry point unbound: dropped
  std::vector<std::string> got;
  // Of the three messages only the one sent after this binding may show up in `got`; the two
  // earlier ones are dropped, not queued for later.
  m->nativeCallBack = [&](const std::string& s) { got.push_back(s); };
  engine::SendMessage(*app, "VelaBridge", "NativeCallBack", R"({"oaid":"x"})");
  EXPECT_EQ(got, (std::vector<std::string>{R"({"oaid":"x"})"}));
}

TEST_F(VelaBridgeTest, ChannelCodeAndUmengLookup) {
  // An absent channel and an empty one both read as "0"; any other text, such as "7", is passed
  // through unchanged.
  struct Case {
    std::optional<std::string> channel;
    std::optional<std::string> expect;
  } cases[] = {{std::nullopt, "0"}, {std::string(""), "0"}, {std::string("7"), "7"}};
  for (const Case& k : cases) {
    engine::DesktopHostConfig c;
    c.channel = k.channel;
    Host(c);
    EXPECT_EQ(LCC::GetQDCode(), k.expect);
  }
  // A GetChannel that throws gives nullopt instead of "0", and the exact log comparison below
  // shows that the failure adds no line of its own.
  engine::DesktopHostConfig failing;
  failing.methods["GetChannel"].throwMessage = "no channel";
  Host(failing);
  log->Clear();
  EXPECT_EQ(LCC::GetQDCode(), std::nullopt);
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"ln_channel GetQDCode start"}));

  // The host installed here lists no classes, and the lookup then throws instead of returning
  // false. Callers must be ready for the exception.
  EXPECT_THROW(LCC::HasUmengSDK(), std::runtime_error);
  engine::DesktopHostConfig umeng;
  umeng.classes = {"com.umeng.commonsdk.UMConfigure"};
  Host(umeng);
  EXPECT_TRUE(LCC::HasUmengSDK());
  EXPECT_EQ(LCC::GetIDFA(), "");
}

TEST_F(VelaBridgeTest, ReadDefaultCfgTakesTheSwitchesAndTheBuildMode) {
  // Only a login_socket of exactly 1 selects the local server; 0, 2 and unset do not. The
  // login_hotUpdate value is kept as stored, even 2 or -1, and defaults to 0. The debug tag needs
  // the exact text "debug", so "Debug" and a failed call both give false.
  struct Case {
    std::optional<int> loginSocket, loginHotUpdate;
    const char* buildMode;  // null: the call fails
    bool local;
    int hot;
    bool debug;
  } cases[] = {
      {std::nullopt, std::nullopt, "release", false, 0, false},
      {1, 0, "debug", true, 0, true},
      {2, 2, "Debug", false, 2, false},
      {0, -1, nullptr, false, -1, false},
  };
  for (const Case& k : cases) {
    // Every row gets a fresh App so no setting carries over. The options are copied before the
    // reset destroys their owner, and the reset comes first because make_unique would otherwise
    // build the new App while the old one was still alive. The log sink was attached to the old
    // App, so it is added again.
    engine::AppOptions o = app->options();
    app.reset();
    app = std::make_unique<engine::App>(o);
    app->log().AddSink(log);
    log->Clear();
    auto& prefs = engine::Preferences::Current();
    // Emptying the store first makes an unset switch really absent, whatever earlier rows or tests
    // stored.
    prefs.DeleteAll();
    if (k.loginSocket) prefs.SetInt("login_socket", *k.loginSocket);
    if (k.loginHotUpdate) prefs.SetInt("login_hotUpdate", *k.loginHotUpdate);
    engine::DesktopHostConfig c;
    if (k.buildMode)
      c.buildMode = k.buildMode;
    else
      c.methods["GetAndroidBuildMode"].throwMessage = "not here";
    Host(c);
    AppConstants::ReadDefaultCfg();
    EXPECT_EQ(LCC::UseLocalServer(), k.local);
    EXPECT_EQ(LCC::UseLocalHotUpdateServer(), k.hot);
    EXPECT_EQ(LCC::GetDebugTag(), k.debug);
    // Any nonzero value picks the local address, so both the 2 and the -1 rows expect it.
    EXPECT_EQ(AppConstants::GetHotUpdateUrl(),
              k.hot ? AppConstants::HOT_UPDATE_LOCAL_URL() : AppConstants::HOT_UPDATE_URL());
    EXPECT_TRUE(log->Contains(std::string("ln_update ReadDefaultCfg DefaultCfgIsUseLocalServer current :") +
                              (k.local ? "True" : "False")));
    EXPECT_TRUE(
        log->Contains("ln_update ReadDefaultCfg isUseLocalHotUpdateServer curent:" + std::to_string(k.hot)));
    EXPECT_TRUE(log->Contains("ln_update GetAndroidBuildMode 1"));
    EXPECT_TRUE(
        log->Contains(std::string("ln_update GetAndroidBuildMode 2:") + (k.buildMode ? k.buildMode : "")));
  }
  EXPECT_EQ(LCC::LocalServerAddress(), AppConstants::DefaultCfgLocalServer());
}

}  // namespace
