// Audio clips from bundles: WAV and Ogg Vorbis decoding.
#include "engine/assets/AudioClip.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto app = shoal::fuzz::MakeApp();
  std::string error;
  auto clip = engine::DecodeAudioClip(shoal::fuzz::Text(data, size), "fuzz", &error);
  if (!clip && error.empty()) __builtin_trap();
  return 0;
}
