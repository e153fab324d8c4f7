#pragma once
// Carries JSON commands from the shell and the scripts to the Android side, and the Android side's
// later answers (NativeCallBack) back to the scripts' "nativeCallBack" entry point.
//
// A command: {"cmd": method name, "params": [arguments] (optional), "type": "string" | "int" (optional)}.
// Commands never raise: failures are logged as "VelaCallAndroidNative Exception: ..." and yield nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/platform/Messaging.h"
#include "engine/scene/Component.h"

namespace engine {
class AndroidActivity;
}

namespace shoal {

// A value that an Android command returns: nothing, a text or a 32-bit integer.
using NativeResult = std::variant<std::monostate, std::string, int32_t>;

class VelaBridge : public engine::Component, public engine::MessageReceiver {
 public:
  static constexpr const char* kObjectName = "VelaBridge";
  const char* TypeName() const override { return "VelaBridge"; }
  bool WantsFrameCalls() const override { return false; }

  struct Statics {
    engine::Ref<VelaBridge> Instance;
  };
  // The bridge of the current app, or null before the first command.
  static VelaBridge* Instance();
  // The bridge; made on first use on a scene object "VelaBridge" that survives scene loads.
  static VelaBridge* GetInstance();

  // Logs the command and runs it on the bridge (LCC.CallNative, and the build mode at start-up).
  static NativeResult CallNative(const std::string& jsonStr);
  NativeResult VelaCallNative(const std::string& jsonStr);
  NativeResult VelaCallAndroidNative(const std::string& jsonStr);
  // Reads "cmd" and returns nothing; kept for the iOS build, nothing calls it.
  NativeResult VelaCallIOSNative(const std::string& jsonStr);
  // From the Android side: hands the text to the scripts' "nativeCallBack" entry point of the running
  // start-up component, or drops it while that is not bound.
  void NativeCallBack(const std::string& jsonStr);

  // The activity taken at creation; null where there is no Android side.
  engine::AndroidActivity* jo = nullptr;

  void Awake() override;
  bool ReceiveMessage(std::string_view method, const std::string& text) override;
};

}  // namespace shoal
