// Scene and template-object documents (the start-up scene, templates from bundles): the parse and the
// building of objects, components, fields and references. Each input gets a fresh app. Documents
// that name skeleton files and atlases get them from the bundle "fuzz", served from memory: "fish"
// is a good skeleton file with a 4x4 atlas "fish", any other name a broken file.
#include <memory>
#include <string>

#include "engine/assets/DocumentAssets.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/scene/SceneFormat.h"
#include "fuzz/FuzzSupport.h"

namespace {
constexpr const char* kFish = R"({"skeleton": {"atlas": "fish.png"}, "regions": {"r": [0, 0, 4, 4]},
  "bones": [{"name": "root"}, {"name": "tail", "parent": "root", "x": -10}],
  "slots": [{"name": "s", "bone": "tail", "attachment": "r", "attachments": {"r": {}}}],
  "animations": {"swim": {"bones": {"tail": {"rotate": [{"time": 0}, {"time": 1, "angle": 30}]}}}}})";

engine::AssetPtr Serve(const std::string& bundle, const std::string& asset, engine::AssetType type,
                       std::string* error) {
  if (bundle != "fuzz") {
    *error = "no such bundle";
    return nullptr;
  }
  if (type == engine::AssetType::TextAsset)
    return std::make_shared<engine::TextAsset>(asset,
                                               engine::MakeBytes(std::string(asset == "fish" ? kFish : "{")));
  if (type == engine::AssetType::Texture2D && asset == "fish")
    return std::make_shared<engine::Texture2D>(4, 4, asset);
  return nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto app = shoal::fuzz::MakeApp();
  app->Get<engine::DocumentAssets>().SetLoader(Serve, nullptr);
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
