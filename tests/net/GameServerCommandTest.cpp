// `shoal gameserver` as a real process, with the session connecting to it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "net/NetworkService.h"
#include "tests/support/AppFixture.h"
#include "tests/support/TempDir.h"
#include "tools/gameserver/GameServer.h"

extern char** environ;

namespace shoal {
namespace {

// A child process whose standard output the test reads line by line, with a deadline.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string buffered, all;
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // The next line that contains `fragment`, or "" at the deadline or end of output.
  std::string LineWith(const std::string& fragment,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      size_t nl;
      while ((nl = buffered.find('\n')) != std::string::npos) {
        std::string line = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        if (line.find(fragment) != std::string::npos) return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return "";
      buffered.append(buf, static_cast<size_t>(n));
      all.append(buf, static_cast<size_t>(n));
    }
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

using NetGameServerCommand = test::AppTest;

TEST_F(NetGameServerCommand, ServesTheScriptThenEchoesAndStopsOnSigterm) {
  test::WriteFile(tmp / "script.txt", "{\"Opcode\":100,\"hello\":\"欢迎\"}\n\n{\"Opcode\":101}\r\n");
  Child server(
      {SHOAL_EXE, "gameserver", "--port", "0", "--compress", "--script", (tmp / "script.txt").string()});
  std::string line = server.LineWith("listening on ");
  ASSERT_FALSE(line.empty()) << server.all;
  std::string address = line.substr(line.find("listening on ") + 13);

  NetworkService* net = NetworkService::Instance();
  std::vector<std::string> got;
  NetworkService::Receivers rx;
  rx.socketReceive = [&](const std::string& s) { got.push_back(s); };
  net->SetServerAddress(address);
  net->AsyncConnGameServer();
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

  kill(server.pid, SIGTERM);
  EXPECT_FALSE(server.LineWith("stopping (1 connections served)").empty()) << server.all;
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(NetGameServerCommand, BadScriptsAreRefusedWithTheirLine) {
  test::WriteFile(tmp / "bad.txt", "{\"Opcode\":1}\n\xff\xfe\n");
  Child server({SHOAL_EXE, "gameserver", "--port", "0", "--script", (tmp / "bad.txt").string()});
  EXPECT_FALSE(server.LineWith("bad.txt:2: the message is not valid UTF-8").empty()) << server.all;
  EXPECT_EQ(server.Wait(), 2);
  test::WriteFile(tmp / "long.txt", std::string(65528, 'x') + "\n");
  EXPECT_THROW(tools::ReadGameServerScript((tmp / "long.txt").string()), std::runtime_error);
  test::WriteFile(tmp / "fits.txt", std::string(65527, 'x') + "\n");
  EXPECT_EQ(tools::ReadGameServerScript((tmp / "fits.txt").string()).size(), 1u);
}

}  // namespace
}  // namespace shoal
