// The run-time settings file (--settings): keys, types and the validation of every value.
#include <stdexcept>

#include "core/AppConstants.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const shoal::AppSettings base = shoal::AppSettings::Built();
  try {
    (void)shoal::AppSettings::Parse(shoal::fuzz::Text(data, size), "settings file fuzz", base);
  } catch (const std::runtime_error& e) {
    if (!*e.what()) __builtin_trap();
  }
  return 0;
}
