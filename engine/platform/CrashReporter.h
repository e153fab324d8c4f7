#pragma once
// The crash reporter behind an interface: initialise with the application identifier, enable the
// exception handler, set the user id. One per App (CrashReporter::Of / Current); the desktop one
// (desktop/DesktopCrashReporter.h) is made by default.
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

}  // namespace engine
