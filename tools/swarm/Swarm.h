#pragma once
// Many headless shells in one process: each a whole `App` (its own data folder, preferences, session,
// Lua environment and scene) running the real start-up, hot update, scripts and session as a bot
// player (LCC.IsBot()), stepped at a set rate on the real clock by a pool of worker threads. The load
// tool behind `shoal swarm` and the bot players of `shoal demo --bots`.
//
//   SwarmOptions o;  o.shells = 64;  o.package = ...;  o.settings = ...;  o.seconds = 30;
//   Swarm swarm(o);
//   swarm.Start();                        // returns at once; shells start ramped over o.ramp
//   swarm.Wait();                         // until every shell has quit (o.seconds) or Stop()
//   SwarmReport r = swarm.Report();       // figures of every shell; r.ToJson()
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/AppConstants.h"
#include "engine/io/Bytes.h"
#include "tools/swarm/SwarmReport.h"

namespace shoal::net {
class CryptoContext;
}

namespace shoal {
class NetworkService;
}

namespace shoal::tools {

struct SwarmOptions {
  int shells = 1;      // shells of this process
  int threads = 0;     // worker threads; 0: the machine's cores
  double hz = 10;      // frames a second each shell is stepped at (real clock)
  double ramp = 0;     // seconds over which the shells start, evenly spread
  double seconds = -1; // each shell quits (through its quit path) this long after its scripts started;
                       // <0: at Stop()
  // Manual clock instead (tests, reproducible runs): every frame advances 1/hz s of game time, frames
  // run as fast as the workers can, and `seconds` counts game time.
  bool fixedClock = false;
  std::filesystem::path package;  // the application package (start-up scene, packaged copies)
  std::filesystem::path root;     // every shell's data folder lives below it, named as its player
  std::optional<AppSettings> settings;  // replaces the build's settings in every shell (content host)
  // Set: the scripts of every shell (module key -> bytes, shared read-only) and no resource check.
  std::shared_ptr<const std::unordered_map<std::string, engine::Bytes>> scripts;
  // Each shell downloads its own content; otherwise the later shells start from the files the first
  // shell downloaded, linked read-only into their folders, once it has started.
  bool cold = false;
  // This process is shard `shard` of `shards`: its shells are the players shard*shells ...
  // shard*shells+shells-1, named namePrefix + five digits.
  int shard = 0, shards = 1;
  std::string namePrefix = "bot-";
  // The consent button pressed for every shell (every second until the start goes on).
  std::string consentPath = "Canvas/Xieyi/OK";
  double consentAt = 0.5;
  // Round trips: every `probeEvery` seconds (0: never) a connected shell sends
  // `{"Opcode":0,"SwarmProbe":N}` on its
  // session, and the server's echo (the reference and demo servers echo what is not a game message)
  // times it; probes and their echoes never reach the scripts.
  double probeEvery = 1;
  double startTimeout = 120;  // seconds for a shell to get its scripts running, else it fails
  bool logs = false;          // every shell's whole log in shell.log of its data folder
  // Called about once a second from the swarm's own thread with the figures so far.
  std::function<void(const SwarmProgress&)> progress;
};

// The player of global index `index` ("bot-00042").
std::string SwarmPlayerName(const std::string& prefix, int index);

class Swarm {
 public:
  explicit Swarm(SwarmOptions options);
  ~Swarm();  // stops and waits
  Swarm(const Swarm&) = delete;
  Swarm& operator=(const Swarm&) = delete;

  // Starts the workers; throws std::invalid_argument for options that cannot run.
  void Start();
  // Asks every shell still running to quit through its quit path; shells not yet started never do.
  void Stop();
  // Waits until every shell has quit, failed or never started because of Stop(); true when done,
  // false when `timeoutSeconds` (<0: none) passed first.
  bool Wait(double timeoutSeconds = -1);
  bool finished() const;

  SwarmProgress Progress() const;
  SwarmReport Report() const;
  const SwarmOptions& options() const { return m_Options; }

 private:
  struct Shell;
  void Work();
  void Tick();
  void StepShell(Shell& s);
  void CreateShell(Shell& s);
  void WatchShell(Shell& s);
  void EndShell(Shell& s, bool failed, const std::string& why);
  void Observe(Shell& s);
  void Count(Shell& s, const NetworkService& net);
  void Probe(Shell& s);
  void Seed(Shell& s);
  double Now() const;

  SwarmOptions m_Options;
  std::shared_ptr<net::CryptoContext> m_Crypto;  // one for every shell, alive until the workers end
  std::vector<std::unique_ptr<Shell>> m_Shells;
  std::chrono::steady_clock::time_point m_Start;
  std::vector<std::thread> m_Workers;
  std::thread m_Reporter;

  mutable std::mutex m_Lock;  // the queue below and the run's flags
  std::condition_variable m_Wake;
  std::vector<Shell*> m_Due;  // a heap by due time: shells waiting for their next step
  size_t m_Busy = 0;          // shells being stepped
  bool m_Stopping = false, m_Quitting = false, m_Started = false;
  std::condition_variable m_Done;
  std::atomic<bool> m_FirstReady{false};  // the first shell started (or failed): the others may

  // Resident memory before the first shell, and the best sample (most shells alive) since.
  double m_BaseRssMb = 0;
  std::mutex m_RssLock;
  double m_RssPerShellMb = 0, m_RssMb = 0;
  int m_RssAlive = 0;
};

}  // namespace shoal::tools
