/*
 * Runs many shells in one process on a small pool of worker threads. Start puts the shells into a
 * heap ordered by due time; a worker takes the earliest, steps it with the queue unlocked and puts
 * it back until it has ended. While it is out of the heap no other worker can touch it, so most of
 * its state needs no lock. The first step builds the app, later ones run a frame and then check
 * progress, failures and the end. A reporter thread reads the figures under each shell's own lock.
 * Start may run once, and figures are final only after Wait.
 */
#include "tools/swarm/Swarm.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/web/WebViewBackend.h"
#include "hotupdate/CheckResource.h"
#include "lua/LuaEnv.h"
#include "net/Crypto.h"
#include "net/NetworkService.h"
#include "resources/LocalStart.h"
#include "scriptapi/LCC.h"
#include "startup/Main.h"
#include "startup/ShellComponents.h"

namespace fs = std::filesystem;

namespace shoal::tools {

namespace {

// Server messages begin with the head {"Opcode (the session's framing), so the probe does too; Opcode 0
// is no game message.
constexpr const char* kProbePrefix = "{\"Opcode\":0,\"SwarmProbe\":";
// Bounds the text kept for each shell; the count goes on, so 25 errors leave 20 lines and a count
// of 25.
constexpr size_t kErrorsKept = 20;

// The second number of statm is the resident size in pages: 25600 pages of 4096 bytes give 100 MB.
// An unreadable file gives 0.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Takes a copy, so sorting leaves the caller's order alone. {9, 11, 10} gives 10, {8, 10} gives 9,
// and no values give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool IsProbe(const std::string& text) { return text.rfind(kProbePrefix, 0) == 0; }

// The first error lines of one shell's log, and how many there were; optionally every line to a file.
class ShellLogSink : public engine::LogSink {
 public:
  explicit ShellLogSink(std::shared_ptr<engine::FileLogSink> file) : m_File(std::move(file)) {}
  void Write(engine::LogLevel level, std::string_view message) override {
    // The file gets every level, and is written before the lock is taken, so a slow disk does not
    // hold up readers of the error count.
    if (m_File) m_File->Write(level, message);
    if (level != engine::LogLevel::Error) return;
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Count;
    if (m_Errors.size() < kErrorsKept) m_Errors.emplace_back(message);
  }
  // Copies both under one lock, so the lines and the count belong to the same moment.
  void Read(std::vector<std::string>& errors, uint64_t& count) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    errors = m_Errors;
    count = m_Count;
  }
  uint64_t count() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Count;
  }

 private:
  std::shared_ptr<engine::FileLogSink> m_File;
  mutable std::mutex m_Lock;
  std::vector<std::string> m_Errors;
  uint64_t m_Count = 0;
};

// Null until the scene holds one, so WatchShell asks again after each step.
Main* FindMain(engine::Scene& scene) {
  for (engine::SceneObject* o : scene.objects())
    if (Main* m = o->GetComponent<Main>()) return m;
  return nullptr;
}

// The session component when the scripts made one (never makes it).
NetworkService* SessionOf(engine::App& app) {
  NetworkService::Statics* s = app.Find<NetworkService::Statics>();
  return s ? s->_instance.get() : nullptr;
}

// Links (else copies) every file of `from` into `to`, but the preferences, crash reports and log of
// the shell that downloaded them: the downloaded content, shared read-only. Every write of the shell
// replaces a file atomically (a new file renamed over the link), so no shell changes another's copy.
void LinkContent(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), from, ec);
    const std::string first = rel.begin()->string();
    // The first part of the path decides, so "prefs.db-journal" is left out along with "prefs.db",
    // while a file of that name in a subfolder is linked.
    if (first.rfind("prefs.db", 0) == 0 || first == "crashes" || first == "shell.log") {
      // Files below a skipped folder begin with the same part and would be skipped too; this only
      // saves the walk.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / rel;
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else if (it->is_regular_file(ec)) {
      fs::create_directories(target.parent_path(), ec);
      std::error_code linkError;
      // Linking fails across file systems or where the target exists already; the file is then
      // copied over it. The separate error code keeps this expected failure out of the loop's
      // condition.
      fs::create_hard_link(it->path(), target, linkError);
      if (linkError) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    }
  }
}

}  // namespace

// Five digits are the least, not the most: index 123456 with "bot-" gives "bot-123456".
std::string SwarmPlayerName(const std::string& prefix, int index) { return fmt::format("{}{:05d}", prefix, index); }

struct Swarm::Shell {
  int local = 0;  // index in this process
  std::string name;
  fs::path data;
  double startAt = 0;  // planned start, seconds after the swarm's (or, warm, the first shell's) start
  double due = 0;      // next step, seconds since the swarm's start

  // Owned by whichever worker steps the shell (one at a time).
  std::unique_ptr<engine::App> app;
  std::shared_ptr<ShellLogSink> sink;
  engine::Ref<Main> main;
  // Seconds since the swarm's start, -1 for not yet. The worker writes them under `lock` because
  // the reporter reads them, but may read them without it, being the only writer.
  double createdAt = -1, checkAt = -1, runningAt = -1, lastStepAt = -1;
  // These run on different clocks: the consent on the app's own time, the probe on the swarm's.
  double nextConsent = 0, nextProbe = 0;
  double playStart = -1;  // when its scripts started, on its own clock
  // `wrapped`: the receive observer is in place. `quitting`: the quit was asked for, so a
  // disconnect is no failure. `ended`: the shell never goes back into the queue.
  bool wrapped = false, quitting = false, ended = false;
  std::string failWhy;  // set by the entry-point wrappers, acted on after the step

  // Read by the reporter: under `lock`.
  mutable std::mutex lock;
  std::string state = "waiting";
  std::string failure;
  Histogram frame, rtt;
  int64_t frames = 0, runFrames = 0;
  double luaMb = 0;
  std::vector<std::string> errors;
  uint64_t errorCount = 0;
  // Probe in flight: its number and when it went (steady clock); 0: none.
  int64_t probeSeq = 0, probeOut = 0;
  std::chrono::steady_clock::time_point probeSentAt;

  // Atomic, so the reporter can add them up without taking each shell's lock.
  std::atomic<uint64_t> sent{0}, received{0};  // game messages (the session's, less the probes)
  std::atomic<uint64_t> probesSent{0};
  std::atomic<uint64_t> echoes{0};              // probe echoes received
};

Swarm::Swarm(SwarmOptions options) : m_Options(std::move(options)) {}

// Workers are joined before the reporter is told to stop, and both before the shells are freed,
// since both use them. Without a Start, Wait returns at once and there is nothing to join.
Swarm::~Swarm() {
  Stop();
  Wait();
  for (std::thread& t : m_Workers)
    if (t.joinable()) t.join();
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Set under the lock, so the reporter cannot miss the wake-up between testing the flag and
    // falling asleep.
    m_Stopping = true;
  }
  m_Done.notify_all();
  if (m_Reporter.joinable()) m_Reporter.join();
}

double Swarm::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
}

void Swarm::Start() {
  const SwarmOptions& o = m_Options;
  if (m_Started) throw std::logic_error("the swarm has started already");
  if (o.shells < 1) throw std::invalid_argument("the number of shells must be 1 or more");
  // Written as a negated range so that NaN, which fails every comparison, is refused too; the
  // ramp's test does the same.
  if (!(o.hz > 0 && o.hz <= 1000)) throw std::invalid_argument("--hz must be more than 0 and at most 1000");
  if (o.threads < 0) throw std::invalid_argument("--threads must be 0 (the cores) or more");
  if (!(o.ramp >= 0) || !std::isfinite(o.ramp)) throw std::invalid_argument("--ramp must be 0 or more seconds");
  if (o.shards < 1 || o.shard < 0 || o.shard >= o.shards)
    throw std::invalid_argument(fmt::format("--shard {}/{}: I must lie in 0..N-1", o.shard, o.shards));
  if (o.package.empty() || !fs::exists(o.package))
    throw std::invalid_argument("the application package " + o.package.string() + " does not exist");
  if (o.root.empty()) throw std::invalid_argument("no folder for the shells' data");
  std::error_code ec;
  fs::create_directories(o.root, ec);
  if (ec) throw std::invalid_argument("the data folder " + o.root.string() + ": " + ec.message());

  // Without TZ the C library reads the zone's name anew at every mktime (the archives' dates), freeing
  // and copying it behind a lock of its own that the race checker cannot see; named, the same zone
  // the system uses is read once. Set before any worker runs.
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
  // Now() counts from here, so it must be set before any thread runs.
  m_Start = std::chrono::steady_clock::now();
  // Taken before the shared crypto context exists, so that memory counts towards the shells.
  m_BaseRssMb = ResidentMb();
  m_Crypto = std::make_shared<net::CryptoContext>();
  for (int i = 0; i < o.shells; ++i) {
    auto s = std::make_unique<Shell>();
    s->local = i;
    // Names stay unique across shards: shard 2 with 64 shells gives its shell 5 the index 2 * 64 +
    // 5 = 133, "bot-00133".
    s->name = SwarmPlayerName(o.namePrefix, o.shard * o.shells + i);
    s->data = fs::absolute(o.root / s->name);
    // A ramp of 10 s over 4 shells starts them at 0, 2.5, 5 and 7.5 s.
    s->startAt = o.shells > 1 ? o.ramp * i / o.shells : 0;
    s->due = s->startAt;
    m_Shells.push_back(std::move(s));
  }
  // The standard heap keeps its largest element in front, so the comparison is reversed to bring
  // the earliest due time there. Work must use the same order, or the heap breaks.
  auto later = [](const Shell* a, const Shell* b) { return a->due > b->due; };
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& s : m_Shells) m_Due.push_back(s.get());
    std::make_heap(m_Due.begin(), m_Due.end(), later);
    m_Started = true;
  }
  // hardware_concurrency may return 0 when the number is unknown. More threads than shells would
  // be idle, as a shell is stepped by one thread at a time.
  int threads = o.threads > 0 ? o.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, o.shells);
  for (int i = 0; i < threads; ++i) m_Workers.emplace_back([this] { Work(); });
  m_Reporter = std::thread([this] { Tick(); });
}

// Only sets the flag and wakes the workers; Wait is what waits for the shells. The flag is not
// reset, so after a Stop before Start no shell is created.
void Swarm::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Quitting = true;
  }
  m_Wake.notify_all();
}

bool Swarm::finished() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Both tests are needed: a shell being stepped is out of the heap and may come back. A swarm
  // that was not started counts as finished.
  return !m_Started || (m_Due.empty() && m_Busy == 0);
}

bool Swarm::Wait(double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(m_Lock);
  auto done = [&] { return !m_Started || (m_Due.empty() && m_Busy == 0); };
  if (timeoutSeconds < 0) {
    m_Done.wait(lock, done);
    return true;
  }
  return m_Done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), done);
}

// ---- the workers ----

void Swarm::Work() {
  auto later = [](const Shell* a, const Shell* b) { return a->due > b->due; };
  const double period = 1.0 / m_Options.hz;
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    // With a shell still being stepped the queue may fill again, so the worker sleeps. With none,
    // everything has ended: it wakes the waiters and the other workers, which then leave the same
    // way.
    if (m_Due.empty()) {
      if (m_Busy == 0) {
        m_Done.notify_all();
        m_Wake.notify_all();
        return;
      }
      m_Wake.wait(lock);
      continue;
    }
    Shell* s = m_Due.front();
    const double now = Now();
    const bool quitting = m_Quitting;
    // A shell without an app is dropped at once on a quit, whatever its due time; one with an app
    // still waits for its next frame.
    if (s->due > now && !(quitting && !s->app)) {
      // A wake-up may come early because another shell was queued, so the loop looks at the front
      // again instead of going on with this one.
      m_Wake.wait_for(lock, std::chrono::duration<double>(s->due - now));
      continue;
    }
    std::pop_heap(m_Due.begin(), m_Due.end(), later);
    m_Due.pop_back();
    // Raised before the lock is dropped; otherwise finished() could see an empty queue and nobody
    // busy while this shell is still running.
    ++m_Busy;
    lock.unlock();

    if (quitting && !s->app) {
      s->ended = true;  // never started: stays "waiting"
    } else if (!s->app && s->local > 0 && !m_Options.cold && !m_Options.scripts && !m_FirstReady) {
      s->due = Now() + 0.05;  // warm: waits for the first shell's content
    } else {
      if (quitting && s->app && !s->quitting) {
        // The app must be current for the quit, which the step below then delivers. `quitting` is
        // set first so that the closing session is not taken for a lost one.
        engine::App::Scope scope(*s->app);
        s->quitting = true;
        s->app->Quit(0);
      }
      StepShell(*s);
      if (!m_Options.fixedClock) {
        // Counting from the due time, not from now, keeps the rate from drifting. At 10 Hz a frame
        // due at 5.0 is followed by one at 5.1; if it is 5.15 by then that one runs at once, but
        // at 5.3 it is more than a period late and due becomes 5.3.
        s->due += period;
        if (s->due < Now() - period) s->due = Now();  // behind by more than a frame: frames are dropped
      } else {
        // Due at once, but behind the shells that have waited longer, so they take turns.
        s->due = Now();
      }
    }

    lock.lock();
    --m_Busy;
    if (!s->ended) {
      m_Due.push_back(s);
      std::push_heap(m_Due.begin(), m_Due.end(), later);
    }
    m_Wake.notify_one();
  }
}

// The first call only creates the app; frames begin with the next. A failed creation ends this
// shell and leaves the others running.
void Swarm::StepShell(Shell& s) {
  if (!s.app) {
    try {
      CreateShell(s);
    } catch (const std::exception& e) {
      EndShell(s, true, std::string("cannot start: ") + e.what());
    }
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  s.app->Step();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    s.lastStepAt = Now();
    ++s.frames;
    // Start-up frames stay out of the histogram. runningAt is set after the step in WatchShell, so
    // runFrames counts just the frames after it and fits the span from runningAt to lastStepAt.
    if (s.runningAt >= 0) {
      ++s.runFrames;
      s.frame.Add(ms);
    }
  }
  WatchShell(s);
}

// Reached only once m_FirstReady is set, so the first shell has either recorded runningAt or
// failed. Its lock is dropped before the linking, which can take long and would block the
// reporter.
void Swarm::Seed(Shell& s) {
  const Shell& first = *m_Shells.front();
  {
    std::lock_guard<std::mutex> lock(first.lock);
    if (first.runningAt < 0) return;  // it did not get its content: each shell downloads its own
  }
  LinkContent(first.data, s.data);
}

// Throws on failure, which StepShell turns into a failed shell. The folder and its linked content
// come before the app, so the app finds them when it starts.
void Swarm::CreateShell(Shell& s) {
  const SwarmOptions& o = m_Options;
  std::error_code ec;
  fs::create_directories(s.data, ec);
  if (ec) throw std::runtime_error("data folder " + s.data.string() + ": " + ec.message());
  if (s.local > 0 && !o.cold && !o.scripts) Seed(s);
  {
    std::lock_guard<std::mutex> lock(s.lock);
    s.createdAt = Now();
    s.state = "starting";
  }
  std::shared_ptr<engine::FileLogSink> file;
  if (o.logs) {
    file = std::make_shared<engine::FileLogSink>((s.data / "shell.log").string());
    if (!file->ok()) throw std::runtime_error(file->error());
  }
  {
    std::lock_guard<std::mutex> lock(s.lock);  // the reporter counts its errors
    s.sink = std::make_shared<ShellLogSink>(file);
  }

  engine::AppOptions ao;
  ao.manualClock = o.fixedClock;
  ao.manualStep = 1.0 / o.hz;
  ao.pacedByCaller = true;
  ao.dataDir = s.data;
  ao.packagePath = fs::absolute(o.package);
  // The app becomes current on this thread as it is made: only for as long as this function runs.
  engine::App::Scope none(nullptr);
  s.app = std::make_unique<engine::App>(ao);
  engine::App& app = *s.app;
  engine::App::Scope scope(app);
  // Added right after the app is made, so that errors of the start-up below are counted. Settings,
  // bot name and crypto context also go in before the scene loads.
  app.log().AddSink(s.sink);
  app.Get<engine::WebViewSettings>().headless = true;
  if (o.settings) AppConstants::ApplySettings(*o.settings);
  LCC::SetBot(app, s.name);
  net::CryptoContext::ShareWith(app, m_Crypto);
  if (o.scripts) {
    CheckResource::LuaFileData() = *o.scripts;
    Main::statics().skipResourceCheck = true;
  }
  LoadStartupScene(app);
  if (o.scripts) StartResourcesLocally();
  s.nextConsent = o.consentAt;
}

// After every step: the start's progress, failures, the consent press, the end of the run, probes.
void Swarm::WatchShell(Shell& s) {
  engine::App& app = *s.app;
  engine::App::Scope scope(app);
  const SwarmOptions& o = m_Options;
  if (app.quitRequested()) {
    // The quit was delivered in this step, unless a script failed first.
    EndShell(s, !s.failWhy.empty(), s.failWhy);
    // EndShell has destroyed the app, so nothing below may run; the failure branch further down
    // returns for the same reason.
    return;
  }
  if (!s.main) s.main = FindMain(app.scene());
  Main* main = s.main.get();
  Observe(s);
  const double now = Now();
  if (main) {
    const Main::Stage stage = main->stage();
    if (stage == Main::Stage::CheckingResources && s.checkAt < 0 && !o.scripts) {
      std::lock_guard<std::mutex> lock(s.lock);
      s.checkAt = now;
    }
    if (stage == Main::Stage::WaitingForConsent && app.time().time >= s.nextConsent) {
      // Pressed again each second of app time while the stage lasts, so a press before the button
      // is ready does no harm: about 0.5, 1.5, 2.5 s with the default.
      engine::EventSystem::Current().QueuePress(o.consentPath);
      s.nextConsent = app.time().time + 1;
    }
    // Runs once per shell, guarded by runningAt; a second pass would wrap the callbacks twice.
    if (stage == Main::Stage::Running && s.runningAt < 0) {
      {
        std::lock_guard<std::mutex> lock(s.lock);
        s.runningAt = now;
        s.state = "running";
      }
      // Set after runningAt, which Seed reads to tell whether there is content to link.
      if (s.local == 0) m_FirstReady = true;
      // The entry points: script errors and a lost session fail the shell, probes stay out of sight.
      Shell* self = &s;
      // Keeps the first error as the reason and throws it on, so the app handles it as it would
      // without the wrapper. The shell is ended after the step, not here, because the app is still
      // running the callback.
      auto guard = [self](std::function<void()>& fn) {
        if (!fn) return;
        fn = [inner = fn, self] {
          try {
            inner();
          } catch (const std::exception& e) {
            if (self->failWhy.empty()) self->failWhy = std::string("script error: ") + e.what();
            throw;
          }
        };
      };
      guard(main->updateCB);
      guard(main->fixUpdateCB);
      guard(main->reloginCB);
      main->socketReciveCB = [inner = main->socketReciveCB, self](const std::string& text) {
        if (IsProbe(text) || !inner) return;
        try {
          inner(text);
        } catch (const std::exception& e) {
          if (self->failWhy.empty()) self->failWhy = std::string("script error: ") + e.what();
          throw;
        }
      };
      main->socketSendedCB = [inner = main->socketSendedCB](int64_t key) {
        // Probe sends with its number negated as the key, so probe 7 comes back as -7 and is kept
        // from the scripts.
        if (key < 0) return;  // a probe
        if (inner) inner(key);
      };
      main->socketStateCB = [inner = main->socketStateCB, self](const std::string& state) {
        if (state == "disconnected" && !self->quitting && self->failWhy.empty())
          self->failWhy = "session lost (disconnected)";
        if (inner) inner(state);
      };
    }
    if (stage == Main::Stage::ScriptsFailed) s.failWhy = "the scripts did not start (main failed to load)";
    if (stage == Main::Stage::Stopped) s.failWhy = "the start stopped (a package update, or no resource check)";
    if (main->luaMainEnv) {
      // Lua gives this count in KB: 2048 becomes 2 MB.
      const double mb = lua_gc(main->luaMainEnv->state(), LUA_GCCOUNT, 0) / 1024.0;
      std::lock_guard<std::mutex> lock(s.lock);
      s.luaMb = mb;
    }
  }
  // Measured in real time from the creation of the app, even with the fixed clock, so a start that
  // hangs still ends.
  if (s.runningAt < 0 && now - s.createdAt > o.startTimeout)
    s.failWhy = fmt::format("the scripts did not start within {:.0f} s", o.startTimeout);
  if (!s.failWhy.empty()) {
    if (s.local == 0) m_FirstReady = true;
    EndShell(s, true, s.failWhy);
    return;
  }
  if (s.runningAt >= 0 && s.playStart < 0) s.playStart = o.fixedClock ? app.time().time : now;
  // Stays -1 until the scripts run, so even a run of 0 seconds does not quit before they have
  // started.
  const double played = s.playStart < 0 ? -1 : (o.fixedClock ? app.time().time : now) - s.playStart;
  if (o.seconds >= 0 && played >= o.seconds && !s.quitting) {
    s.quitting = true;
    // Takes effect in the next step, after which the test at the top of WatchShell ends the shell.
    app.Quit(0);
  }
  if (s.runningAt >= 0 && o.probeEvery > 0) Probe(s);
}

// The session counts probes as messages, so they are taken off: 10 sent with 3 probes gives 7. The
// counters are read one after another and unsigned, so a probe count that is ahead gives 0 instead
// of wrapping to a huge number.
void Swarm::Count(Shell& s, const NetworkService& net) {
  const uint64_t probes = s.probesSent.load(), echoes = s.echoes.load();
  const uint64_t sent = net.messagesSent(), received = net.messagesReceived();
  s.sent = sent > probes ? sent - probes : 0;
  s.received = received > echoes ? received - echoes : 0;
}

// Called after every step because the session appears only when the scripts make it. The counts
// are renewed each time, the observer is set once.
void Swarm::Observe(Shell& s) {
  NetworkService* net = SessionOf(*s.app);
  if (!net) return;
  Count(s, *net);
  if (!s.wrapped) {
    s.wrapped = true;
    Shell* self = &s;
    net->SetReceiveObserver([self](const std::string& text) {
      if (!IsProbe(text)) return;
      self->echoes.fetch_add(1);
      // Taken before the lock, so waiting for it does not lengthen the round trip.
      const auto at = std::chrono::steady_clock::now();
      // Reads the digits after the prefix and stops at the brace: {"Opcode":0,"SwarmProbe":12}
      // gives 12.
      const int64_t seq = std::atoll(text.c_str() + std::char_traits<char>::length(kProbePrefix));
      std::lock_guard<std::mutex> lock(self->lock);
      // Only the echo of the probe in flight is timed. Text without a number reads as 0, which
      // must not match a probeOut of 0, meaning none.
      if (seq != self->probeOut || seq == 0) return;
      self->rtt.Add(std::chrono::duration<double, std::milli>(at - self->probeSentAt).count());
      self->probeOut = 0;
    });
  }
}

void Swarm::Probe(Shell& s) {
  NetworkService* net = SessionOf(*s.app);
  if (!net || !net->HasKey()) return;
  const double now = Now();
  if (now < s.nextProbe) return;
  s.nextProbe = now + m_Options.probeEvery;
  int64_t seq;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.probeOut != 0) return;  // the last one is still out (the next try is a period later)
    seq = ++s.probeSeq;
    // Recorded before the send, since the echo may arrive before SendWithNotify has returned.
    s.probeOut = seq;
    s.probeSentAt = std::chrono::steady_clock::now();
  }
  try {
    const uint64_t before = net->messagesSent();
    net->SendWithNotify(-seq, kProbePrefix + std::to_string(seq) + "}");
    // Counted only when the session's own counter moved, because Count subtracts this number from
    // it.
    if (net->messagesSent() > before) ++s.probesSent;
  } catch (const std::exception& e) {
    engine::LogError(std::string("[swarm] probe not sent: ") + e.what());
  }
}

// The single way out for a shell that has an app or failed to get one. Setting `ended` keeps Work
// from queueing it again.
void Swarm::EndShell(Shell& s, bool failed, const std::string& why) {
  s.ended = true;
  if (s.local == 0) m_FirstReady = true;  // the others go on, from their own downloads when it has none
  if (s.app) {
    {
      engine::App::Scope scope(*s.app);
      // Sends completed in the last step, whose keys no frame handed over.
      if (NetworkService* net = SessionOf(*s.app)) {
        // The observer is removed and the last counts are taken while the session still exists.
        net->SetReceiveObserver(nullptr);
        Count(s, *net);
      }
    }
    engine::App::Scope none(nullptr);
    s.app.reset();  // the quit path (OnApplicationQuit) runs here when it has not yet
  }
  std::vector<std::string> errors;
  uint64_t count = 0;
  // Read after the app is gone, so errors logged while quitting are included; the shell's own
  // reference keeps the sink alive. It is null when creation failed before making one.
  if (s.sink) s.sink->Read(errors, count);
  // Taken only now, as destroying the app under it would block the reporter meanwhile.
  std::lock_guard<std::mutex> lock(s.lock);
  s.state = failed ? "failed" : "done";
  s.failure = why;
  s.errors = std::move(errors);
  s.errorCount = count;
}

// ---- the reporter ----

void Swarm::Tick() {
  uint64_t lastMessages = 0;
  double lastAt = 0;
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    const bool done = m_Stopping || (m_Due.empty() && m_Busy == 0);
    // Dropped while sampling, so the workers keep the queue moving and the progress callback may
    // itself call Stop() or finished().
    lock.unlock();
    SwarmProgress p = Progress();
    {
      std::lock_guard<std::mutex> rss(m_RssLock);
      // Counts shells still starting as well: 8 started, 5 running, 1 failed and 1 done leave 6
      // alive.
      const int alive = p.running + (p.started - p.running - p.failed - p.done);
      // Keeps the sample with the most shells alive, the later one on a tie, so the figure does
      // not sink as shells quit. 1000 MB over a base of 200 with 40 alive gives 20 MB each.
      if (alive > 0 && alive >= m_RssAlive) {
        m_RssAlive = alive;
        m_RssMb = std::max(0.0, ResidentMb() - m_BaseRssMb);
        m_RssPerShellMb = m_RssMb / alive;
      }
    }
    uint64_t messages = 0;
    for (auto& s : m_Shells) messages += s->sent.load() + s->received.load();
    const double now = Now();
    p.messagesPerSecond = now > lastAt ? double(messages - lastMessages) / (now - lastAt) : 0;
    lastMessages = messages;
    lastAt = now;
    if (m_Options.progress && !done) m_Options.progress(p);
    lock.lock();
    if (done) return;
    // Only m_Stopping ends this wait early; the end of the last shell is noticed at the next
    // one-second turn.
    m_Done.wait_for(lock, std::chrono::seconds(1), [&] { return m_Stopping; });
  }
}

// Locks the shells one after another, so the figures are close in time but not from a single
// instant.
SwarmProgress Swarm::Progress() const {
  SwarmProgress p;
  p.elapsed = m_Started ? Now() : 0;
  p.planned = int(m_Options.shells);
  std::vector<double> rates;
  Histogram rtt;
  for (const auto& s : m_Shells) {
    std::lock_guard<std::mutex> lock(s->lock);
    if (s->state == "waiting") continue;
    ++p.started;
    if (s->state == "running") {
      ++p.running;
      const double span = s->lastStepAt - s->runningAt;
      // A span of half a second or less holds too few frames for a steady rate: about 5 at 10 Hz.
      if (span > 0.5) rates.push_back(double(s->runFrames) / span);
    }
    if (s->state == "failed") ++p.failed;
    if (s->state == "done") ++p.done;
    rtt.Merge(s->rtt);
    // A shell that has ended has its count copied by EndShell; for one still alive it is read from
    // the sink, which may not exist yet.
    p.errors += s->state == "failed" || s->state == "done" ? s->errorCount : (s->sink ? s->sink->count() : 0);
  }
  p.hz = Median(rates);
  p.rttP50 = rtt.Percentile(0.5);
  p.rttP99 = rtt.Percentile(0.99);
  return p;
}

SwarmReport Swarm::Report() const {
  SwarmReport r;
  r.planned = m_Options.shells;
  r.seconds = m_Started ? Now() : 0;
  r.targetHz = m_Options.hz;
  r.shard = fmt::format("{}/{}", m_Options.shard, m_Options.shards);
  {
    std::lock_guard<std::mutex> rss(const_cast<std::mutex&>(m_RssLock));
    r.rssMb = m_RssMb;
    r.rssPerShellMb = m_RssPerShellMb;
  }
  for (const auto& s : m_Shells) {
    ShellReport out;
    std::lock_guard<std::mutex> lock(s->lock);
    out.name = s->name;
    out.dataDir = s->data.string();
    out.state = s->state;
    out.failure = s->failure;
    // A shell that never ran keeps the default times; subtracting its -1 marks would give false
    // ones. The start counts from the shell's creation, so the ramp is left out: created at 5,
    // running at 8.5 gives 3.5 s.
    if (s->runningAt >= 0) {
      out.startSeconds = s->runningAt - s->createdAt;
      if (s->checkAt >= 0) out.hotUpdateSeconds = s->runningAt - s->checkAt;
      const double span = s->lastStepAt - s->runningAt;
      out.hz = span > 0 ? double(s->runFrames) / span : 0;
    }
    out.frames = s->frames;
    out.luaMb = s->luaMb;
    out.sent = s->sent.load();
    out.received = s->received.load();
    out.probes = s->probesSent.load();
    out.frame = s->frame;
    out.rtt = s->rtt;
    out.errors = s->errors;
    out.errorCount = s->errorCount;
    // The reason for the failure goes in ahead of the shell's log lines.
    if (!s->failure.empty()) r.errors.push_back(SwarmError{s->name, s->failure});
    for (const std::string& e : s->errors) r.errors.push_back(SwarmError{s->name, e});
    r.perShell.push_back(std::move(out));
  }
  // Comes last, as the totals need every shell's entry.
  r.Aggregate();
  return r;
}

}  // namespace shoal::tools
