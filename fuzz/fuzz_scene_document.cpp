// Scene and template-object documents (the start-up scene, templates from bundles): the parse and the
// building of objects, components, fields and references. Each input gets a fresh app.
#include "engine/scene/SceneFormat.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto app = shoal::fuzz::MakeApp();
  std::string_view text = shoal::fuzz::Text(data, size);
  try {
    engine::SceneFormat::LoadScene(*app, text, "fuzz", engine::LoadSceneMode::Single);
  } catch (const engine::SceneFormatError&) {
  }
  try {
    engine::SceneFormat::Instantiate(*app, text, nullptr, "fuzz");
  } catch (const engine::SceneFormatError&) {
  }
  app->Step();  // the objects' first frame: Awake/Start of whatever was built
  return 0;
}
