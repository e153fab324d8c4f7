// Many bot shells in one process: the demo played by 64 of them against the demo's own servers, a
// failing shell among others, the report and its merge across shards, and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/io/Json.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/demo/DemoServers.h"
#include "tools/swarm/Swarm.h"

namespace fs = std::filesystem;

namespace shoal {
namespace {

using tools::ShellReport;
using tools::Swarm;
using tools::SwarmOptions;
using tools::SwarmReport;

ino_t Inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// 64 shells play the demo at once: each starts (the first downloads the content, the others link
// it), logs in as its own player, aims and fires, and quits; the server's record of every player
// agrees with what the shell's session sent and received, and the report holds every figure.
TEST(Swarm, SixtyFourShellsPlayTheDemoAndTheServerRecordAgrees) {
  test::TempDir tmp;
  tools::FishGame fishGame;
  std::unique_ptr<tools::GameServer> game = tools::StartDemoGameServer(fishGame, true);
  tools::DemoReleases releases;
  ASSERT_EQ(tools::FindOrPackDemoContent({}, tmp / "work", *game, releases), 0);
  tools::Served served(releases.content, true);
  std::string error;
  ASSERT_TRUE(served.server().Start("127.0.0.1", 0, &error)) << error;
  tools::WriteDemoSettings(tmp / "settings.json", uint16_t(served.server().port()));

  SwarmOptions o;
  o.shells = 64;
  o.threads = 4;
  o.hz = 30;
  o.seconds = 3;
  o.ramp = 1;
  o.probeEvery = 0.5;
  o.package = releases.package;
  o.root = tmp / "data";
  o.settings = AppSettings::ReadFile(tmp / "settings.json", AppSettings::Built());
  int lines = 0;
  o.progress = [&lines](const tools::SwarmProgress& p) {
    if (p.Line().rfind("[swarm] ", 0) == 0) ++lines;
  };
  Swarm swarm(o);
  swarm.Start();
  ASSERT_TRUE(swarm.Wait(240)) << swarm.Progress().Line();
  const SwarmReport r = swarm.Report();
  game->Stop();  // every connection read to its end

  EXPECT_EQ(r.shells, 64);
  EXPECT_EQ(r.failed, 0);
  EXPECT_GT(lines, 0) << "no progress line";
  for (const tools::SwarmError& e : r.errors) ADD_FAILURE() << e.shell << ": " << e.text;
  ASSERT_EQ(r.perShell.size(), 64u);
  long shots = 0;
  uint64_t sent = 0, received = 0;
  for (const ShellReport& s : r.perShell) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.state, "done") << s.failure;
    EXPECT_GT(s.startSeconds, 0);
    EXPECT_GT(s.hotUpdateSeconds, 0);
    EXPECT_GE(s.frames, 20);
    EXPECT_GT(s.rtt.count(), 0u) << "no probe came back";
    EXPECT_GT(s.luaMb, 0);
    // The server's record of this player: one session, its login and its shots among what the
    // session sent; the welcome and the login's answer among what it received.
    const tools::FishGame::Totals t = fishGame.Of(s.name);
    EXPECT_EQ(t.logins, 1);
    shots += t.shots;
    EXPECT_LE(t.catches, t.shots);
    EXPECT_GE(s.sent, uint64_t(t.logins + t.shots + t.refused));
    EXPECT_GE(s.received, 2u);
    sent += s.sent + s.probes;
    received += s.received + s.rtt.count();
  }
  // Every message every session sent reached the server, and the sessions received no more than
  // the server sent them.
  const tools::GameServerFigures figures = game->figures();
  EXPECT_EQ(figures.sessions, 64u);
  EXPECT_EQ(figures.messagesIn, sent);
  EXPECT_LE(received, figures.messagesOut);
  EXPECT_GT(shots, 0) << "no bot fired";
  EXPECT_EQ(fishGame.Of("bot-00064").logins, 0);

  // The later shells started from the first one's download: the same files, linked; their own
  // preferences.
  const fs::path bundle = "common.ab";
  ASSERT_TRUE(fs::exists(o.root / "bot-00000" / bundle));
  EXPECT_EQ(Inode(o.root / "bot-00000" / bundle), Inode(o.root / "bot-00042" / bundle));
  EXPECT_NE(Inode(o.root / "bot-00000/prefs.db"), Inode(o.root / "bot-00042/prefs.db"));

  // The JSON report's top level.
  rapidjson::Document doc;
  ASSERT_TRUE(engine::ParseJson(doc, r.ToJson()));
  for (const char* key : {"shells", "failed", "hz", "rss_per_shell_mb", "rtt_ms", "frame_ms", "errors", "per_shell"})
    EXPECT_TRUE(doc.HasMember(key)) << key;
  EXPECT_EQ(doc["shells"].GetInt(), 64);
  EXPECT_GT(doc["hz"].GetDouble(), 0);  // the rate a loaded machine holds is the benchmark's
  EXPECT_GT(doc["rss_per_shell_mb"].GetDouble(), 0);
  EXPECT_GT(doc["rtt_ms"]["p99"].GetDouble(), 0);
  EXPECT_GE(doc["rtt_ms"]["p99"].GetDouble(), doc["rtt_ms"]["p50"].GetDouble());
  EXPECT_GT(doc["frame_ms"]["p50"].GetDouble(), 0);
  EXPECT_TRUE(doc["errors"].IsArray());
}

// A shell whose script fails is reported and stopped; the others play on. Shard 2 of 3 plays the
// players 8..11.
TEST(Swarm, AFailingShellIsStoppedAndTheOthersGoOn) {
  test::TempDir tmp;
  auto scripts = std::make_shared<std::unordered_map<std::string, engine::Bytes>>();
  scripts->emplace("main.lua", engine::MakeBytes(std::string(R"(
    local frames = 0
    function update()
      frames = frames + 1
      if LCC.GetBotName() == "bot-00009" and frames == 3 then error("the bot's boom") end
    end)")));
  SwarmOptions o;
  o.shells = 4;
  o.threads = 2;
  o.hz = 50;
  o.seconds = 1;
  o.probeEvery = 0;
  o.shard = 2;
  o.shards = 3;
  o.scripts = scripts;
  o.package = std::string(SHOAL_SOURCE_DIR) + "/demo/scene";
  o.root = tmp / "data";
  Swarm swarm(o);
  swarm.Start();
  ASSERT_TRUE(swarm.Wait(120));
  const SwarmReport r = swarm.Report();
  EXPECT_EQ(r.shells, 4);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.shard, "2/3");
  ASSERT_EQ(r.perShell.size(), 4u);
  int64_t fewest = INT64_MAX;
  for (const ShellReport& s : r.perShell)
    if (s.name != "bot-00009") fewest = std::min(fewest, s.frames);
  for (const ShellReport& s : r.perShell) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(fs::is_directory(tmp / "data" / s.name));
    if (s.name == "bot-00009") {
      EXPECT_EQ(s.state, "failed");
      EXPECT_NE(s.failure.find("script error"), std::string::npos) << s.failure;
      EXPECT_NE(s.failure.find("the bot's boom"), std::string::npos) << s.failure;
      EXPECT_LT(s.frames, fewest) << "the failed shell went on";
    } else {
      EXPECT_EQ(s.state, "done") << s.failure;
      EXPECT_GE(s.frames, 25);  // a second at 50 frames a second, and the start
    }
  }
  EXPECT_EQ(r.perShell.front().name, "bot-00008");
  EXPECT_EQ(r.perShell.back().name, "bot-00011");
  bool named = false;
  for (const tools::SwarmError& e : r.errors) named = named || e.shell == "bot-00009";
  EXPECT_TRUE(named) << "the failure is not in the errors";
}

ShellReport Shell(const std::string& name, const std::string& state, double hz, std::initializer_list<double> rtt) {
  ShellReport s;
  s.name = name;
  s.state = state;
  s.hz = hz;
  s.startSeconds = 1;
  s.sent = 3;
  s.received = 2;
  for (double ms : rtt) s.rtt.Add(ms);
  s.frame.Add(2);
  return s;
}

// The shards' reports make one: counts added, percentiles and the median rate over every shell,
// memory weighted by shells; a report read back is the report written; bad reports are refused.
TEST(Swarm, ShardReportsMergeIntoOne) {
  SwarmReport a, b;
  a.planned = 2;
  a.shard = "0/2";
  a.rssMb = 20;
  a.rssPerShellMb = 10;
  a.perShell = {Shell("bot-00000", "done", 10, {1, 1, 1}), Shell("bot-00001", "failed", 8, {1})};
  a.errors = {{"bot-00001", "session lost (disconnected)"}};
  a.Aggregate();
  b.planned = 2;
  b.shard = "1/2";
  b.rssMb = 12;
  b.rssPerShellMb = 6;
  b.perShell = {Shell("bot-00002", "done", 9, {100}), Shell("bot-00003", "waiting", 0, {})};
  b.Aggregate();
  EXPECT_EQ(a.shells, 2);
  EXPECT_EQ(b.shells, 1) << "a shell that never started is not counted";

  SwarmReport m = SwarmReport::Merge({SwarmReport::FromJson(a.ToJson()), SwarmReport::FromJson(b.ToJson())});
  EXPECT_EQ(m.planned, 4);
  EXPECT_EQ(m.shells, 3);
  EXPECT_EQ(m.failed, 1);
  EXPECT_DOUBLE_EQ(m.hz, 9);
  EXPECT_NEAR(m.rssPerShellMb, (10.0 * 2 + 6.0 * 1) / 3, 1e-9);
  EXPECT_DOUBLE_EQ(m.rssMb, 32);
  EXPECT_EQ(m.rtt.count(), 5u);
  EXPECT_NEAR(m.rtt.Percentile(0.5), 1, 0.06);
  EXPECT_NEAR(m.rtt.Percentile(0.99), 100, 6);
  EXPECT_EQ(m.sent, 9u);
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_EQ(m.errors[0].shell, "bot-00001");
  EXPECT_EQ(m.perShell.size(), 4u);

  for (const char* bad : {"not json", "[]", R"({"failed":0,"rss_per_shell_mb":1,"per_shell":[]})",
                          R"({"shells":1,"failed":0,"rss_per_shell_mb":1,"per_shell":[{"name":"a"}]})",
                          R"({"shells":1,"failed":0,"rss_per_shell_mb":1,"per_shell":[{"name":"a","state":"done","rtt_buckets":[999,1]}]})"})
    EXPECT_THROW(SwarmReport::FromJson(bad), std::runtime_error) << bad;
}

// `shoal swarm` and `shoal swarm-merge` as their user runs them: help, bad options refused before
// anything starts, the merge of two reports.
TEST(SwarmCommand, HelpBadOptionsAndMerge) {
  test::TempDir tmp;
  test::ProcessResult help = test::RunProcess({SHOAL_EXE, "swarm", "--help"}, tmp.path());
  EXPECT_EQ(help.code, 0);
  for (const char* opt : {"--scripts", "--content", "--demo", "--hz", "--ramp", "--seconds", "--cold", "--shard",
                          "--report", "--threads"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;

  const std::string package = std::string(SHOAL_SOURCE_DIR) + "/demo/scene";
  const std::string scripts = std::string(SHOAL_SOURCE_DIR) + "/demo/scripts";
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Bad& c : {Bad{{"2", "--package", package}, "give one of --scripts DIR, --content URL or --demo"},
                       Bad{{"2", "--scripts", scripts, "--demo"}, "give one of"},
                       Bad{{"2", "--scripts", scripts}, "--package is required"},
                       Bad{{"2", "--scripts", scripts, "--package", package, "--shard", "3/3"}, "--shard 3/3"},
                       Bad{{"2", "--content", "ftp://x", "--package", package}, "--content ftp://x"},
                       Bad{{"2", "--scripts", (tmp / "none").string(), "--package", package}, "not a folder"}}) {
    std::vector<std::string> argv = {SHOAL_EXE, "swarm"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::ProcessResult r = test::RunProcess(argv, tmp.path());
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  SwarmReport a, b;
  a.planned = b.planned = 1;
  a.perShell = {Shell("bot-00000", "done", 10, {1})};
  a.shard = "0/2";
  a.Aggregate();
  b.perShell = {Shell("bot-00001", "done", 10, {3})};
  b.shard = "1/2";
  b.Aggregate();
  test::WriteFile(tmp / "a.json", a.ToJson());
  test::WriteFile(tmp / "b.json", b.ToJson());
  test::WriteFile(tmp / "bad.json", "{");
  test::ProcessResult merged = test::RunProcess(
      {SHOAL_EXE, "swarm-merge", (tmp / "a.json").string(), (tmp / "b.json").string(), "--out", (tmp / "m.json").string()},
      tmp.path());
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_NE(merged.out.find("2 of 2 shells started"), std::string::npos) << merged.out;
  SwarmReport m = SwarmReport::FromJson(test::ReadFile(tmp / "m.json"));
  EXPECT_EQ(m.shells, 2);
  EXPECT_EQ(m.shard, "0/2,1/2");
  test::ProcessResult refused =
      test::RunProcess({SHOAL_EXE, "swarm-merge", (tmp / "a.json").string(), (tmp / "bad.json").string()}, tmp.path());
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("bad.json: not JSON"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace shoal
