#pragma once
// The crash reporter off the device: reports written by the process's own signal and terminate
// handlers.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/platform/CrashReporter.h"

namespace engine {

// Writes a report into "<data dir>/crashes/" when the process dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) or of an uncaught C++ exception: the cause, a backtrace, the
// user id, the app id, the process id and the time. Format in docs/host.md.
//
// Signal handlers are process-wide, so the handler's state (the report folder, the ids) is one
// fixed-size record outside any App: the one deliberate exception to the per-App state rule. The
// App that enabled the handler last owns it; its reporter's destructor uninstalls it.
class DesktopCrashReporter final : public CrashReporter {
 public:
  explicit DesktopCrashReporter(App& app);
  ~DesktopCrashReporter() override;

  void Init(std::string_view appId) override;
  void EnableExceptionHandler() override;
  void SetUserId(std::string_view userId) override;

  const std::string& appId() const { return m_AppId; }
  const std::string& userId() const { return m_UserId; }
  bool handlerEnabled() const { return m_Enabled; }
  std::filesystem::path reportDir() const { return m_ReportDir; }

 private:
  void Publish();
  App& m_App;
  std::string m_AppId, m_UserId;
  std::filesystem::path m_ReportDir;
  bool m_Enabled = false;
};

}  // namespace engine
