// A start that downloads and verifies 200 files totalling 100 MB from a loopback content server,
// against fetching and hashing the same files with curl and md5sum in the same run.
//
// Frames run back to back on the fixed clock, so the check's pacing (one physics step per entry)
// costs frames, not time. Reported counters: the check's time over the curl-plus-md5sum time
// (target <= 1.2), the longest frame during the check (target <= 33 ms), and the peak resident
// anonymous memory (target < 64 MB plus the largest single download).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "core/AppConstants.h"
#include "engine/core/App.h"
#include "engine/http/HttpClient.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "tools/serve/ContentServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
// 104857600 / 200 gives 524288 bytes, a multiple of 8, so the 8-byte fill in Content leaves no
// zero tail.
constexpr size_t kFileSize = 100 * 1024 * 1024 / kFiles;

// Resident anonymous memory of this process, bytes.
size_t RssAnon() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The label must open the line, and its 8 characters are skipped before the number. The kernel
  // gives the value in kB: "RssAnon: 2048 kB" returns 2097152.
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::strtoull(line.c_str() + 8, nullptr, 10) * 1024;
  return 0;
}

// The files to serve and the manifest that lists them. The process id in the path keeps concurrent
// runs apart. The curl output and the app's data also go under root, so the destructor clears them
// too and must run last.
struct Content {
  fs::path root;
  std::vector<std::string> names;
  Content() {
    root = fs::temp_directory_path() / ("shoal-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "content/files");
    // The fixed seed gives the same file bytes on each run.
    std::mt19937_64 rng(42);
    std::string manifest = R"({"code":"1","server":["a:1","b:2"],"file":[)";
    // Collected beside the manifest and joined to it after the loop. Entry i of the file, size and
    // md5 lists must describe the same file, so all three grow in one pass.
    std::string sizes, md5s;
    std::string bytes(kFileSize, '\0');
    for (int i = 0; i < kFiles; ++i) {
      for (size_t j = 0; j + 8 <= bytes.size(); j += 8) {
        uint64_t v = rng();
        std::memcpy(&bytes[j], &v, 8);
      }
      std::string name = "files/f" + std::to_string(i) + ".ab";
      // The temporary stream closes at the end of the statement, so the file is complete before
      // anything reads it.
      std::ofstream(root / "content" / name, std::ios::binary).write(bytes.data(), bytes.size());
      names.push_back(name);
      manifest += (i ? ",\"" : "\"") + name + "\"";
      sizes += (i ? "," : "") + std::to_string(bytes.size());
      md5s += std::string(i ? ",\"" : "\"") +
              shoal::CheckResource::MD5(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) + "\"";
    }
    manifest += "],\"size\":[" + sizes + "],\"md5\":[" + md5s + "]}";
    std::ofstream(root / "content/version.json") << manifest;
  }
  ~Content() { fs::remove_all(root); }
};

// Returns the wall time of the shell command in seconds, or -1 if the command fails. One curl
// process fetches the whole list, with each -o name paired in order with the URL after it.
double CurlAndMd5sum(const Content& c, const shoal::tools::ContentServer& server) {
  fs::path out = c.root / "curl";
  fs::create_directories(out);
  // With --fail an HTTP error status counts as a failure instead of being saved as a file.
  std::string cmd = "cd '" + out.string() + "' && curl -sS --fail";
  for (size_t i = 0; i < c.names.size(); ++i)
    cmd += " -o f" + std::to_string(i) + " '" + server.rootUrl() + "/" + c.names[i] + "'";
  cmd += " && md5sum f* > /dev/null";
  auto start = Clock::now();
  int rc = std::system(cmd.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Removed after the clock is read, so the cleanup is not timed.
  fs::remove_all(out);
  return rc == 0 ? seconds : -1;
}

void BM_HotUpdateStart(benchmark::State& state) {
  Content content;
  shoal::tools::ContentServer server(content.root / "content");
  std::string error;
  // Port 0 lets the system pick a free port; the number is read back for the host setting below.
  if (!server.Start("127.0.0.1", 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Measured once, before the loop, as the divisor of the ratio.
  double baseline = CurlAndMd5sum(content, server);
  if (baseline <= 0) {
    state.SkipWithError("curl or md5sum failed");
    return;
  }
  for (auto _ : state) {
    fs::path data = content.root / "data";
    // Files left by an earlier iteration would spare the check its downloads.
    fs::remove_all(data);
    engine::AppOptions o;
    o.manualClock = true;
    o.dataDir = data;
    o.packagePath = content.root / "package";
    engine::App app(o);
    shoal::AppSettings s = shoal::AppSettings::Built();
    s.hotUpdateHost = "http://127.0.0.1:" + std::to_string(server.port());
    shoal::AppConstants::ApplySettings(s);
    engine::AndroidHost::Install(app, std::make_unique<engine::DesktopHost>(app));
    app.scene().CreateObject("GameManager");
    auto* check = app.scene().CreateObject("Main")->AddComponent<shoal::CheckResource>();
    auto* text = app.scene().CreateObject("text")->AddComponent<engine::Text>();
    auto* bar = app.scene().CreateObject("bar")->AddComponent<engine::Slider>();
    size_t peakAnon = RssAnon();
    double longest = 0;
    int64_t longestAt = 0;
    // The app and its scene objects are built before this point, so their setup is not part of the
    // check's time.
    auto start = Clock::now();
    engine::TaskHandle handle = check->StartCoroutine(check->ResourceCheck(text, bar));
    auto& http = app.Get<engine::HttpClient>();
    while (!handle.IsDone()) {
      // The frame loop idles on the network while a transfer runs (a real clock would sleep).
      if (http.activeCount()) http.Wait(5);
      // The network wait above stays out of the frame time but counts in the total.
      auto f0 = Clock::now();
      app.Step();
      double frame = std::chrono::duration<double>(Clock::now() - f0).count();
      if (frame > longest) {
        longest = frame;
        longestAt = app.time().frameCount;
      }
      // Reading /proc on each frame would add to the total, so memory is sampled every 16th frame
      // and once more after the loop.
      if (app.time().frameCount % 16 == 0) peakAnon = std::max(peakAnon, RssAnon());
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    peakAnon = std::max(peakAnon, RssAnon());
    state.SetIterationTime(seconds);
    state.counters["check_s"] = seconds;
    state.counters["curl_md5sum_s"] = baseline;
    state.counters["ratio"] = seconds / baseline;
    state.counters["longest_frame_ms"] = longest * 1000;
    state.counters["peak_anon_MB"] = static_cast<double>(peakAnon) / (1024 * 1024);
    // One file is 0.5 MB, so the limit comes to 64.5.
    state.counters["limit_anon_MB"] = 64 + static_cast<double>(kFileSize) / (1024 * 1024);
    state.counters["longest_frame_at"] = static_cast<double>(longestAt);
    state.counters["frames"] = static_cast<double>(app.time().frameCount);
    state.counters["files"] = static_cast<double>(shoal::CheckResource::statics().LocalFileMD5.size());
  }
}
// Manual time makes the library use the value given to SetIterationTime. The fixed count stops it
// from repeating the whole download to fill its minimum time.
BENCHMARK(BM_HotUpdateStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
