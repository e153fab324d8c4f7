#include "app/SignalQuit.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "engine/core/Log.h"

namespace shoal::app {

namespace {

// Signal handlers are process-wide: the one pending signal is process state by necessity.
std::atomic<int> g_Pending{0};
struct sigaction g_PreviousInt, g_PreviousTerm;

void OnSignal(int sig) {
  int expected = 0;
  if (g_Pending.compare_exchange_strong(expected, sig)) return;  // the frame loop takes it from here
  // Asked twice: the user means now.
  static const char kText[] = "shoal run: second signal, ending at once\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(128 + sig);
}

}  // namespace

SignalQuit::SignalQuit(engine::App& app) : m_App(app) {
  g_Pending = 0;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a frame's sleep wakes up, so the quit comes at once
  sigaction(SIGINT, &sa, &g_PreviousInt);
  sigaction(SIGTERM, &sa, &g_PreviousTerm);
  m_Hook = app.AddHook(engine::FramePhase::FrameEnd, [this] {
    int sig = g_Pending.load();
    if (!sig || m_App.quitRequested()) return;
    engine::LogInfo(std::string("[run] ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ": quitting");
    m_App.Quit(128 + sig);
  });
}

SignalQuit::~SignalQuit() {
  m_App.RemoveHook(m_Hook);
  sigaction(SIGINT, &g_PreviousInt, nullptr);
  sigaction(SIGTERM, &g_PreviousTerm, nullptr);
}

}  // namespace shoal::app
