// Images from bundles, downloads and scripts: PNG and JPEG decoding.
#include "engine/assets/Texture2D.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto app = shoal::fuzz::MakeApp();
  std::string error;
  auto texture = engine::DecodeTexture(shoal::fuzz::Text(data, size), "fuzz", &error);
  if (!texture && error.empty()) __builtin_trap();
  return 0;
}
