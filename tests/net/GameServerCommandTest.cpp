// `shoal gameserver` as a real process, with the session connecting to it.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "net/NetworkService.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/gameserver/GameServer.h"

namespace shoal {
namespace {

using Child = test::ChildProcess;

using NetGameServerCommand = test::AppTest;

TEST_F(NetGameServerCommand, ServesTheScriptThenEchoesAndStopsOnSigterm) {
  // The blank line and the closing carriage return are part of the test: exactly two messages are
  // expected below, so empty lines must be skipped and the carriage return must not reach the
  // client.
  test::WriteFile(tmp / "script.txt", "{\"Opcode\":100,\"hello\":\"欢迎\"}\n\n{\"Opcode\":101}\r\n");
  Child server(
      {SHOAL_EXE, "gameserver", "--port", "0", "--compress", "--script", (tmp / "script.txt").string()});
  std::string line = server.LineWith("listening on ");
  ASSERT_FALSE(line.empty()) << server.output;
  // Port 0 lets the system pick a free port, so the address has to be read from the server's
  // output. 13 is the length of "listening on ".
  std::string address = line.substr(line.find("listening on ") + 13);

  NetworkService* net = NetworkService::Instance();
  std::vector<std::string> got;
  NetworkService::Receivers rx;
  rx.socketReceive = [&](const std::string& s) { got.push_back(s); };
  net->SetServerAddress(address);
  net->AsyncConnGameServer();
  // Both loops share this deadline, so time spent waiting for the scripted messages is taken from
  // the wait for the echo.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    app->Step();
    net->DeliverEvents(rx);
    std::this_thread::yield();
  }
  ASSERT_EQ(got, (std::vector<std::string>{"{\"Opcode\":100,\"hello\":\"欢迎\"}", "{\"Opcode\":101}"}));
  net->SendWithNotify(1, "{\"Opcode\":5}");
  while (got.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    app->Step();
    net->DeliverEvents(rx);
    std::this_thread::yield();
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], "{\"Opcode\":5}");
  EXPECT_FALSE(server.LineWith("received: {\"Opcode\":5}").empty());

  server.Signal(SIGTERM);
  EXPECT_FALSE(server.LineWith("stopping (1 connections served)").empty()) << server.output;
  // The server's own figures: one session; one message in, the two scripted and one echo out.
  EXPECT_FALSE(
      server.LineWith("stopped: 1 sessions (at most 1 at once), 1 messages received and 3 sent in ").empty())
      << server.output;
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(NetGameServerCommand, BadScriptsAreRefusedWithTheirLine) {
  test::WriteFile(tmp / "bad.txt", "{\"Opcode\":1}\n\xff\xfe\n");
  Child server({SHOAL_EXE, "gameserver", "--port", "0", "--script", (tmp / "bad.txt").string()});
  EXPECT_FALSE(server.LineWith("bad.txt:2: the message is not valid UTF-8").empty()) << server.output;
  EXPECT_EQ(server.Wait(), 2);
  // Encryption pads by one to eight bytes. 65528 is a multiple of 8 and grows to 65536, one more
  // than a frame's 65535; 65527 grows to 65528 and fits.
  test::WriteFile(tmp / "long.txt", std::string(65528, 'x') + "\n");
  EXPECT_THROW(tools::ReadGameServerScript((tmp / "long.txt").string()), std::runtime_error);
  test::WriteFile(tmp / "fits.txt", std::string(65527, 'x') + "\n");
  EXPECT_EQ(tools::ReadGameServerScript((tmp / "fits.txt").string()).size(), 1u);
}

}  // namespace
}  // namespace shoal
