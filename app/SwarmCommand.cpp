// `shoal swarm N`: N headless bot shells in this process against a content server and game server
// (or the demo's own, started here), with a progress line every second, a final summary and a JSON
// report; `shoal swarm-merge`: one report of the reports of a load test's shards.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "app/Commands.h"
#include "engine/io/Bytes.h"
#include "engine/io/File.h"
#include "tools/demo/DemoServers.h"
#include "tools/swarm/Swarm.h"

namespace fs = std::filesystem;

namespace shoal::tools {

namespace {

struct SwarmCommandOptions {
  int shells = 0;
  std::string scripts, content, package, settings, dataRoot, report, shard = "0/1", namePrefix = "bot-";
  bool demo = false, cold = false, fixedClock = false, logs = false, quiet = false, keep = false;
  int threads = 0;
  double hz = 10, ramp = 0, seconds = -1, probeEvery = 1, startTimeout = 120;
};

std::atomic<int> g_Signal{0};  // process-wide by nature of signal handlers
void OnSignal(int sig) {
  int expected = 0;
  if (g_Signal.compare_exchange_strong(expected, sig)) return;
  static const char kText[] = "shoal swarm: second signal, ending at once\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(128 + sig);
}

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "I/N" -> I and N.
void ParseShard(const std::string& text, int& index, int& count) {
  const size_t slash = text.find('/');
  std::optional<double> i =
      slash == std::string::npos ? std::nullopt : app::ParseFiniteNumber(text.substr(0, slash));
  std::optional<double> n =
      slash == std::string::npos ? std::nullopt : app::ParseFiniteNumber(text.substr(slash + 1));
  if (!i || !n || *i != std::floor(*i) || *n != std::floor(*n) || *n < 1 || *i < 0 || *i >= *n || *n > 100000)
    throw UsageError("--shard " + text + ": expected I/N with 0 <= I < N, e.g. 3/8");
  index = int(*i);
  count = int(*n);
}

// Module keys as `shoal run --scripts` makes them: "ui/login.lua" -> "ui.login.lua".
std::shared_ptr<const std::unordered_map<std::string, engine::Bytes>> ReadScriptFolder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError("--scripts " + dir.string() + ": not a folder");
  auto table = std::make_shared<std::unordered_map<std::string, engine::Bytes>>();
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".lua") continue;
    const fs::path rel = fs::relative(it->path(), dir);
    std::string key;
    for (const fs::path& part : rel.parent_path()) key += part.string() + ".";
    key += rel.filename().string();
    engine::Bytes bytes = engine::ReadFileBytes(it->path());
    if (!bytes) throw UsageError("--scripts: cannot read " + it->path().string());
    if (!table->emplace(key, std::move(bytes)).second)
      throw UsageError("--scripts: two files give the module key " + key);
  }
  if (ec) throw UsageError("--scripts " + dir.string() + ": " + ec.message());
  if (!table->count("main.lua")) throw UsageError("--scripts " + dir.string() + ": no main.lua");
  return table;
}

void WriteReport(const std::string& file, const SwarmReport& r) {
  std::string error;
  if (!engine::WriteFileAtomic(file, r.ToJson(), &error)) throw std::runtime_error("--report: " + error);
}

int RunSwarm(const SwarmCommandOptions& c) {
  SwarmOptions o;
  o.shells = c.shells;
  o.threads = c.threads;
  o.hz = c.hz;
  o.ramp = c.ramp;
  o.seconds = c.seconds;
  o.fixedClock = c.fixedClock;
  o.cold = c.cold;
  o.logs = c.logs;
  o.namePrefix = c.namePrefix;
  o.probeEvery = c.probeEvery;
  o.startTimeout = c.startTimeout;
  ParseShard(c.shard, o.shard, o.shards);
  const int sources = int(!c.scripts.empty()) + int(!c.content.empty()) + int(c.demo);
  if (sources != 1) throw UsageError("give one of --scripts DIR, --content URL or --demo");
  if (!c.demo && c.package.empty()) throw UsageError("--package is required (the demo brings its own)");
  if (!c.report.empty()) {
    std::error_code ec;
    const fs::path parent = fs::absolute(c.report, ec).parent_path();
    if (!fs::is_directory(parent, ec))
      throw UsageError("--report " + c.report + ": no folder " + parent.string());
  }
  AppSettings settings = AppSettings::Built();
  bool haveSettings = false;
  if (!c.settings.empty()) {
    try {
      settings = AppSettings::ReadFile(c.settings, settings);
    } catch (const std::runtime_error& e) {
      throw UsageError(e.what());
    }
    haveSettings = true;
  }
  if (!c.content.empty()) {
    if (c.content.rfind("http://", 0) != 0 && c.content.rfind("https://", 0) != 0)
      throw UsageError("--content " + c.content + ": expected the content server's http(s)://host:port");
    std::string host = c.content;
    while (!host.empty() && host.back() == '/') host.pop_back();
    settings.hotUpdateHost = host;
    haveSettings = true;
  }
  if (!c.scripts.empty()) o.scripts = ReadScriptFolder(c.scripts);
  o.package = c.package;

  // --demo: the demo's servers, here, as `shoal demo` starts them.
  TempFolder work(c.keep, "shoal-swarm");
  FishGame fishGame;
  std::unique_ptr<GameServer> game;
  std::unique_ptr<Served> served;
  if (c.demo) {
    game = StartDemoGameServer(fishGame, true);
    DemoReleases releases;
    if (int failed = FindOrPackDemoContent({}, work.path(), *game, releases)) return failed;
    served = std::make_unique<Served>(releases.content, true);
    std::string error;
    if (!served->server().Start("127.0.0.1", 0, &error)) throw std::runtime_error(error);
    const fs::path file = work.path() / "settings.json";
    WriteDemoSettings(file, uint16_t(served->server().port()));
    settings = AppSettings::ReadFile(file, settings);
    haveSettings = true;
    o.package = releases.package;
    std::cout << "[swarm] the demo's game server at " << game->address() << ", content server at "
              << served->server().rootUrl() << std::endl;
  }
  if (haveSettings) o.settings = settings;
  o.root = c.dataRoot.empty() ? work.path() / "data" : fs::path(c.dataRoot);
  if (!c.quiet) o.progress = [](const SwarmProgress& p) { std::cout << p.Line() << std::endl; };

  Swarm swarm(o);
  try {
    swarm.Start();
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  std::cout << "[swarm] " << o.shells << " shells (players "
            << SwarmPlayerName(o.namePrefix, o.shard * o.shells) << " to "
            << SwarmPlayerName(o.namePrefix, o.shard * o.shells + o.shells - 1) << ") at " << o.hz
            << " frames a second"
            << (o.seconds >= 0 ? ", " + std::to_string(o.seconds) + " s each" : std::string()) << "; data in "
            << o.root.string() << std::endl;

  g_Signal = 0;
  struct sigaction sa {
  }, oldInt, oldTerm;
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
  bool stopped = false;
  while (!swarm.Wait(0.1)) {
    if (g_Signal.load() && !stopped) {
      std::cout << "[swarm] " << (g_Signal.load() == SIGINT ? "SIGINT" : "SIGTERM")
                << ": every shell quits now" << std::endl;
      swarm.Stop();
      stopped = true;
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);

  SwarmReport report = swarm.Report();
  if (game) {
    game->Stop();
    std::cout << "[gameserver] " << game->figures().Describe() << std::endl;
  }
  if (served) served->server().Stop();
  std::cout << report.Summary();
  if (!c.report.empty()) {
    WriteReport(c.report, report);
    std::cout << "[swarm] report written to " << c.report << std::endl;
  }
  if (c.demo) {
    for (const ShellReport& s : report.perShell)
      if (s.state != "waiting")
        std::cout << "[gameserver] record of " << s.name << ": " << fishGame.Record(s.name) << std::endl;
  }
  if (c.keep) std::cout << "[swarm] kept " << work.path().string() << std::endl;
  if (stopped) return 128 + g_Signal.load();
  return report.failed > 0 ? 1 : 0;
}

}  // namespace

void AddSwarmCommand(CLI::App& cli, int& exitCode) {
  auto c = std::make_shared<SwarmCommandOptions>();
  CLI::App* cmd = cli.add_subcommand(
      "swarm",
      "Load-test a game server with N headless shells in this process: each a whole shell (start-up,\n"
      "consent, hot update, scripts, session) with its own data folder, preferences and Lua environment,\n"
      "playing as a bot (LCC.IsBot() is true; LCC.GetBotName() names its player), stepped at --hz on a\n"
      "pool of worker threads. A progress line every second, a summary at the end, a JSON report with\n"
      "--report. A shell that fails (script error, lost session, no start) is reported and stopped; the\n"
      "others go on. Exit status 0 when none failed, 1 when one did, 2 for bad options. See docs/swarm.md.");
  cmd->add_option("N", c->shells, "Number of shells in this process")
      ->required()
      ->check(CLI::Range(1, 100000));
  cmd->add_option(
      "--scripts", c->scripts,
      "The scripts of every shell from this folder (as `shoal run --scripts`: no resource check)");
  cmd->add_option("--content", c->content,
                  "The content server every shell hot-updates from: http://HOST:PORT (the settings'\n"
                  "hotUpdateHost); the game server is the one its content names");
  cmd->add_flag("--demo", c->demo,
                "Against the demo's own content server and score-keeping game server, started in this\n"
                "process as `shoal demo` does, with the demo's package; the servers' record of every player\n"
                "is printed at the end");
  cmd->add_option("--package", c->package,
                  "The application package (folder or archive); required unless --demo, and not with it");
  cmd->add_option("--settings", c->settings, "Settings file (docs/settings.md) for every shell");
  cmd->add_option("--data-root", c->dataRoot,
                  "Folder of the shells' data folders, one per player (default: a temporary folder)");
  cmd->add_option("--hz", c->hz, "Frames a second of every shell, on the real clock")
      ->capture_default_str()
      ->check(app::PositiveNumber());
  cmd->add_option("--threads", c->threads, "Worker threads (default: the machine's cores)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--ramp", c->ramp, "Start the shells evenly over this many seconds")
      ->capture_default_str()
      ->check(app::NonNegativeNumber());
  cmd->add_option("--seconds", c->seconds,
                  "Every shell plays this long after its scripts started, then quits through its quit path\n"
                  "(default: until Ctrl-C)")
      ->check(app::NonNegativeNumber());
  cmd->add_flag("--cold", c->cold,
                "Every shell downloads its own content (default: the later shells start from the first\n"
                "shell's download, linked read-only into their folders)");
  cmd->add_option("--shard", c->shard,
                  "I/N: this process is shard I of N of one load test; its players are I*N_SHELLS ...\n"
                  "(I+1)*N_SHELLS-1, so N processes (a cluster's parallel tasks) never share a player")
      ->capture_default_str();
  cmd->add_option("--name-prefix", c->namePrefix, "Players are this prefix and five digits")
      ->capture_default_str();
  cmd->add_option("--report", c->report, "Write the JSON report (docs/swarm.md) to this file");
  cmd->add_option("--probe-every", c->probeEvery,
                  "Seconds between the round-trip probes of each session (0: none)")
      ->capture_default_str()
      ->check(app::NonNegativeNumber());
  cmd->add_option("--start-timeout", c->startTimeout, "Seconds for a shell to get its scripts running")
      ->capture_default_str()
      ->check(app::PositiveNumber());
  cmd->add_flag("--fixed-clock", c->fixedClock,
                "Manual clock: every frame advances 1/HZ s of game time and frames run as fast as they can\n"
                "(--seconds then counts game time)");
  cmd->add_flag("--logs", c->logs, "Write every shell's log to shell.log in its data folder");
  cmd->add_flag("--quiet", c->quiet, "No progress line");
  cmd->add_flag("--keep", c->keep, "Keep the temporary folder (data folders, --demo's content and settings)");
  cmd->callback([c, &exitCode] {
    try {
      exitCode = RunSwarm(*c);
    } catch (const UsageError& e) {
      std::cerr << "shoal swarm: " << e.what() << std::endl;
      exitCode = 2;
    } catch (const std::exception& e) {
      std::cerr << "shoal swarm: " << e.what() << std::endl;
      exitCode = 1;
    }
  });

  auto files = std::make_shared<std::vector<std::string>>();
  auto out = std::make_shared<std::string>();
  CLI::App* merge = cli.add_subcommand(
      "swarm-merge",
      "Merge the JSON reports of a load test's shards (`shoal swarm --shard I/N --report FILE`) into one:\n"
      "shells and failures added, percentiles and the median frame rate over every shell of every shard,\n"
      "memory per shell weighted by the shards' shells, every error kept. Prints the summary.");
  merge->add_option("REPORT", *files, "The shards' reports")->required()->check(CLI::ExistingFile);
  merge->add_option("--out", *out, "Write the merged report here (default: to standard output)");
  merge->callback([files, out, &exitCode] {
    try {
      std::vector<SwarmReport> shards;
      for (const std::string& f : *files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        try {
          shards.push_back(SwarmReport::FromJson(text.str()));
        } catch (const std::runtime_error& e) {
          std::cerr << "shoal swarm-merge: " << f << ": " << e.what() << std::endl;
          exitCode = 2;
          return;
        }
      }
      SwarmReport merged = SwarmReport::Merge(shards);
      if (out->empty()) {
        std::cout << merged.ToJson();
        std::cerr << merged.Summary();
      } else {
        WriteReport(*out, merged);
        std::cout << merged.Summary() << "[swarm] merged report written to " << *out << std::endl;
      }
      exitCode = 0;
    } catch (const std::exception& e) {
      std::cerr << "shoal swarm-merge: " << e.what() << std::endl;
      exitCode = 1;
    }
  });
}

}  // namespace shoal::tools
