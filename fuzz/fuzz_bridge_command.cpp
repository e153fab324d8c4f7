// JSON commands to the Android side through the native bridge, against the desktop host, and the
// Android side's answers coming back.
#include "core/VelaBridge.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto app = [] {
    auto a = shoal::fuzz::MakeApp();
    engine::DesktopHostConfig config;
    engine::AndroidHost::Install(*a, std::make_unique<engine::DesktopHost>(*a, config));
    return a;
  }();
  std::string text(shoal::fuzz::Text(data, size));
  auto* bridge = shoal::VelaBridge::GetInstance();
  (void)bridge->VelaCallAndroidNative(text);
  (void)bridge->VelaCallNative(text);
  bridge->NativeCallBack(text);
  return 0;
}
