// The bundle manifest ("datas"'s AssetBundleManifest.manifest): names, dependencies and hashes.
#include "engine/bundle/AssetBundleManifest.h"
#include "fuzz/FuzzSupport.h"

// Needs no app, because the parse is given only the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto manifest = engine::AssetBundleManifest::Parse("datas", shoal::fuzz::Text(data, size), &error);
  if (!manifest) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  // Looks up each listed name again, so dependency lookup runs on whatever names the input
  // declared.
  for (const auto& name : manifest->GetAllAssetBundles()) (void)manifest->GetAllDependencies(name);
  return 0;
}
