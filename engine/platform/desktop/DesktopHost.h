#pragma once
// The Android side on a desktop, configured by a JSON host file (docs/host.md): answers of the
// activity's methods, loadable classes, package version and identifier, a call log, and texts
// delivered to "VelaBridge" NativeCallBack at given seconds of game time.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/App.h"
#include "engine/platform/AndroidHost.h"

namespace engine {

struct DesktopHostConfig {
  // A method's canned behaviour: a result (null, text or integer) or an exception with a message.
  struct Method {
    std::variant<std::monostate, std::string, int64_t> result;
    std::optional<std::string> throwMessage;
  };
  struct Callback {
    double time = 0;  // seconds of game time
    std::string text;
    std::string object = "VelaBridge";
    std::string method = "NativeCallBack";
  };
  std::string buildMode = "release";
  std::optional<std::string> channel;  // absent: GetChannel answers null
  std::string versionName = "1.0.0";
  std::string packageName = "com.shoal.game";
  std::vector<std::string> classes;
  std::filesystem::path callLog;  // empty: calls are kept in memory only
  std::vector<Callback> callbacks;
  std::map<std::string, Method, std::less<>> methods;
  bool hasActivity = true;  // false: no activity, as on a machine without the Android side

  // Parses a host file's text; relative paths are taken from `baseDir`. Throws std::runtime_error
  // with the member and the reason on a bad document.
  static DesktopHostConfig Parse(std::string_view json, const std::filesystem::path& baseDir = {});
  static DesktopHostConfig Load(const std::filesystem::path& file);
};

// One recorded activity call.
struct HostCall {
  double time = 0;
  std::string method;
  AndroidArgs args;
  std::string expects;     // "none", "string" or "int"
  std::string resultJson;  // the result as JSON ("null", "\"debug\"", "3")
  std::optional<std::string> error;
};

class DesktopHost final : public AndroidHost, private AndroidActivity {
 public:
  DesktopHost(App& app, DesktopHostConfig config = {});
  ~DesktopHost() override;

  AndroidActivity* currentActivity() override { return m_Config.hasActivity ? this : nullptr; }
  bool HasClass(std::string_view className) override;
  PackageFiles& assets() override;
  std::string versionName() override { return m_Config.versionName; }
  std::string packageName() override { return m_Config.packageName; }
  // Recorded as a call "Vibrate" (no arguments) and logged.
  void Vibrate() override;

  const DesktopHostConfig& config() const { return m_Config; }
  // Every activity call so far, oldest first.
  const std::vector<HostCall>& calls() const { return m_Calls; }
  // Methods called, in order.
  std::vector<std::string> CalledMethods() const;

 private:
  void Call(std::string_view method, const AndroidArgs& args) override;
  std::optional<std::string> CallString(std::string_view method, const AndroidArgs& args) override;
  int32_t CallInt(std::string_view method, const AndroidArgs& args) override;
  // Runs the method's behaviour and records it; the result is null, a text or an integer.
  std::variant<std::monostate, std::string, int64_t> Invoke(std::string_view method, const AndroidArgs& args,
                                                            const char* expects);
  void Record(HostCall call);
  void DeliverDue();

  DesktopHostConfig m_Config;
  std::vector<HostCall> m_Calls;
  std::ofstream m_LogFile;
  size_t m_NextCallback = 0;
  App::HookId m_Hook = 0;
};

}  // namespace engine
