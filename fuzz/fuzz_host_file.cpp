// The desktop host file (--host): build mode, channel, classes, methods, call-backs and the call log.
#include <stdexcept>

#include "engine/platform/desktop/DesktopHost.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)engine::DesktopHostConfig::Parse(shoal::fuzz::Text(data, size), "/nonexistent");
  } catch (const std::runtime_error& e) {
    if (!*e.what()) __builtin_trap();
  }
  return 0;
}
