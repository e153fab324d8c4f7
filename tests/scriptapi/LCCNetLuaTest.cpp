// The session and text operations as scripts call them, through the binding layer.
#include <gtest/gtest.h>

#include <thread>

#include "lua/LuaEnv.h"
#include "net/NetworkService.h"
#include "scriptapi/LCC_Net_lua.h"
#include "tests/support/LuaFixture.h"
#include "tools/gameserver/GameServer.h"

namespace shoal {
namespace {

using NetLCCScript = test::LCCScriptTest<&BindLCC_Net>;

TEST_F(NetLCCScript, TextOperationsAndTheirErrors) {
  // A failing Lua assert turns into error text from Run, so the single comparison with "" covers
  // all of these checks. The local address is empty because nothing is connected yet.
  EXPECT_EQ(Run(R"(
    assert(LCC.GetMD5("") == "d41d8cd98f00b204e9800998ecf8427e")
    local k = LCC.GenerateDESKey()
    assert(#k == 8)
    assert(LCC.DESDecrypt(LCC.DESEncrypt("捕鱼", k), k) == "捕鱼")
    assert(LCC.DESEncrypt("hello world", "12345678") == "0b2a92e81fb49ce1a43266aacaea7b81")
    assert(LCC.CountChineseWordsNumber("捕鱼王") == 3)
    assert(math.type(LCC.GetTimeStampMilliSecond()) == "integer")
    assert(LCC.GetLocalIp() == "")
  )"),
            "");
  std::string err = Run("LCC.DESEncrypt('x', '1234567')");
  EXPECT_NE(err.find("DES key must be 8 ASCII characters"), std::string::npos) << err;
  // The missing address is reported as a malformed one, since an empty string has no ':' to split
  // at.
  err = Run("LCC.ConnectServer()");  // no address yet
  EXPECT_NE(err.find("has no ':'"), std::string::npos) << err;
  err = Run("LCC.GetTimeStamp(2023, 2, 29, 0, 0, 0)");
  EXPECT_NE(err.find("invalid date"), std::string::npos) << err;
}

// The whole path: a script connects, sends with a 2^40 key and gets the key and the echo back.
TEST_F(NetLCCScript, ScriptsConnectSendAndGetTheirKeyBackUnchanged) {
  // The server must be started before its address is read and handed to the script.
  tools::GameServer server({});
  server.Start();
  env->SetGlobal("address", server.address());
  // The callbacks record what happens in one list, in order of arrival. relogin sends from inside
  // its callback with the key 1 << 40, which does not fit in 32 bits and would be cut short by a
  // narrower type on the way.
  ASSERT_EQ(Run(R"(
    events = {}
    function socketState(s) events[#events + 1] = "state " .. s end
    function relogin() events[#events + 1] = "relogin"; LCC.Send(1 << 40, '{"Opcode":1}') end
    function socketReceive(t) events[#events + 1] = "recv " .. t end
    function socketSended(k) events[#events + 1] = "sent " .. math.type(k) .. " " .. k end
    LCC.SetServerAddress(address)
    LCC.ConnectServer()
  )"),
            "");
  NetworkService::Receivers rx;
  // These lookups need the script above to have defined the functions already.
  rx.socketState = env->GetFunction<void(const std::string&)>("socketState");
  rx.relogin = env->GetFunction<void()>("relogin");
  rx.socketReceive = env->GetFunction<void(const std::string&)>("socketReceive");
  rx.socketSended = env->GetFunction<void(int64_t)>("socketSended");
  // Bounds the wait, so a lost event ends in a failed assertion and not in a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto count = [&] {
    env->DoString("n = #events", "count");
    return env->GetGlobal<int64_t>("n");
  };
  while (count() < 4 && std::chrono::steady_clock::now() < deadline) {
    app->Step();
    // Events reach the Lua functions from this call, on the test's own thread, which also runs the
    // counting script.
    NetworkService::Instance()->DeliverEvents(rx);
    std::this_thread::yield();
  }
  // The connection and relogin come first in a fixed order, but the sent notice and the echo may
  // arrive either way round, so both places are searched. 1 << 40 is 1099511627776.
  EXPECT_EQ(Run(R"(
    assert(events[1] == "state connected", events[1])
    assert(events[2] == "relogin", events[2])
    assert(events[3] == "sent integer 1099511627776" or events[4] == "sent integer 1099511627776", table.concat(events, "|"))
    local got = events[3] .. "|" .. events[4]
    assert(got:find('recv {"Opcode":1}', 1, true), got)
    assert(LCC.GetLocalIp() == "127.0.0.1")
    LCC.DisconnectServer()
  )"),
            "");
}

}  // namespace
}  // namespace shoal
