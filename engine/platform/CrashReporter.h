#pragma once
// The crash reporter behind an interface: initialise with the application identifier, enable the
// exception handler, set the user id. One per App (CrashReporter::Of / Current); the desktop one is
// made by default.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class App;

class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  virtual void Init(std::string_view appId) = 0;
  virtual void EnableExceptionHandler() = 0;
  virtual void SetUserId(std::string_view userId) = 0;

  static CrashReporter& Of(App& app);
  static CrashReporter& Current();
  static CrashReporter& Install(App& app, std::unique_ptr<CrashReporter> reporter);
};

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
