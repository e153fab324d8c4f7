// The device and Android operations of LCC as scripts call them.
#include <gtest/gtest.h>

#include "engine/platform/AndroidHost.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "lua/LuaEnv.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// Adds no set-up of its own, because the test installs its host before it creates the Lua
// environment.
class LCCDeviceLuaTest : public test::AppTest {};

TEST_F(LCCDeviceLuaTest, ScriptsSeeResultsErrorsAndNothingAsNil) {
  engine::DesktopHostConfig c;
  c.channel = "12";
  // The results carry C++ types, a string and a 64-bit integer, which must arrive in Lua as a
  // string and a number.
  c.methods["Echo"].result = std::string("pong");
  c.methods["Count"].result = int64_t{-3};
  // The configuration has to be complete by now, since the host is built from it here.
  engine::AndroidHost::Install(*app, std::make_unique<engine::DesktopHost>(*app, c));
  lua::LuaEnv env;
  BindShellForScripts(env);
  env.DoString(R"(
    text = LCC.CallNative('{"cmd":"Echo","type":"string"}')
    count = LCC.CallNative('{"cmd":"Count","type":"int"}')
    none = LCC.CallNative('{"cmd":"Echo"}')
    bad = LCC.CallNative('not json')
    channel = LCC.GetQDCode()
    idfa = LCC.GetIDFA()
    debug = LCC.GetDebugTag()
    localServer = LCC.UseLocalServer()
    hot = LCC.UseLocalHotUpdateServer()
    address = LCC.LocalServerAddress()
    ok, err = pcall(LCC.HasUmengSDK)
  )",
               "test");
  EXPECT_EQ(env.GetGlobal<std::string>("text"), "pong");
  EXPECT_EQ(env.GetGlobal<int>("count"), -3);
  // The call without a "type" gives nil even though Echo has a result: the request must state
  // which type it expects back.
  EXPECT_EQ(env.GetGlobal<lua::LuaValue>("none").type(), LUA_TNIL);
  // Malformed JSON also gives nil. The failure shows up just in the log, as the last check
  // confirms, and not as a script error.
  EXPECT_EQ(env.GetGlobal<lua::LuaValue>("bad").type(), LUA_TNIL);
  EXPECT_EQ(env.GetGlobal<std::string>("channel"), "12");
  EXPECT_EQ(env.GetGlobal<std::string>("idfa"), "");
  EXPECT_FALSE(env.GetGlobal<bool>("debug"));
  EXPECT_FALSE(env.GetGlobal<bool>("localServer"));
  EXPECT_EQ(env.GetGlobal<int>("hot"), 0);
  EXPECT_NE(env.GetGlobal<std::string>("address").find(":11121"), std::string::npos);
  // Unlike CallNative, this operation lets the failure reach the script, and the message names the
  // Java class involved.
  EXPECT_FALSE(env.GetGlobal<bool>("ok"));
  EXPECT_NE(env.GetGlobal<std::string>("err").find("com.umeng.commonsdk.UMConfigure"), std::string::npos);
  EXPECT_TRUE(log->Contains("VelaCallAndroidNative Exception: "));
}

}  // namespace
