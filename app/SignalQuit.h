#pragma once
// SIGINT and SIGTERM end `shoal run` the way the application's own quit does: at the end of the
// current frame, with the components' quit calls, the session's close and the preferences
// committed as the app goes. A second signal ends the process at once. The exit status is then
// 128 + the signal's number, as a shell reports a process ended by that signal.
#include "engine/core/App.h"

namespace shoal::app {

class SignalQuit {
 public:
  explicit SignalQuit(engine::App& app);
  ~SignalQuit();
  SignalQuit(const SignalQuit&) = delete;
  SignalQuit& operator=(const SignalQuit&) = delete;

 private:
  engine::App& m_App;
  engine::App::HookId m_Hook;
};

}  // namespace shoal::app
