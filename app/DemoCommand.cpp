// `shoal demo`: packs the demo content (or takes the set the build made), serves it on a loopback
// port beside the demo's game server, and runs the shell (`shoal run`) against them with a fresh data
// directory. In a window the player answers the consent panel; the scripted session presses it.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "engine/io/Json.h"

#include "app/Commands.h"
#include "core/AppConstants.h"
#include "tools/demo/DemoServers.h"
#include "tools/swarm/Swarm.h"

namespace shoal::tools {

namespace fs = std::filesystem;

namespace {

struct DemoOptions {
  std::string source;
  std::string content, package;
  double seconds = -1;  // the window runs until the user quits; the scripted session ends itself
  double session = 20;
  double rate = 256 * 1024;
  bool rateGiven = false;
  bool keep = false;
  std::string out;  // empty: demo-output in the build folder
  bool headless = false;
  std::string audioFile;   // the mix through SDL's disk driver
  bool firstOnly = false;  // no second release after the scripted session
  std::string renderer;    // passed on to the shell's --renderer
  bool profile = false;    // a trace of each shell run's frames in --out
  int bots = 0;            // bot players in the room with the player
};

// The bot players of a run: a swarm of headless shells in this process (tools/swarm), each a whole
// App with its own data folder, preferences and session, playing the demo's scripts as a bot
// (LCC.IsBot) against the same servers (on the real clock with a window, else on the manual one); they quit
// through their quit path when the player's run ends, and each one's log is copied to --out as bot-K.log.
class BotPlayers {
 public:
  ~BotPlayers() { Stop(); }
  // `fixedClock`: the bots step on the manual clock as fast as they can, as the scripted session does.
  void Start(int count, const std::string& player, const fs::path& package, const fs::path& root,
             const fs::path& settings, const fs::path& out, bool fixedClock) {
    SwarmOptions so;
    so.fixedClock = fixedClock;
    so.shells = count;
    so.threads = count;
    so.hz = 30;
    so.package = package;
    so.root = root;
    so.settings = AppSettings::ReadFile(settings, AppSettings::Built());
    so.namePrefix = player + "-bot-";
    so.probeEvery = 0;
    so.cold = true;  // all at once: each downloads its own content
    so.logs = true;
    m_Out = out;
    m_Root = root;
    for (int k = 0; k < count; ++k) names.push_back(SwarmPlayerName(so.namePrefix, k));
    m_Swarm = std::make_unique<Swarm>(so);
    m_Swarm->Start();
    for (size_t k = 0; k < names.size(); ++k)
      std::cout << "[demo] bot " << names[k] << " plays (log "
                << (out / ("bot-" + std::to_string(k + 1) + ".log")).string() << ")" << std::endl;
  }
  void Stop() {
    if (!m_Swarm) return;
    m_Swarm->Stop();
    if (!m_Swarm->Wait(60)) std::cerr << "shoal demo: the bots did not quit within 60 s" << std::endl;
    m_Swarm.reset();
    std::error_code ec;
    for (size_t k = 0; k < names.size(); ++k)
      fs::copy_file(m_Root / names[k] / "shell.log", m_Out / ("bot-" + std::to_string(k + 1) + ".log"),
                    fs::copy_options::overwrite_existing, ec);
  }
  std::vector<std::string> names;

 private:
  std::unique_ptr<Swarm> m_Swarm;
  fs::path m_Out, m_Root;
};

// Waits (at most `seconds`, and not past `cancelled`) until `name` has logged in to the game server;
// whether it has.
bool WaitForLogin(FishGame& game, const std::string& name, double seconds,
                  const std::atomic<bool>& cancelled) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (game.Of(name).logins == 0 && !cancelled && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return game.Of(name).logins > 0;
}

// What every shell run of the demo is given on top of its own options.
std::vector<std::string> SharedRunArgs(const DemoOptions& o) {
  if (o.renderer.empty()) return {};
  return {"--renderer", o.renderer};
}

// The shell itself, through `shoal run`; its exit status.
int RunShell(const fs::path& package, const fs::path& data, const fs::path& settings,
             const std::vector<std::string>& extra) {
  CLI::App cli("shoal");
  int shellExit = 0;
  app::RegisterCommands(cli, shellExit);
  std::vector<std::string> args = {"run",         "--package",  package.string(), "--data-dir",
                                   data.string(), "--settings", settings.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  try {
    cli.parse(args);
  } catch (const CLI::ParseError& e) {
    std::cerr << "shoal demo: cannot start the shell: " << e.what() << std::endl;
    return 1;
  }
  return shellExit;
}

// The first run's options: its log and the loading screen's screenshot, then either the scripted
// session (no display) or the game in a window.
std::vector<std::string> FirstRunArgs(const DemoOptions& o, const fs::path& out, bool scripted) {
  std::vector<std::string> extra = {"--log-file", (out / "demo.log").string(), "--screenshot",
                                    (out / "loading.png").string() + "@0.6"};
  const double cap = o.seconds > 0 ? o.seconds : o.session + 240;
  if (scripted) {
    // Most of the way through the battle, however long the loading took: battle.png, and before it
    // coins-1.png .. coins-10.png, a second apart, so that some show a catch's coins in
    // flight; then shop.png once the session has opened the shop after the battle.
    std::vector<double> shots = {o.session * 0.9};
    for (int k = 0; k < 10; ++k) shots.push_back(o.session * (0.4 + 0.05 * k));
    std::string times;
    for (double t : shots) times += (times.empty() ? "" : ",") + std::to_string(t);
    setenv("SHOAL_DEMO_SESSION", std::to_string(o.session).c_str(), 1);
    setenv("SHOAL_DEMO_SHOTS", times.c_str(), 1);  // the scripts log what those frames show
    // With bots in the room the session keeps the real clock, as theirs do, so they play alongside.
    extra.insert(extra.end(),
                 {"--headless", "--seconds", std::to_string(cap), "--press", "Canvas/Xieyi/OK@0.5"});
    if (o.bots == 0) extra.push_back("--fixed-clock");
    for (size_t k = 0; k < shots.size(); ++k)
      extra.insert(
          extra.end(),
          {"--screenshot",
           (out / (k == 0 ? std::string("battle.png") : "coins-" + std::to_string(k) + ".png")).string() +
               "@start+" + std::to_string(shots[k])});
    extra.insert(extra.end(),
                 {"--screenshot", (out / "shop.png").string() + "@start+" + std::to_string(o.session + 1.3)});
    std::cout << "[demo] no display: a scripted session of " << o.session
              << " s of game time (auto-aim and fire, cannon levels, a boss, the settings, the notice, the "
                 "shop); the consent button is pressed at 0.5 s; log and screenshots in "
              << out.string() << " (demo.log, loading.png, battle.png, coins-N.png, shop.png)" << std::endl;
  } else {
    unsetenv("SHOAL_DEMO_SESSION");
    unsetenv("SHOAL_DEMO_SHOTS");
    if (o.seconds > 0) extra.insert(extra.end(), {"--seconds", std::to_string(o.seconds)});
    extra.insert(extra.end(), {"--screenshot", (out / "battle.png").string() + "@start+20"});
    std::cout
        << "[demo] the game in a window: aim with the pointer, tap or hold to fire, Esc twice quits; log "
           "and screenshots in "
        << out.string() << std::endl;
  }
  return extra;
}

// The second content release on the device the first run left: the same package starts again.
int RunSecondRelease(const DemoOptions& o, const DemoReleases& releases, const fs::path& settings,
                     const fs::path& data, const fs::path& out) {
  std::string error;
  Served served2(releases.second);
  if (!served2.server().Start("127.0.0.1", 0, &error)) {
    std::cerr << "shoal demo: " << error << std::endl;
    return 1;
  }
  WriteDemoSettings(settings, served2.server().port());
  const double session2 = std::min(o.session, 6.0);
  setenv("SHOAL_DEMO_SESSION", std::to_string(session2).c_str(), 1);
  unsetenv("SHOAL_DEMO_SHOTS");
  std::cout << "[demo] the second content release at " << served2.server().rootUrl()
            << ": the same device starts again (" << session2 << " s of battle)" << std::endl;
  std::vector<std::string> extra = {"--log-file", (out / "demo-release2.log").string(),
                                    "--headless", "--fixed-clock",
                                    "--seconds",  std::to_string(session2 + 240)};
  if (o.profile) extra.insert(extra.end(), {"--profile", (out / "demo-release2-profile.json").string()});
  for (std::string& a : SharedRunArgs(o)) extra.push_back(std::move(a));
  int shellExit = RunShell(releases.package, data, settings, extra);
  served2.server().Stop();
  std::string names;
  for (const std::string& n : served2.Take()) names += (names.empty() ? "" : ", ") + n;
  std::cout << "[demo] the second release downloaded: " << names << std::endl;
  return shellExit;
}

int RunDemo(const DemoOptions& o) {
  TempFolder work(o.keep);
  FishGame keeper;
  // The player of this run: other programs on the machine may reach the demo's port too.
  const std::string player = "demo-" + std::to_string(getpid());
  setenv("SHOAL_DEMO_PLAYER", player.c_str(), 1);
  // With bots in the room the server logs its connections, not every message.
  std::unique_ptr<GameServer> game = StartDemoGameServer(keeper, false, o.bots == 0);
  std::cout << "[demo] game server at " << game->address() << std::endl;
  DemoReleases releases;
  if (int failed = FindOrPackDemoContent({o.source, o.content, o.package}, work.path(), *game, releases))
    return failed;

  // Without a display the game plays a scripted session on the manual clock and ends it itself.
  const bool scripted = o.headless || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
  Served served(releases.content);
  ContentServer& server = served.server();
  server.SetRate(scripted && !o.rateGiven ? 0 : o.rate);
  std::string error;
  if (!server.Start("127.0.0.1", 0, &error)) {
    std::cerr << "shoal demo: " << error << std::endl;
    return 1;
  }
  std::cout << "[demo] content server at " << server.rootUrl() << std::endl;

  const fs::path settings = work.path() / "settings.json";
  WriteDemoSettings(settings, server.port());
  // The notice page the game shows in its web view; its close button answers with a message to the
  // scripts. In the scripted session the page closes itself after 2 s, as if the button were pressed.
  const fs::path notice = work.path() / "notice.html";
  std::ofstream(notice)
      << "<!doctype html><meta charset=\"utf-8\">"
      << (scripted ? "<meta http-equiv=\"refresh\" content=\"2; url=shoal://notice?read=1\">" : "")
      << "<title>公告</title><style>body{font-family:sans-serif;background:#0b2540;color:#e8f4ff;"
         "text-align:center;padding:40px 24px}h1{color:#ffd94a}li{text-align:left;margin:8px 0}"
         "a.close{display:inline-block;margin-top:28px;padding:14px 48px;border-radius:30px;"
         "background:#e05a1c;color:#fff;font-size:28px;text-decoration:none}</style>"
         "<h1>公告</h1><p>欢迎来到 shoal 的海底世界：打鱼、攒金币！</p><ul>"
         "<li>每一炮花费当前的炮注，加减按钮改变炮的等级。</li>"
         "<li>捕获的鱼按倍数乘以炮注付给你金币。</li>"
         "<li>巨鲨来袭时有警报：它值一百倍！</li>"
         "<li>商店里的炮皮肤用金币购买。</li></ul>"
         "<a class=\"close\" href=\"shoal://notice?read=1\">关闭</a>\n";
  setenv("SHOAL_DEMO_NOTICE", ("file://" + notice.string()).c_str(), 1);
  const fs::path data = work.path() / "data";
  std::cout << "[demo] fresh data directory " << data.string() << std::endl;

  // The run's log and its screenshots (the loading screen, then the battle) side by side.
  std::error_code ec;
  const fs::path out = fs::absolute(o.out.empty() ? ExeDir().parent_path() / "demo-output" : fs::path(o.out));
  fs::create_directories(out, ec);
  if (ec) {
    std::cerr << "shoal demo: --out " << out.string() << ": " << ec.message() << std::endl;
    return 2;
  }
  std::vector<std::string> extra = FirstRunArgs(o, out, scripted);
  if (!o.audioFile.empty()) extra.insert(extra.end(), {"--audio", "disk", "--audio-file", o.audioFile});
  if (o.profile) extra.insert(extra.end(), {"--profile", (out / "demo-profile.json").string()});
  for (std::string& a : SharedRunArgs(o)) extra.push_back(std::move(a));
  // The bots download from a content server of their own, at full speed, and sit down once the
  // player has its seat (the first seats are the near edge's).
  BotPlayers bots;
  std::unique_ptr<Served> botContent;
  std::thread botStarter;
  std::atomic<bool> playerDone{false};
  if (o.bots > 0) {
    botContent = std::make_unique<Served>(releases.content, true);
    if (!botContent->server().Start("127.0.0.1", 0, &error)) {
      std::cerr << "shoal demo: " << error << std::endl;
      return 1;
    }
    const fs::path botSettings = work.path() / "bot-settings.json";
    WriteDemoSettings(botSettings, botContent->server().port());
    botStarter = std::thread([&, botSettings] {
      if (!WaitForLogin(keeper, player, 120, playerDone)) return;  // the player never sat down
      try {
        bots.Start(o.bots, player, releases.package, work.path() / "bots", botSettings, out, scripted);
      } catch (const std::exception& e) {
        std::cerr << "shoal demo: the bots cannot start: " << e.what() << std::endl;
      }
    });
  }
  int shellExit = RunShell(releases.package, data, settings, extra);
  playerDone = true;
  if (botStarter.joinable()) botStarter.join();
  bots.Stop();
  if (botContent) botContent->server().Stop();
  for (const std::string& name : bots.names)
    std::cout << "[gameserver] record of " << name << ": " << keeper.Record(name) << std::endl;
  server.Stop();
  const std::vector<std::string> first = served.Take();
  std::cout << "[demo] the first release came in " << first.size() << " downloads" << std::endl;

  // The second release on the same device: the hot update brings only what changed.
  if (shellExit == 0 && scripted && !releases.second.empty() && !o.firstOnly)
    shellExit = RunSecondRelease(o, releases, settings, data, out);
  game->Stop();
  std::cout << "[gameserver] record of " << player << ": " << keeper.Record(player) << std::endl;
  if (o.keep)
    std::cout << "[demo] kept " << work.path().string()
              << " (content/ and package/: what was served and run, naming this run's game server; data/: "
                 "the device's data directory; settings.json)"
              << std::endl;
  return shellExit;
}

}  // namespace

void AddDemoCommand(CLI::App& cli, int& exitCode) {
  auto o = std::make_shared<DemoOptions>();
  CLI::App* cmd = cli.add_subcommand(
      "demo",
      "Run the whole start of the demo game: pack demo/ (or take the content set the build made), serve it "
      "on\n"
      "a loopback port beside the demo's game server, and run the shell against them with a fresh data\n"
      "directory. On a desktop the game shows in a window: the player answers the consent panel and plays\n"
      "(Esc twice quits); without a display the scripts press the consent button, play a session of\n"
      "--session seconds themselves and print a summary, then the\n"
      "same device starts again against the second content release (the hot update). The terminal shows\n"
      "the loading screen's status line and bar, the servers' answers and the scripts' log, which also\n"
      "goes to --out with screenshots of the loading screen and of the battle.");
  cmd->add_option("--source", o->source,
                  "Demo source folder (holds content.json); found from here when omitted")
      ->check(CLI::ExistingDirectory);
  cmd->add_option("--content", o->content, "Use this content set instead of packing (needs --package)")
      ->check(CLI::ExistingDirectory);
  cmd->add_option("--package", o->package, "Use this application package folder (needs --content)")
      ->check(CLI::ExistingDirectory);
  cmd->add_option("--seconds", o->seconds,
                  "Stop the shell after this many seconds of game time (default: the window runs until Esc\n"
                  "twice, the scripted session until it ends)")
      ->check(shoal::app::PositiveNumber());
  cmd->add_option("--session", o->session,
                  "Length of the scripted session without a display, in seconds of game time")
      ->capture_default_str()
      ->check(shoal::app::PositiveNumber());
  auto* rate =
      cmd->add_option("--rate", o->rate,
                      "Content server speed in bytes per second, so the downloads can be watched (0:\n"
                      "unlimited; the scripted session is unlimited unless this is given)")
          ->capture_default_str()
          ->check(shoal::app::NonNegativeNumber());
  cmd->add_option(
      "--out", o->out,
      "Folder for the run's log (demo.log) and its screenshots: loading.png at 0.6 s, battle.png\n"
      "in the battle (default: demo-output in the build folder)");
  cmd->add_flag("--headless", o->headless,
                "Open no window even when a display is there: play the scripted session");
  cmd->add_option("--audio-file", o->audioFile,
                  "Mix the sound into this file through SDL's disk driver (raw 16-bit stereo) instead of\n"
                  "the sound card");
  cmd->add_option("--renderer", o->renderer,
                  "Headless drawing: auto (OpenGL through EGL when there is one, else software), gl or\n"
                  "software; as `shoal run --renderer`")
      ->check(CLI::IsMember({"auto", "gl", "software"}));
  cmd->add_flag("--profile", o->profile,
                "Trace every frame of the shell's runs into --out (demo-profile.json, and\n"
                "demo-release2-profile.json for the second release): Chrome trace-event JSON, as\n"
                "`shoal run --profile`");
  cmd->add_option(
         "--bots", o->bots,
         "Bot players in the room with the player (0 to 3): headless shells in this process playing the\n"
         "demo's scripts as bots, each with its own app, data folder and session; their logs go to --out\n"
         "as bot-N.log")
      ->check(CLI::Range(0, 3))
      ->capture_default_str();
  cmd->add_flag("--first-release-only", o->firstOnly,
                "After the scripted session, do not start again against the second content release");
  cmd->add_flag("--keep", o->keep, "Keep the temporary folder (content set, package, data directory)");
  cmd->callback([o, rate, &exitCode] {
    o->rateGiven = rate->count() > 0;
    exitCode = app::GuardCommand("demo", [&] {
      if (o->content.empty() != o->package.empty())
        throw app::UsageError("--content and --package go together");
      return RunDemo(*o);
    });
  });
}

}  // namespace shoal::tools
