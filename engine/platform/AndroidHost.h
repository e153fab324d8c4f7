#pragma once
// The Android side of the application behind an interface: the current activity (methods called by
// name), class lookup, the packaged assets, and texts that the Android side sends to a named scene
// object. One host per App (AndroidHost::Of / Current); a DesktopHost stands in off the device.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class App;
class PackageFiles;

// One argument of an activity call: null, a boolean, a text or a double.
using AndroidArg = std::variant<std::monostate, bool, std::string, double>;
using AndroidArgs = std::vector<AndroidArg>;

// An exception thrown on the Android side (or a method that is missing or does not match), with
// that side's message.
class AndroidException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AndroidActivity {
 public:
  virtual ~AndroidActivity() = default;
  // Calls `method` with `args`. Each throws AndroidException on a failure of the Android side.
  virtual void Call(std::string_view method, const AndroidArgs& args) = 0;
  // A text result; nothing when the method returned null.
  virtual std::optional<std::string> CallString(std::string_view method, const AndroidArgs& args) = 0;
  virtual int32_t CallInt(std::string_view method, const AndroidArgs& args) = 0;
};

class AndroidHost {
 public:
  virtual ~AndroidHost() = default;
  // The engine's current activity; null where there is none.
  virtual AndroidActivity* currentActivity() = 0;
  // Whether the class of that fully-qualified name can be loaded.
  virtual bool HasClass(std::string_view className) = 0;
  // The files packed in the application (the activity's asset manager).
  virtual PackageFiles& assets() = 0;
  // The installed package's version name and identifier.
  virtual std::string versionName() = 0;
  virtual std::string packageName() = 0;
  // Vibrates the device once with its default vibration (the engine's handheld vibration, not an
  // activity call). Nothing where the device cannot vibrate.
  virtual void Vibrate() {}

  // Delivers a text from the Android side to `method` of the scene object `objectName` (see
  // Messaging.h); call on the main thread.
  void DeliverMessage(std::string_view objectName, std::string_view method, const std::string& text);

  // The host of `app`: installed with Install, else a DesktopHost with default settings.
  static AndroidHost& Of(App& app);
  static AndroidHost& Current();
  static AndroidHost& Install(App& app, std::unique_ptr<AndroidHost> host);

 protected:
  explicit AndroidHost(App& app) : m_App(app) {}
  App& m_App;
};

// Text form of an argument list for logs: [true,"a",2.0].
std::string DescribeArgs(const AndroidArgs& args);

}  // namespace engine
