#pragma once
// The figures of a swarm run: per shell and for the whole run, the progress line, and the JSON report
// (docs/swarm.md) with its merge across the shards of one load test.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shoal::tools {

// Durations in milliseconds in logarithmic buckets (10 % wide, 1 us to hours): percentiles to within
// a bucket, cheap to keep per shell and exact to merge across shells and shards.
class Histogram {
 public:
  static constexpr int kBuckets = 240;
  void Add(double ms);
  void Merge(const Histogram& other);
  // The value below which the fraction `p` (0..1) of the samples lie: the middle of its bucket; 0
  // when empty.
  double Percentile(double p) const;
  uint64_t count() const { return m_Count; }
  // The buckets that hold samples, as (bucket, count), and back.
  std::vector<std::pair<int, uint64_t>> Buckets() const;
  void AddBucket(int bucket, uint64_t count);

 private:
  std::array<uint64_t, kBuckets> m_Counts{};
  uint64_t m_Count = 0;
};

struct SwarmError {
  std::string shell;  // the player's name
  std::string text;
};

struct ShellReport {
  std::string name;     // the player ("bot-00042")
  std::string dataDir;  // its data folder
  std::string state;    // "waiting", "starting", "running", "done", "failed"
  std::string failure;  // why it failed (empty otherwise)
  double startSeconds = -1;      // from its creation to its scripts' start
  double hotUpdateSeconds = -1;  // from the resource check's start to the scripts' start (-1: no check)
  int64_t frames = 0;
  double hz = 0;  // frames a second since its scripts started
  double luaMb = 0;  // its Lua environment's heap
  uint64_t sent = 0, received = 0;  // game messages of the session (probes not counted)
  uint64_t probes = 0;              // round-trip probes sent
  Histogram frame, rtt;             // step times, probe round trips (ms)
  std::vector<std::string> errors;  // the first error lines of its log
  uint64_t errorCount = 0;
};

// What the progress line shows.
struct SwarmProgress {
  double elapsed = 0;  // seconds since the start
  int planned = 0, started = 0, running = 0, failed = 0, done = 0;
  double hz = 0;  // median frames a second of the running shells
  double rttP50 = 0, rttP99 = 0;
  double messagesPerSecond = 0;  // sent and received, over the last second
  uint64_t errors = 0;
  // "[swarm] 12 s: 64/64 started, 63 running, 1 failed, 0 done | 9.9 fps | rtt p50 0.8 ms p99 3.1 ms | ..."
  std::string Line() const;
};

struct SwarmReport {
  int planned = 0;
  int shells = 0;  // started
  int failed = 0;
  double seconds = 0;  // length of the run
  double hz = 0;       // median over the shells of the frames a second each achieved
  double targetHz = 0;
  double rssMb = 0, rssPerShellMb = 0;  // the process's growth over its shells, at most shells alive
  double startSecondsP50 = 0, startSecondsMax = 0;
  Histogram frame, rtt;
  uint64_t sent = 0, received = 0;
  std::vector<SwarmError> errors;  // every error line, with its shell (the first 20 of each shell)
  std::vector<ShellReport> perShell;
  std::string shard;  // "I/N" of the process

  std::string ToJson() const;
  // Reads a report written by ToJson; throws std::runtime_error naming the fault.
  static SwarmReport FromJson(const std::string& text);
  // One report of the shards' reports: counts added, figures of all shells together.
  static SwarmReport Merge(const std::vector<SwarmReport>& shards);
  // The final summary, a few lines.
  std::string Summary() const;
  // Recomputes the aggregate figures (hz, start-up times, histograms, counts) from perShell.
  void Aggregate();
};

}  // namespace shoal::tools
