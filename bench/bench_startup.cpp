// Start-up and memory in a window, side by side in one run: `shoal run` on the demo's start-up scene
// (the consent panel, no scripts) for one frame, against bench/empty_game.cpp, an SDL2 program of
// our own that opens the same 720x1280 window with the accelerated renderer and presents one empty
// frame (the "empty game": LÖVE is not installed here, and this is what its empty game does on SDL2).
// Both run without sound. One iteration starts the program, waits until it has shown its first
// frame and ended, and records its peak resident memory (wait4's ru_maxrss). Ten repetitions of each,
// interleaved in random order; printed at the end: shoal / empty game for the time (best and median)
// and for the memory (median). Needs a display: without DISPLAY it runs itself again under xvfb-run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs `argv` with its output thrown away; its peak resident memory in KiB, or -1 when it failed.
long RunToEnd(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

std::map<std::string, std::vector<double>> g_Rss;  // MiB, by benchmark

void Measure(benchmark::State& state, const std::string& name, const std::vector<std::string>& argv) {
  long rss = 0;
  for (auto _ : state) {
    rss = RunToEnd(argv);
    if (rss < 0) {
      state.SkipWithError((argv[0] + " failed").c_str());
      return;
    }
  }
  state.counters["rss_MiB"] = double(rss) / 1024.0;
  g_Rss[name].push_back(double(rss) / 1024.0);
}

fs::path DataDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "shoal-startup-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : "/tmp");
  }();
  return dir;
}

void BM_ShoalFirstFrame(benchmark::State& state) {
  // The consent panel waits for a press: the first frame shows it, and the run ends after it.
  Measure(state, "BM_ShoalFirstFrame",
          {SHOAL_EXE, "run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--data-dir",
           (DataDir() / "data").string(), "--frames", "1", "--audio", "none", "--quiet-loading"});
}
BENCHMARK(BM_ShoalFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(10);

void BM_EmptyGameFirstFrame(benchmark::State& state) {
  Measure(state, "BM_EmptyGameFirstFrame", {EMPTY_GAME_EXE});
}
BENCHMARK(BM_EmptyGameFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1400x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("bench_startup: no DISPLAY, and xvfb-run cannot be started");
    return 1;
  }
  if (!shoal::bench::InitializeInterleaved(argc, argv)) return 1;
  shoal::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto best = reporter.Ratio("BM_ShoalFirstFrame", "BM_EmptyGameFirstFrame");
  auto median = reporter.MedianRatio("BM_ShoalFirstFrame", "BM_EmptyGameFirstFrame");
  if (best && median)
    std::printf(
        "\nwindowed start to first frame, shoal / empty game: best %.3fx, median %.3fx (target <= 1.0x)\n",
        *best, *median);
  auto& a = g_Rss["BM_ShoalFirstFrame"];
  auto& b = g_Rss["BM_EmptyGameFirstFrame"];
  if (!a.empty() && !b.empty())
    std::printf(
        "peak resident memory, shoal / empty game: %.1f MiB / %.1f MiB = %.3fx (medians; target <= 1.0x)\n",
        shoal::bench::RatioReporter::Median(a), shoal::bench::RatioReporter::Median(b),
        shoal::bench::RatioReporter::Median(a) / shoal::bench::RatioReporter::Median(b));
  std::error_code ec;
  fs::remove_all(DataDir(), ec);
  benchmark::Shutdown();
  return 0;
}
