// The frame step's hand-over of the game-server session to the scripts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/NetworkService.h"
#include "startup/Main.h"
#include "tests/startup/StartupFixture.h"
#include "tests/support/Loopback.h"
#include "tools/gameserver/GameServer.h"

using namespace shoal;

namespace {

// Each callback prints one line, so the log shows both what was delivered and in which order.
// math.type prints "integer" or "float", which exposes a key that was turned into a floating-point
// number on its way to Lua.
const char* kSessionMain = R"(
local frames = 0
function update() frames = frames + 1; print("update " .. frames) end
function socketState(s) print("state " .. s) end
function relogin() print("relogin") end
function socketReceive(t) print("recv " .. t) end
function socketSended(k) print("sent " .. math.type(k) .. " " .. k) end
)";

class NetMainHandOver : public test::StartupTest {
 protected:
  // Index of the first log line equal to `text` at or after `from`; -1 if none.
  long IndexOf(const std::string& text, long from = 0) const {
    // The search runs on one copy of the log. A start past the end finds nothing, and so does a
    // negative one, because the cast turns it into a huge index.
    auto lines = log->Texts();
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<long>(i);
    return -1;
  }
};

// Consent is recorded before Boot, since the start routine would otherwise wait at its gate and
// RunToScripts could not get through.
TEST_F(NetMainHandOver, EverythingQueuedBetweenTwoFramesArrivesAfterUpdateInOrder) {
  AgreeBeforehand();
  Scripts({{"main.lua", kSessionMain}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  NetworkService* net = NetworkService::Instance();
  // One full frame runs before the log is cleared, so what is read below comes from the single
  // Step that follows the pushes.
  app->Step();
  log->Clear();

  net->SetState("connected");
  for (int i = 1; i <= 5; ++i) net->socketRecvQueue.Push("{\"Opcode\":" + std::to_string(i) + "}");
  // The value 1 << 40 does not fit in 32 bits and -3 needs a sign, so a narrowed or unsigned key
  // would print differently.
  net->socketSendedKeyQueue.Push(int64_t(1) << 40);
  net->socketSendedKeyQueue.Push(-3);
  app->Step();

  std::vector<std::string> want = {"state connected", "relogin"};
  for (int i = 1; i <= 5; ++i) want.push_back("recv {\"Opcode\":" + std::to_string(i) + "}");
  want.push_back("sent integer 1099511627776");
  want.push_back("sent integer -3");
  long pos = -1;
  // The counter makes each update line unique, so IndexOf returns the position of that very line.
  // With no such line pos stays -1 and the assertion below ends the test.
  for (auto& line : log->Texts())
    if (line.rfind("update ", 0) == 0) pos = IndexOf(line);
  ASSERT_GE(pos, 0);
  // Each line must directly follow the one before. With update at index p, the state is at p+1,
  // relogin at p+2, the five messages at p+3 to p+7 and the keys at p+8 and p+9; a stray line in
  // between fails.
  for (const std::string& w : want) {
    long next = IndexOf(w, pos + 1);
    ASSERT_EQ(next, pos + 1) << w;
    pos = next;
  }
  // The hand-over consumes what it delivers, so the next frame does not repeat it.
  EXPECT_TRUE(net->socketRecvQueue.Empty());
  EXPECT_TRUE(net->socketSendedKeyQueue.Empty());
  EXPECT_EQ(net->PeekState(), "");

  // "disconnected" comes alone; two states between frames give only the later.
  log->Clear();
  net->SetState("connected");
  // The state is a single slot, not a queue: this call overwrites "connected" before a frame has
  // read it, so relogin has no cause to run either.
  net->SetState("disconnected");
  app->Step();
  EXPECT_EQ(log->Count("state disconnected"), 1u);
  EXPECT_EQ(log->Count("state connected"), 0u);
  EXPECT_EQ(log->Count("relogin"), 0u);
}

TEST_F(NetMainHandOver, WithoutUpdateNothingIsDelivered) {
  AgreeBeforehand();
  Scripts({{"main.lua", R"(
function socketState(s) print("state " .. s) end
function relogin() print("relogin") end
function socketReceive(t) print("recv " .. t) end
function socketSended(k) print("sent " .. k) end
)"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  NetworkService* net = NetworkService::Instance();
  net->SetState("connected");
  net->socketRecvQueue.Push("a");
  net->socketSendedKeyQueue.Push(1);
  // Delivery hangs on a bound update. Without one the message, key and state stay where they are,
  // as the counts below show, even though their own callbacks exist.
  app->RunFrames(5);
  EXPECT_FALSE(log->Contains("state "));
  EXPECT_FALSE(log->Contains("recv "));
  EXPECT_FALSE(log->Contains("sent "));
  EXPECT_EQ(net->socketRecvQueue.Count(), 1u);
  EXPECT_EQ(net->PeekState(), "connected");
}

// Scripts connect to the reference server and get "connected", relogin, their echo and their key.
TEST_F(NetMainHandOver, ScriptsTalkToTheReferenceServer) {
  tools::GameServer server({});
  server.Start();
  AgreeBeforehand();
  // The doubled braces come out of fmt::format as single ones, so Lua sends {"Opcode":7}. The
  // empty update has to be there, because nothing is delivered without it.
  Scripts({{"main.lua", fmt::format(R"(
function start() LCC.SetServerAddress("{}"); LCC.ConnectServer() end
function update() end
function socketState(s) print("state " .. s) end
function relogin() print("relogin"); LCC.Send(1 << 40, '{{"Opcode":7}}') end
function socketReceive(t) print("recv " .. t) end
function socketSended(k) print("sent " .. math.type(k) .. " " .. k) end
)",
                                    server.address())}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The limit is real time, not a number of frames, since the sockets progress independently of
  // game time. The loop is left after a whole Step, so a key handed over after the echo in that
  // frame is already logged.
  while (!log->Contains("recv {\"Opcode\":7}") && std::chrono::steady_clock::now() < deadline) {
    app->Step();
    std::this_thread::yield();
  }
  EXPECT_TRUE(log->Contains("recv {\"Opcode\":7}"));
  // If both lines were missing this would compare -1 with 0, so it cannot pass on an empty log.
  EXPECT_EQ(IndexOf("relogin"), IndexOf("state connected") + 1);
  EXPECT_TRUE(log->Contains("sent integer 1099511627776"));
}

// A refused connection reaches socketState in the very frame of the fourth qualifying check.
TEST_F(NetMainHandOver, RefusedConnectionIsReportedInTheFrameOfItsCheck) {
  AgreeBeforehand();
  Scripts({{"main.lua", fmt::format(R"(
function start() LCC.SetServerAddress("127.0.0.1:{}"); LCC.ConnectServer() end
function update() end
function socketState(s) print("state " .. s) end
function relogin() print("relogin") end
)",
                                    test::RefusedPort())}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  NetworkService* net = NetworkService::Instance();
  // The attempt must have ended before frames are counted, and waiting in real time lets it end
  // without advancing frameCount.
  ASSERT_TRUE(test::WaitReal([&] { return !net->tryConnIng(); }));
  int64_t completed = app->time().frameCount;
  // The checks fall on multiples of 60 frames. With 5 frames completed, the next is 60 and the
  // fourth is 60 + 180 = 240; with exactly 60 completed, the count starts at 120 and gives 300.
  int64_t expected = (completed / 60 + 1) * 60 + 180;
  while (!log->Contains("state disconnected") && app->time().frameCount < expected + 120) app->Step();
  // The loop stops after the Step that logs the state, so an equal count proves neither an earlier
  // nor a later frame reported it.
  EXPECT_EQ(app->time().frameCount, expected);
  EXPECT_FALSE(log->Contains("relogin"));
}

}  // namespace
