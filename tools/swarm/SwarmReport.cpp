/*
 * Turns timings from many shells into fixed logarithmic histograms, rolls per-shell records up
 * into run-wide figures, and carries them through JSON so that separate runs can be combined.
 * ToJson writes the derived figures beside the raw bucket counts. FromJson reads the per-shell
 * records and buckets, then has Aggregate rebuild the totals, medians and histograms. Merge joins
 * the shell lists of several reports and aggregates again, so its percentiles come from all
 * samples and not from other percentiles. Code that fills perShell by hand must call Aggregate
 * before ToJson or Summary, since both print the stored fields as they stand.
 */
#include "tools/swarm/SwarmReport.h"

#include <fmt/format.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/io/Json.h"

namespace shoal::tools {

namespace {

constexpr double kLowest = 0.001;  // ms: the lower edge of bucket 1 (bucket 0 holds all below)
// Each bucket's upper edge is 1.1 times its lower edge. Saved reports hold bucket numbers and not
// edges, so changing this or kLowest would give the counts in existing reports a different
// meaning.
constexpr double kGrowth = 1.1;

double Lower(int bucket) { return bucket <= 0 ? 0 : kLowest * std::pow(kGrowth, bucket - 1); }

// Takes its own copy because it sorts. An even count averages the two middle values, so 9.8 and 10
// give 9.9; an empty list gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void Key(Writer& w, const char* key) { w.Key(key); }
void Str(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}
// Rounds to three decimals, so 9.87654 is written as 9.877. JSON has no NaN or infinity, and those
// become 0 so that the key still gets a value.
void Num(Writer& w, const char* key, double value) {
  w.Key(key);
  w.Double(std::isfinite(value) ? std::round(value * 1000) / 1000 : 0);
}
void Int(Writer& w, const char* key, int64_t value) {
  w.Key(key);
  w.Int64(value);
}
// Writes figures for readers of the report only; FromJson skips them and restores the histogram
// from the bucket arrays.
void Percentiles(Writer& w, const char* key, const Histogram& h) {
  Key(w, key);
  w.StartObject();
  Num(w, "p50", h.Percentile(0.5));
  Num(w, "p99", h.Percentile(0.99));
  Int(w, "count", static_cast<int64_t>(h.count()));
  w.EndObject();
}
// Writes one flat array of alternating bucket and count: 5 samples in bucket 73 and 2 in bucket 80
// become [73, 5, 80, 2]. Empty buckets are left out.
void Buckets(Writer& w, const char* key, const Histogram& h) {
  Key(w, key);
  w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
  w.StartArray();
  for (auto [bucket, count] : h.Buckets()) {
    w.Int(bucket);
    w.Uint64(count);
  }
  w.EndArray();
  // The format option stays set on the writer, so without this reset the arrays written later
  // would also go on a single line.
  w.SetFormatOptions(rapidjson::kFormatDefault);
}

// ---- reading ----

const rapidjson::Value& Member(const rapidjson::Value& o, const char* key, const std::string& where) {
  // The object test comes first because rapidjson's HasMember may only be called on an object.
  // `where` puts the position in the report into the message.
  if (!o.IsObject() || !o.HasMember(key)) throw std::runtime_error(where + ": no \"" + key + "\"");
  return o[key];
}
double GetNum(const rapidjson::Value& o, const char* key, const std::string& where) {
  const rapidjson::Value& v = Member(o, key, where);
  if (!v.IsNumber()) throw std::runtime_error(where + ": \"" + key + "\" is not a number");
  return v.GetDouble();
}
// A member of the wrong type counts as absent and yields the fallback, unlike GetNum, which
// throws.
double OptNum(const rapidjson::Value& o, const char* key, double fallback) {
  return o.IsObject() && o.HasMember(key) && o[key].IsNumber() ? o[key].GetDouble() : fallback;
}
std::string OptStr(const rapidjson::Value& o, const char* key) {
  return o.IsObject() && o.HasMember(key) && o[key].IsString() ? o[key].GetString() : std::string();
}
// The caller must have checked that `o` is an object. A missing key leaves the histogram empty,
// while a malformed array throws. A bucket listed twice has its counts added.
void ReadBuckets(const rapidjson::Value& o, const char* key, Histogram& h, const std::string& where) {
  if (!o.HasMember(key)) return;
  const rapidjson::Value& a = o[key];
  if (!a.IsArray() || a.Size() % 2) throw std::runtime_error(where + ": \"" + key + "\" is not pairs of numbers");
  for (rapidjson::SizeType i = 0; i < a.Size(); i += 2) {
    // The type tests stand before the GetInt calls, which rapidjson permits only on values of that
    // type.
    if (!a[i].IsInt() || !a[i + 1].IsUint64() || a[i].GetInt() < 0 || a[i].GetInt() >= Histogram::kBuckets)
      throw std::runtime_error(where + ": \"" + key + "\" holds a bucket out of range");
    h.AddBucket(a[i].GetInt(), a[i + 1].GetUint64());
  }
}

}  // namespace

// ---- Histogram ----

void Histogram::Add(double ms) {
  int bucket = 0;
  // For 1 ms, log(1000) / log(1.1) is about 72.5, so the sample goes to bucket 73, which spans
  // about 0.956 to 1.051 ms. Zero, negative and NaN values fail the comparison and stay in bucket
  // 0.
  if (ms >= kLowest) bucket = 1 + static_cast<int>(std::floor(std::log(ms / kLowest) / std::log(kGrowth)));
  // Samples beyond the last edge are counted in the top bucket, which starts at about two hours.
  bucket = std::clamp(bucket, 0, kBuckets - 1);
  ++m_Counts[bucket];
  ++m_Count;
}

// Adding bucket by bucket gives the same counts as feeding all samples into one histogram. m_Count
// must remain the sum of m_Counts, because Percentile derives its rank from it.
void Histogram::Merge(const Histogram& other) {
  for (int i = 0; i < kBuckets; ++i) m_Counts[i] += other.m_Counts[i];
  m_Count += other.m_Count;
}

double Histogram::Percentile(double p) const {
  if (m_Count == 0) return 0;
  // The rank is the 1-based position of the wanted sample: with 10 samples, p = 0.5 gives 5 and p
  // = 0.99 gives 10. The minimum of 1 makes p = 0 select the first bucket that holds a sample, not
  // an empty bucket 0.
  const uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(p * double(m_Count))));
  uint64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += m_Counts[i];
    // The middle is the geometric mean of the two edges, about 1.002 ms for bucket 73. Bucket 0
    // has a lower edge of zero, which would make that mean zero, so half its upper edge is used.
    if (seen >= rank) return i == 0 ? kLowest / 2 : std::sqrt(Lower(i) * Lower(i + 1));
  }
  // Reached only when the rank exceeds the number of samples, as with p above 1.
  return Lower(kBuckets - 1);
}

std::vector<std::pair<int, uint64_t>> Histogram::Buckets() const {
  std::vector<std::pair<int, uint64_t>> out;
  for (int i = 0; i < kBuckets; ++i)
    if (m_Counts[i]) out.emplace_back(i, m_Counts[i]);
  return out;
}

void Histogram::AddBucket(int bucket, uint64_t count) {
  // Ignores an out-of-range bucket silently; ReadBuckets has already thrown for one by the time it
  // calls this.
  if (bucket < 0 || bucket >= kBuckets) return;
  m_Counts[bucket] += count;
  m_Count += count;
}

// ---- progress ----

std::string SwarmProgress::Line() const {
  // Formats the fields as the caller filled them and computes nothing. Only a count of exactly 1
  // drops the plural "s".
  return fmt::format(
      "[swarm] {:.0f} s: {}/{} started, {} running, {} failed, {} done | {:.1f} fps | rtt p50 {:.2f} ms p99 "
      "{:.2f} ms | {:.0f} msg/s | {} error{}",
      elapsed, started, planned, running, failed, done, hz, rttP50, rttP99, messagesPerSecond, errors,
      errors == 1 ? "" : "s");
}

// ---- report ----

void SwarmReport::Aggregate() {
  // Everything accumulated below is cleared first, so calling this again doesn't count a shell
  // twice. Planned, seconds, memory, shard and the run's error list are not derived from perShell
  // and are left alone.
  shells = 0;
  failed = 0;
  sent = received = 0;
  frame = Histogram();
  rtt = Histogram();
  std::vector<double> rates, starts;
  for (const ShellReport& s : perShell) {
    // A shell still waiting was never started, so it adds to no figure, not even the shell count.
    if (s.state == "waiting") continue;
    ++shells;
    if (s.state == "failed") ++failed;
    frame.Merge(s.frame);
    rtt.Merge(s.rtt);
    sent += s.sent;
    received += s.received;
    // A negative start time means the scripts never started. Such a shell still counts as started
    // or failed, but its rate is kept out of the median: rates 9.8 and 10 plus a failed shell's 0
    // would give 9.8 instead of 9.9.
    if (s.startSeconds >= 0) {
      starts.push_back(s.startSeconds);
      rates.push_back(s.hz);
    }
  }
  hz = Median(rates);
  startSecondsP50 = Median(starts);
  // The empty case is handled apart because max_element would return the end iterator, which must
  // not be dereferenced.
  startSecondsMax = starts.empty() ? 0 : *std::max_element(starts.begin(), starts.end());
}

std::string SwarmReport::ToJson() const {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  Int(w, "shells", shells);
  Int(w, "planned", planned);
  Int(w, "failed", failed);
  Str(w, "shard", shard);
  Num(w, "seconds", seconds);
  Num(w, "hz", hz);
  Num(w, "target_hz", targetHz);
  Num(w, "rss_mb", rssMb);
  Num(w, "rss_per_shell_mb", rssPerShellMb);
  Percentiles(w, "rtt_ms", rtt);
  Percentiles(w, "frame_ms", frame);
  Key(w, "start_seconds");
  w.StartObject();
  Num(w, "p50", startSecondsP50);
  Num(w, "max", startSecondsMax);
  w.EndObject();
  Key(w, "messages");
  w.StartObject();
  Int(w, "sent", static_cast<int64_t>(sent));
  Int(w, "received", static_cast<int64_t>(received));
  w.EndObject();
  Key(w, "errors");
  w.StartArray();
  for (const SwarmError& e : errors) {
    w.StartObject();
    Str(w, "shell", e.shell);
    Str(w, "text", e.text);
    w.EndObject();
  }
  w.EndArray();
  Key(w, "per_shell");
  w.StartArray();
  for (const ShellReport& s : perShell) {
    w.StartObject();
    Str(w, "name", s.name);
    Str(w, "data_dir", s.dataDir);
    Str(w, "state", s.state);
    // Left out when empty; FromJson reads a missing failure back as an empty string.
    if (!s.failure.empty()) Str(w, "failure", s.failure);
    Num(w, "start_seconds", s.startSeconds);
    Num(w, "hot_update_seconds", s.hotUpdateSeconds);
    Int(w, "frames", s.frames);
    Num(w, "hz", s.hz);
    Num(w, "lua_mb", s.luaMb);
    Int(w, "sent", static_cast<int64_t>(s.sent));
    Int(w, "received", static_cast<int64_t>(s.received));
    Int(w, "probes", static_cast<int64_t>(s.probes));
    Percentiles(w, "rtt_ms", s.rtt);
    Percentiles(w, "frame_ms", s.frame);
    Key(w, "errors");
    w.StartArray();
    for (const std::string& e : s.errors) w.String(e.c_str(), static_cast<rapidjson::SizeType>(e.size()));
    w.EndArray();
    Int(w, "error_count", static_cast<int64_t>(s.errorCount));
    // These raw counts are what allows a saved report to be merged later without losing precision.
    Buckets(w, "rtt_buckets", s.rtt);
    Buckets(w, "frame_buckets", s.frame);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

SwarmReport SwarmReport::FromJson(const std::string& text) {
  rapidjson::Document doc;
  if (auto parsed = engine::ParseJson(doc, text); !parsed) throw std::runtime_error("not JSON: " + parsed.Describe());
  if (!doc.IsObject()) throw std::runtime_error("not a swarm report: the top level is not an object");
  SwarmReport r;
  // Aggregate replaces this value and `failed` at the end, but both keys are required, and
  // `shells` serves before that as the fallback for a missing "planned".
  r.shells = static_cast<int>(GetNum(doc, "shells", "report"));
  r.failed = static_cast<int>(GetNum(doc, "failed", "report"));
  r.planned = static_cast<int>(OptNum(doc, "planned", r.shells));
  r.seconds = OptNum(doc, "seconds", 0);
  r.targetHz = OptNum(doc, "target_hz", 0);
  r.rssMb = OptNum(doc, "rss_mb", 0);
  r.rssPerShellMb = GetNum(doc, "rss_per_shell_mb", "report");
  r.shard = OptStr(doc, "shard");
  const rapidjson::Value& shells = Member(doc, "per_shell", "report");
  if (!shells.IsArray()) throw std::runtime_error("report: \"per_shell\" is not a list");
  for (rapidjson::SizeType i = 0; i < shells.Size(); ++i) {
    const rapidjson::Value& o = shells[i];
    const std::string where = "report: per_shell[" + std::to_string(i) + "]";
    if (!o.IsObject()) throw std::runtime_error(where + " is not an object");
    ShellReport s;
    s.name = OptStr(o, "name");
    s.dataDir = OptStr(o, "data_dir");
    s.state = OptStr(o, "state");
    // Both are mandatory: Aggregate decides by the state whether a shell counts as started or
    // failed.
    if (s.name.empty() || s.state.empty()) throw std::runtime_error(where + ": no name or state");
    s.failure = OptStr(o, "failure");
    // The -1 fallback marks a start that never happened, so Aggregate leaves the shell out of the
    // medians; 0 would count as an instant start.
    s.startSeconds = OptNum(o, "start_seconds", -1);
    s.hotUpdateSeconds = OptNum(o, "hot_update_seconds", -1);
    s.frames = static_cast<int64_t>(OptNum(o, "frames", 0));
    s.hz = OptNum(o, "hz", 0);
    s.luaMb = OptNum(o, "lua_mb", 0);
    s.sent = static_cast<uint64_t>(OptNum(o, "sent", 0));
    s.received = static_cast<uint64_t>(OptNum(o, "received", 0));
    s.probes = static_cast<uint64_t>(OptNum(o, "probes", 0));
    s.errorCount = static_cast<uint64_t>(OptNum(o, "error_count", 0));
    if (o.HasMember("errors") && o["errors"].IsArray())
      for (const auto& e : o["errors"].GetArray())
        if (e.IsString()) s.errors.push_back(e.GetString());
    ReadBuckets(o, "rtt_buckets", s.rtt, where);
    ReadBuckets(o, "frame_buckets", s.frame, where);
    r.perShell.push_back(std::move(s));
  }
  if (doc.HasMember("errors") && doc["errors"].IsArray())
    for (const auto& e : doc["errors"].GetArray())
      r.errors.push_back(SwarmError{OptStr(e, "shell"), OptStr(e, "text")});
  // Has to follow the loop over the shells. The stored medians, message totals and run-wide
  // percentiles are not read, but recomputed here.
  r.Aggregate();
  return r;
}

SwarmReport SwarmReport::Merge(const std::vector<SwarmReport>& shards) {
  SwarmReport m;
  double weighted = 0;
  int weight = 0;
  for (const SwarmReport& r : shards) {
    m.planned += r.planned;
    // The longest run is taken, not the sum, while planned shells and memory add up.
    m.seconds = std::max(m.seconds, r.seconds);
    m.targetHz = std::max(m.targetHz, r.targetHz);
    m.rssMb += r.rssMb;
    // Weights each report's memory per shell by its shell count: 10 shells at 20 MB and 30 at 24
    // MB give 920 / 40 = 23 MB, where a plain average would say 22.
    weighted += r.rssPerShellMb * r.shells;
    weight += r.shells;
    m.errors.insert(m.errors.end(), r.errors.begin(), r.errors.end());
    m.perShell.insert(m.perShell.end(), r.perShell.begin(), r.perShell.end());
    m.shard += (m.shard.empty() ? "" : ",") + r.shard;
  }
  m.rssPerShellMb = weight ? weighted / weight : 0;
  // Supplies the shell, failure and message counts, which the loop doesn't add, and takes the
  // medians over all shells together.
  m.Aggregate();
  return m;
}

std::string SwarmReport::Summary() const {
  std::string s = fmt::format(
      "[swarm] {} of {} shells started, {} failed, in {:.1f} s\n"
      "[swarm] frames: {:.1f} a second per shell (median, target {:.0f}); step p50 {:.2f} ms, p99 {:.2f} ms\n"
      "[swarm] session: {} messages sent, {} received; round trips p50 {:.2f} ms, p99 {:.2f} ms ({} probes)\n"
      "[swarm] start-up: p50 {:.2f} s, slowest {:.2f} s; memory {:.1f} MB per shell ({:.0f} MB in all)\n",
      shells, planned, failed, seconds, hz, targetHz, frame.Percentile(0.5), frame.Percentile(0.99), sent,
      received, rtt.Percentile(0.5), rtt.Percentile(0.99), rtt.count(), startSecondsP50, startSecondsMax,
      rssPerShellMb, rssMb);
  // Lists at most ten errors: 13 give ten lines and "and 3 more errors", while exactly ten give no
  // closing line.
  const size_t shown = std::min<size_t>(errors.size(), 10);
  for (size_t i = 0; i < shown; ++i) s += "[swarm] error " + errors[i].shell + ": " + errors[i].text + "\n";
  if (errors.size() > shown) s += fmt::format("[swarm] ... and {} more errors\n", errors.size() - shown);
  return s;
}

}  // namespace shoal::tools
