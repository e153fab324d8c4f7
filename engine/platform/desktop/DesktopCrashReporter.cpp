#include "engine/platform/desktop/DesktopCrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <typeinfo>

#include <cxxabi.h>

#include "engine/core/App.h"
#include "engine/platform/Paths.h"

namespace engine {

namespace {

// ---- process-wide handler state (see the class comment) ----
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kText = 512;
struct HandlerState {
  std::atomic<const DesktopCrashReporter*> owner{nullptr};
  char dir[4096] = {};
  char appId[kText] = {};
  char userId[kText] = {};
  struct sigaction previous[sizeof(kSignals) / sizeof(kSignals[0])] = {};
  std::terminate_handler previousTerminate = nullptr;
  std::atomic<bool> reporting{false};
  bool installed = false;
  // The handlers run on a stack of their own, so a stack overflow (SIGSEGV on the guard page, with no
  // stack left to run a handler on) is reported like any other crash. Set for the thread that
  // enables the handler: the main thread, whose scripts and document walks are what can recurse.
  alignas(16) char altStack[128 * 1024] = {};
  stack_t previousAltStack = {};
  bool altStackSet = false;
};
HandlerState g_Crash;  // NOLINT: process-wide by nature of signal handlers
// Apps on several threads of one process (a load tool's shells) install, publish and let go of the
// one handler state under this lock; the handlers themselves only read it.
std::mutex g_CrashLock;  // NOLINT: guards g_Crash

void CopyText(char* dst, size_t cap, std::string_view src) {
  size_t n = std::min(cap - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Async-signal-safe output helpers.
void Put(int fd, const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}
void PutNumber(int fd, long long v) {
  char buf[32];
  int i = 31;
  buf[i] = '\0';
  bool neg = v < 0;
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (neg) buf[--i] = '-';
  Put(fd, buf + i);
}
const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// Writes one report; `cause` and `detail` are plain texts. Safe inside a signal handler.
void WriteReport(const char* kind, const char* cause, const char* detail) {
  if (!g_Crash.dir[0]) return;
  char path[4096 + 96];
  size_t n = std::strlen(g_Crash.dir);
  std::memcpy(path, g_Crash.dir, n);
  const char* stem = "/crash_";
  std::memcpy(path + n, stem, 7);
  n += 7;
  // crash_<unix time>_<pid>.txt
  char num[32];
  int k = 31;
  num[k] = '\0';
  unsigned long long t = static_cast<unsigned long long>(time(nullptr));
  do {
    num[--k] = static_cast<char>('0' + t % 10);
    t /= 10;
  } while (t && k > 0);
  std::memcpy(path + n, num + k, 31 - k);
  n += 31 - k;
  path[n++] = '_';
  k = 31;
  unsigned long long p = static_cast<unsigned long long>(getpid());
  do {
    num[--k] = static_cast<char>('0' + p % 10);
    p /= 10;
  } while (p && k > 0);
  std::memcpy(path + n, num + k, 31 - k);
  n += 31 - k;
  std::memcpy(path + n, ".txt", 5);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  Put(fd, "kind: ");
  Put(fd, kind);
  Put(fd, "\ncause: ");
  Put(fd, cause);
  if (detail && detail[0]) {
    Put(fd, "\nmessage: ");
    Put(fd, detail);
  }
  Put(fd, "\nappId: ");
  Put(fd, g_Crash.appId);
  Put(fd, "\nuserId: ");
  Put(fd, g_Crash.userId);
  Put(fd, "\npid: ");
  PutNumber(fd, getpid());
  Put(fd, "\ntime: ");
  PutNumber(fd, static_cast<long long>(time(nullptr)));
  Put(fd, "\nbacktrace:\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, fd);
  Put(fd, "end\n");
  fsync(fd);
  close(fd);
}

void OnSignal(int sig, siginfo_t*, void*) {
  if (!g_Crash.reporting.exchange(true)) WriteReport("signal", SignalName(sig), nullptr);
  // Let the default action end the process (and dump core if so configured).
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnTerminate() {
  if (!g_Crash.reporting.exchange(true)) {
    std::string cause = "std::terminate", detail;
    if (auto ep = std::current_exception()) {
      const std::type_info* ti = abi::__cxa_current_exception_type();
      int status = 0;
      char* demangled = ti ? abi::__cxa_demangle(ti->name(), nullptr, nullptr, &status) : nullptr;
      cause = std::string("uncaught exception ") + (demangled ? demangled : (ti ? ti->name() : "?"));
      std::free(demangled);
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        detail = e.what();
      } catch (...) {
      }
    }
    WriteReport("exception", cause.c_str(), detail.c_str());
  }
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

DesktopCrashReporter::DesktopCrashReporter(App& app) : m_App(app) {}

DesktopCrashReporter::~DesktopCrashReporter() {
  std::lock_guard<std::mutex> lock(g_CrashLock);
  if (g_Crash.owner.load() != this) return;
  g_Crash.owner = nullptr;
  g_Crash.dir[0] = '\0';
  if (g_Crash.installed) {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_Crash.previous[i], nullptr);
    std::set_terminate(g_Crash.previousTerminate);
    g_Crash.installed = false;
  }
  if (g_Crash.altStackSet) {
    stack_t current{};
    // Only this thread's own stack is ours to put back, and only while it is not in use.
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_Crash.altStack &&
        !(current.ss_flags & SS_ONSTACK)) {
      sigaltstack(&g_Crash.previousAltStack, nullptr);
      g_Crash.altStackSet = false;
    }
  }
}

void DesktopCrashReporter::Init(std::string_view appId) {
  m_AppId = std::string(appId);
  std::lock_guard<std::mutex> lock(g_CrashLock);
  Publish();
}

void DesktopCrashReporter::SetUserId(std::string_view userId) {
  m_UserId = std::string(userId);
  std::lock_guard<std::mutex> lock(g_CrashLock);
  Publish();
}

void DesktopCrashReporter::EnableExceptionHandler() {
  m_ReportDir = m_App.Get<Paths>().persistentDataPath() / "crashes";
  std::filesystem::create_directories(m_ReportDir);
  m_Enabled = true;
  std::lock_guard<std::mutex> lock(g_CrashLock);
  g_Crash.owner = this;
  Publish();
  if (g_Crash.installed) return;
  // backtrace() loads libgcc on first use, which allocates: do it now, outside any handler.
  void* warm[4];
  backtrace(warm, 4);
  // A thread that has an alternate stack already (a sanitizer's, an embedder's) keeps it: the
  // handlers run on it as well, and its maker frees it when the thread ends. Ours would be unmapped
  // as theirs when a worker thread of a swarm ends with it still set.
  stack_t current{};
  if (!g_Crash.altStackSet && sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = g_Crash.altStack;
    ss.ss_size = sizeof(g_Crash.altStack);
    g_Crash.altStackSet = sigaltstack(&ss, &g_Crash.previousAltStack) == 0;
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &g_Crash.previous[i]);
  g_Crash.previousTerminate = std::set_terminate(OnTerminate);
  g_Crash.installed = true;
}

void DesktopCrashReporter::Publish() {
  if (g_Crash.owner.load() != this) return;
  CopyText(g_Crash.appId, kText, m_AppId);
  CopyText(g_Crash.userId, kText, m_UserId);
  CopyText(g_Crash.dir, sizeof(g_Crash.dir), m_ReportDir.string());
}

}  // namespace engine
