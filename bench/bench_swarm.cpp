// Many bot shells in one process (`shoal swarm`): resident memory per shell and processor time per
// shell-frame at 100 and 400 shells playing the demo against its own servers at 10 frames a second.
// Targets: at most 8 MB per shell; the cost per shell-frame growing at most 1.2x from 100 to 400
// shells; 400 shells held at 10 frames a second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "tools/demo/DemoServers.h"
#include "tools/swarm/Swarm.h"

namespace {

using namespace shoal;

// Adds user and system time for the whole process, every thread included, so work the demo's
// servers do in this process is counted along with the shells'.
double CpuSeconds() {
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sums the shells' running frame counts. The total goes back to the swarm's start, so a window's
// frames are the difference between two calls.
int64_t Frames(const tools::SwarmReport& r) {
  int64_t n = 0;
  for (const tools::ShellReport& s : r.perShell) n += s.frames;
  return n;
}

// The demo's servers, once for every run.
struct Servers {
  tools::TempFolder work{false, "shoal-bench-swarm"};
  tools::FishGame fishGame;
  // Takes fishGame by name, so fishGame must stay declared above it; members are destroyed in
  // reverse order, so the game server also goes first.
  std::unique_ptr<tools::GameServer> game = tools::StartDemoGameServer(fishGame, true);
  tools::DemoReleases releases;
  std::unique_ptr<tools::Served> served;
  AppSettings settings = AppSettings::Built();
  bool ok = false;
  // The steps depend on each other: packing fills in the releases that are served, and the port is
  // known only once the server has started. An early return leaves ok false, which BM_Swarm checks
  // before it uses anything here.
  Servers() {
    if (tools::FindOrPackDemoContent({}, work.path(), *game, releases) != 0) return;
    served = std::make_unique<tools::Served>(releases.content, true);
    std::string error;
    // Port 0 lets the system pick a free port, which is then written into the settings the shells
    // get.
    if (!served->server().Start("127.0.0.1", 0, &error)) return;
    tools::WriteDemoSettings(work.path() / "settings.json", uint16_t(served->server().port()));
    settings = AppSettings::ReadFile(work.path() / "settings.json", settings);
    ok = true;
  }
};

// Built on the first call and kept until exit, so both shell counts share one set of servers.
Servers& TheServers() {
  static Servers servers;
  return servers;
}

struct Figures {
  double rssPerShellMb = 0, cpuUsPerShellFrame = 0, hz = 0;
};
std::map<int, Figures> g_Figures;

void BM_Swarm(benchmark::State& state) {
  const int shells = int(state.range(0));
  Servers& servers = TheServers();
  if (!servers.ok) {
    state.SkipWithError("the demo's servers did not start");
    return;
  }
  for (auto _ : state) {
    // Declared before the swarm, so the folder outlives the shells that use it.
    tools::TempFolder data(false, "shoal-bench-swarm-data");
    tools::SwarmOptions o;
    o.shells = shells;
    o.hz = 10;
    // Scales with the count, 2.5 for 100 shells and 10 for 400, so both runs start shells at the
    // same rate.
    o.ramp = shells / 40.0;
    o.package = servers.releases.package;
    o.settings = servers.settings;
    o.root = data.path();
    tools::Swarm swarm(o);
    swarm.Start();
    // Until every shell plays (bounded), then a window of ten seconds of play.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (swarm.Progress().running < shells && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The loop above also ends at its deadline, so progress is read again to tell which of the two
    // happened.
    const tools::SwarmProgress ready = swarm.Progress();
    if (ready.running < shells) {
      swarm.Stop();
      swarm.Wait();
      state.SkipWithError((std::to_string(ready.running) + " of the shells got running").c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the last starts' work settles
    const double cpu0 = CpuSeconds();
    const int64_t frames0 = Frames(swarm.Report());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu1 = CpuSeconds();
    const tools::SwarmReport r = swarm.Report();
    const int64_t frames1 = Frames(r);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const tools::SwarmProgress p = swarm.Progress();
    swarm.Stop();
    swarm.Wait();
    // Only the measured window is reported as the iteration's time; start-up, settling and
    // shutdown stay out of it.
    state.SetIterationTime(wall);
    Figures f;
    f.rssPerShellMb = r.rssPerShellMb;
    // For example, 5 s of processor time over 10,000 frames is 500 us per shell-frame. With no new
    // frames the result is 0 instead of a division by zero.
    f.cpuUsPerShellFrame = frames1 > frames0 ? (cpu1 - cpu0) * 1e6 / double(frames1 - frames0) : 0;
    // For example, 40,000 frames in 10 s by 400 shells is 10 a second each.
    f.hz = double(frames1 - frames0) / wall / shells;
    g_Figures[shells] = f;
    state.counters["rss_per_shell_mb"] = f.rssPerShellMb;
    state.counters["cpu_us_per_shell_frame"] = f.cpuUsPerShellFrame;
    state.counters["fps_per_shell"] = f.hz;
    state.counters["median_fps"] = p.hz;
    state.counters["failed"] = p.failed;
  }
}
BENCHMARK(BM_Swarm)->Arg(100)->Arg(400)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A run that was filtered out or skipped leaves no entry, and the verdicts need both; indexing
  // without this check would insert zeroed figures.
  if (g_Figures.count(100) && g_Figures.count(400)) {
    const Figures& a = g_Figures[100];
    const Figures& b = g_Figures[400];
    const double growth = a.cpuUsPerShellFrame > 0 ? b.cpuUsPerShellFrame / a.cpuUsPerShellFrame : 0;
    std::printf("memory per shell: %.2f MB at 100, %.2f MB at 400 (target <= 8): %s\n", a.rssPerShellMb,
                b.rssPerShellMb, b.rssPerShellMb <= 8 && a.rssPerShellMb <= 8 ? "met" : "MISSED");
    std::printf("cost per shell-frame: %.1f us at 100, %.1f us at 400, x%.2f (target <= 1.2): %s\n",
                a.cpuUsPerShellFrame, b.cpuUsPerShellFrame, growth, growth <= 1.2 ? "met" : "MISSED");
    std::printf("400 shells: %.2f frames a second each (target 10): %s\n", b.hz, b.hz >= 9.5 ? "met" : "MISSED");
  }
  return 0;
}
