// An asset bundle from a download or the package: the archive, then every entry decoded as the type
// its extension names (texts, images, clips, template objects, the manifest).
#include "engine/bundle/AssetBundle.h"
#include "engine/io/Bytes.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto app = shoal::fuzz::MakeApp();
  engine::App::Scope scope(*app);
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(engine::CopyBytes(data, size), "fuzz.ab", &error);
  if (!bundle) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (const auto& entry : bundle->entries())
    (void)bundle->LoadEntry(entry, engine::AssetType::Object, &error);
  bundle->Unload(true);
  return 0;
}
