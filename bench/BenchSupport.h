#pragma once
// What several benchmark programs share: the reporter that keeps each benchmark's best time for the
// ratios printed after the table, and the 1 MB document of records the JSON benchmarks parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shoal::bench {

// Keeps each benchmark's best time per iteration over its repetitions (the least disturbed by other
// work on the machine), as wall time or as CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { Real, Cpu };
  explicit RatioReporter(Clock clock = Clock::Real) : m_Clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      double t = m_Clock == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
      auto [it, added] = times.emplace(r.run_name.function_name, t);
      if (!added) it->second = std::min(it->second, t);
      all[r.run_name.function_name].push_back(t);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Best time of `a` over best time of `b`, when both ran.
  std::optional<double> Ratio(const std::string& a, const std::string& b) const {
    auto ia = times.find(a), ib = times.find(b);
    if (ia == times.end() || ib == times.end() || ib->second <= 0) return std::nullopt;
    return ia->second / ib->second;
  }

  // Median time of `a` over median time of `b` (over their repetitions), when both ran.
  std::optional<double> MedianRatio(const std::string& a, const std::string& b) const {
    auto ia = all.find(a), ib = all.find(b);
    if (ia == all.end() || ib == all.end()) return std::nullopt;
    const double mb = Median(ib->second);
    if (mb <= 0) return std::nullopt;
    return Median(ia->second) / mb;
  }

  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  std::map<std::string, double> times;             // best, by benchmark name, in the benchmark's time unit
  std::map<std::string, std::vector<double>> all;  // every repetition's, by benchmark name

 private:
  Clock m_Clock;
};

// benchmark::Initialize with the repetitions of all runs interleaved in random order, so that a
// slow spell of a shared machine does not fall on one side of a ratio only (a later flag on the
// command line wins). Returns false after reporting an unknown argument.
inline bool InitializeInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// 1 MB of records of the kind a game server sends (numbers, texts, nested lists, escaped Chinese).
inline std::string MakeRecordsDocument() {
  std::string doc = "[";
  for (int i = 0; doc.size() < (1u << 20); ++i) {
    if (i) doc += ",";
    doc += "{\"id\":" + std::to_string(100000 + i) + ",\"name\":\"fish_" + std::to_string(i) +
           "\",\"speed\":" + std::to_string(1.25 + i % 17 * 0.5) +
           ",\"alive\":" + (i % 3 ? "true" : "false") + ",\"path\":[" + std::to_string(i % 7) + "," +
           std::to_string(i % 11) + "," + std::to_string(i % 13) +
           "],\"tag\":null,\"title\":\"\\u9c7c\\u7fa4\"}";
  }
  return doc + "]";
}

}  // namespace shoal::bench
