// `shoal pack`, `shoal serve` and `shoal demo` as real processes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <regex>

#include "tests/support/ChildProcess.h"
#include "tests/support/ContentServer.h"
#include "tests/support/TempDir.h"

namespace shoal {
namespace {

// A `shoal` command as a child process.
class Process : public test::ChildProcess {
 public:
  explicit Process(std::vector<std::string> args) : ChildProcess(WithExe(std::move(args))) {}

 private:
  static std::vector<std::string> WithExe(std::vector<std::string> args) {
    args.insert(args.begin(), SHOAL_EXE);
    return args;
  }
};

TEST(PackCommand, PacksTheDemoAndRefusesABadSource) {
  test::TempDir tmp;
  Process good({"pack", std::string(SHOAL_SOURCE_DIR) + "/demo", (tmp / "out").string(), "--package",
                (tmp / "pkg").string()});
  EXPECT_EQ(good.Wait(), 0) << good.output;
  EXPECT_NE(good.output.find("packed 5 files and 1 on-demand files"), std::string::npos) << good.output;
  EXPECT_TRUE(std::filesystem::exists(tmp / "pkg/datas/version.json"));

  test::WriteFile(tmp / "bad/content.json", R"({"code":"1"})");
  Process bad({"pack", (tmp / "bad").string(), (tmp / "out2").string()});
  EXPECT_EQ(bad.Wait(), 1);
  EXPECT_NE(bad.output.find("shoal pack: "), std::string::npos);
  EXPECT_NE(bad.output.find("\"server\" is missing"), std::string::npos) << bad.output;
  EXPECT_FALSE(std::filesystem::exists(tmp / "out2/version.json"));
}

TEST(ServeCommand, ServesWithInjectedFaultsUntilInterrupted) {
  test::TempDir tmp;
  test::ContentSet content(tmp / "content");
  content.WriteRaw("version.json", "{\"code\":\"1\"}");
  Process serve({"serve", content.dir().string(), "--port", "0", "--fail", "version.json=1"});
  ASSERT_TRUE(serve.ReadUntil("; Ctrl-C stops")) << serve.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(serve.output, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)")));
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  const std::string path = "/pelora/brindle_channel/release/android/version.json?v=3";
  auto first = client.Get(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 503);
  auto second = client.Get(path);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "{\"code\":\"1\"}");
  EXPECT_TRUE(serve.ReadUntil("200 version.json"));
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(), 0);
}

TEST(ServeCommand, RefusesBadFaultOptions) {
  test::TempDir tmp;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--status", "a.ab=200"}, std::vector<std::string>{"--fail", "a.ab"},
        std::vector<std::string>{"--delay", "a.ab=-1"}}) {
    args.insert(args.begin(), {"serve", tmp.path().string(), "--port", "0"});
    Process p(args);
    EXPECT_NE(p.Wait(), 0) << args[4];
    EXPECT_NE(p.output.find(args[4]), std::string::npos) << p.output;
  }
}

// Without a display the demo plays a short scripted session on the manual clock and ends it itself,
// so nothing here depends on how fast the machine is. Two demos at once each start their game server
// on a port of their own, and each game plays against its own server, never the other's.
TEST(DemoCommand, RunsTheWholeStartAgainstItsOwnLoopbackServers) {
  test::TempDir tmp;
  Process one(
      {"demo", "--session", "4", "--rate", "0", "--first-release-only", "--out", (tmp / "one").string()});
  Process two({"demo", "--session", "3", "--rate", "0", "--out", (tmp / "two").string(), "--keep"});
  EXPECT_EQ(one.Wait(), 0) << one.output;
  EXPECT_EQ(two.Wait(), 0) << two.output;
  for (const char* step : {"[run] press Canvas/Xieyi/OK", "[serve] 200 version.json", "更新数据: 0 / ",
                           "写入下载文件:ui/main.ab size:", "[serve] 200 lua.ab",
                           "ln_update =====开始初始化======", "ln_update Initialize OK!!!",
                           "[serve] 200 version.json.sig", "ln_channel Main Start over",
                           // the scripts' session with the demo's game server
                           "demo socketState connected", "demo socketReceive {\"Opcode\":100",
                           "demo socketReceive {\"Opcode\":101", "demo socketSended 2", "demo summary: "})
    EXPECT_NE(one.output.find(step), std::string::npos) << step << "\n" << one.output;
  EXPECT_LT(one.output.find("ln_update =====开始初始化======"), one.output.find("ln_channel Main Start 555"));

  std::smatch a, b;
  const std::regex at(R"(\[demo\] game server at 127\.0\.0\.1:(\d+))");
  ASSERT_TRUE(std::regex_search(one.output, a, at)) << one.output;
  ASSERT_TRUE(std::regex_search(two.output, b, at)) << two.output;
  EXPECT_NE(a[1], b[1]);
  EXPECT_NE(a[1], "11121") << "the demo took the hand-run game server's usual port";
  // Each server's record of its player holds exactly what that game's summaries counted.
  for (Process* p : {&one, &two}) {
    long caught = 0;
    const std::regex summary(R"(demo summary: players \d+, shots \d+, spent \d+, won \d+, caught (\d+) )");
    for (auto it = std::sregex_iterator(p->output.begin(), p->output.end(), summary);
         it != std::sregex_iterator(); ++it)
      caught += std::stol((*it)[1]);
    std::smatch record;
    ASSERT_TRUE(std::regex_search(
        p->output, record,
        std::regex(
            R"(record of demo-\d+: players \d+, shots \d+, refused \d+, spent \d+, won \d+, caught (\d+) )")))
        << p->output;
    EXPECT_EQ(std::stol(record[1]), caught) << p->output;
  }
  // --keep says where the run's files stayed, and they name this run's server.
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(two.output, kept, std::regex(R"(\[demo\] kept (\S+) )"))) << two.output;
  const std::string manifest = test::ReadFile(std::filesystem::path(kept[1].str()) / "content/version.json");
  EXPECT_NE(manifest.find("127.0.0.1:" + b[1].str()), std::string::npos) << manifest;
  std::filesystem::remove_all(kept[1].str());
}

}  // namespace
}  // namespace shoal
