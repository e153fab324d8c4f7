// LCC: the Android side.
#include <stdexcept>

#include "core/VelaBridge.h"
#include "engine/platform/AndroidHost.h"
#include "scriptapi/LCC.h"

namespace shoal {

NativeResult LCC::CallNative(const std::string& jsonStr) {
  return VelaBridge::CallNative(jsonStr);
}

bool LCC::HasUmengSDK() {
  static constexpr const char* kClass = "com.umeng.commonsdk.UMConfigure";
  // A class that does not load is the lookup's error, as on the device; scripts see it as an error.
  if (!engine::AndroidHost::Current().HasClass(kClass))
    throw std::runtime_error(std::string("java.lang.ClassNotFoundException: ") + kClass);
  return true;
}

}  // namespace shoal
