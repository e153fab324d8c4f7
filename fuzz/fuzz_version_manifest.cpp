// version.json as the content server sends it: the manifest parse and the quick version read.
#include "fuzz/FuzzSupport.h"
#include "hotupdate/VersionManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = shoal::fuzz::Text(data, size);
  std::string error;
  auto manifest = shoal::VersionManifest::Parse(text, &error);
  if (!manifest && error.empty()) __builtin_trap();  // a refusal always says why
  (void)shoal::VersionManifest::ReadCode(text);
  return 0;
}
