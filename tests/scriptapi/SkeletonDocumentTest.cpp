// Skeletons named by template documents: files and atlases from a real bundle in the data folder,
// loaded once and shared, played by LCC.PlayTarvoAnimation and drawn by the software renderer.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/FunctionWrapper.h"
#include "engine/anim/SkeletonComponents.h"
#include "engine/assets/PrefabAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/SceneFormat.h"
#include "scriptapi/LCC.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

// A completion callback that only counts its calls and ignores the argument, so a test can tell
// "once" from "never" or "twice". Two recorders count as the same function only when they are the
// same object.
class Recorder final : public ScriptFunction {
 public:
  void Call(const std::any&) override { ++calls; }
  bool SameFunction(const ScriptFunction& other) const override { return this == &other; }
  int calls = 0;
};

// Colours are packed with red in the highest byte and alpha in the lowest, so all three are opaque
// and can be compared directly with GetPixel.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlack = 0x000000FF;

// Two 2x2 regions of a 4x2 atlas: "body" red, "glow" green. "turn" shows "glow" from its start.
constexpr const char* kShark = R"({
  "skeleton": {"name": "shark", "atlas": "shark.png"},
  "regions": {"body": [0, 0, 2, 2], "glow": [2, 0, 2, 2]},
  "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "body",
             "attachments": {"body": {"width": 100, "height": 50},
                             "glow": {"width": 100, "height": 50}}}],
  "animations": {
    "swim": {"bones": {"root": {"translate": [{"time": 0}, {"time": 1}]}}},
    "turn": {"slots": {"s": {"attachment": [{"time": 0, "name": "glow"}, {"time": 0.5, "name": "glow"}]}}}
  }})";

// Both arguments are pasted into the JSON unescaped: `fields` must be a list of members without
// outer braces, and `name` must contain nothing that needs escaping.
std::string Template(const std::string& name, const std::string& fields) {
  return R"({"objects": [{"name": ")" + name + R"(", "rect": true, "components": [
    {"type": "UISkeleton", "fields": {)" +
         fields + "}}]}]}";
}

// There is no "atlas" member here, so the atlas has to be found through the "atlas" entry of the
// skeleton file itself.
const std::string kSharkFields =
    R"("skeletonData": {"bundle": "fish/shark", "asset": "shark"}, "animationName": "swim", "loop": true,
       "timeScale": 2)";

class SkeletonDocumentTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    app->Get<engine::Screen>().SetResolution(400, 300);
    graphics = &app->Get<engine::Graphics>();
    // The offscreen target has the same size as the screen resolution, so canvas units and the
    // pixel coordinates used in the tests line up one to one.
    graphics->SetRenderer(engine::SdlRenderer::CreateOffscreen(400, 300));
    canvas =
        engine::SceneFormat::LoadScene(
            *app, R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}]}]})",
            "ui.json")
            .front();
    engine::Texture2D atlas(4, 2);
    // Columns 0 and 1 are red, 2 and 3 green, which matches the regions "body" (x from 0) and
    // "glow" (x from 2) of the skeleton file.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) atlas.SetPixel(x, y, x < 2 ? kRed : kGreen);
    std::string error;
    engine::Bytes png = atlas.EncodeToPNG(&error);
    ASSERT_TRUE(png) << error;
    // Prefab, skeleton and picture share the name "shark", so a load has to pick by type as well
    // as by name. The bad files each have one flaw: "broken" has no bones, "wide" has a region 8
    // wide for an atlas that is 4 wide, and "noatlas" names no picture.
    Entries entries = {{"shark.prefab", Template("shark", kSharkFields)},
                       {"shark.bytes", kShark},
                       {"shark.png", png->str()},
                       {"broken.bytes", R"({"bones": []})"},
                       {"wide.bytes", R"({"regions": {"r": [0, 0, 8, 2]}, "bones": [{"name": "root"}],
                          "slots": [{"name": "s", "bone": "root", "attachment": "r", "attachments": {"r": {}}}]})"},
                       {"noatlas.bytes", R"({"bones": [{"name": "root"}]})"},
                       {"world.prefab", R"({"objects": [{"name": "world", "components": [
                          {"type": "SceneSkeleton", "fields": {"skeletonData": {"bundle": "fish/shark", "asset": "shark"},
                           "atlas": {"bundle": "fish/shark", "asset": "shark"}, "animationName": "turn",
                           "pixelsPerUnit": 50, "flipX": true}}]}]})"}};
    // The prefab file and the object in it get the same name; the expected messages of the error
    // test are built on that.
    for (const auto& [name, fields] : ErrorTemplates())
      entries.push_back({name + ".prefab", Template(name, fields)});
    PutBundle("fish/shark.ab", entries);
  }

  // Templates of the error table, by name.
  static std::vector<std::pair<std::string, std::string>> ErrorTemplates() {
    // The names are looked up again by the case table of the error test, so an entry added or
    // renamed here needs the same change there.
    return {{"unknownAsset", R"("skeletonData": {"bundle": "fish/shark", "asset": "nosuch"})"},
            {"unknownBundle", R"("skeletonData": {"bundle": "fish/none", "asset": "shark"})"},
            {"brokenFile", R"("skeletonData": {"bundle": "fish/shark", "asset": "broken"})"},
            {"lackingAtlas", R"("skeletonData": {"bundle": "fish/shark", "asset": "wide"},
                                "atlas": {"bundle": "fish/shark", "asset": "shark"})"},
            {"unknownAtlas", R"("skeletonData": {"bundle": "fish/shark", "asset": "shark"},
                                "atlas": {"bundle": "fish/shark", "asset": "nope"})"},
            {"noAtlas", R"("skeletonData": {"bundle": "fish/shark", "asset": "noatlas"})"},
            {"unknownAnimation", R"("skeletonData": {"bundle": "fish/shark", "asset": "shark"},
                                    "animationName": "dive")"},
            {"notAnAsset", R"("skeletonData": "shark")"},
            {"assetWithoutBundle", R"("skeletonData": {"asset": "shark"})"}};
  }

  // Loads the template from the shared bundle and puts the instance under the canvas. A template
  // that fails to load fails the test and gives null; a document that is refused also gives null,
  // with the reason in `error`.
  engine::SceneObject* Instantiate(const std::string& name, std::string* error = nullptr) {
    auto prefab = AssetManager::Load<engine::PrefabAsset>("fish/shark", name, ResourceType::Prefab);
    EXPECT_TRUE(prefab) << name;
    return prefab ? prefab->Instantiate(canvas->node(), error) : nullptr;
  }
  // Without a picture this gives 0, which has alpha 0 and so differs even from kBlack: a missing
  // frame cannot pass for an empty one.
  uint32_t Pixel(int x, int y) const { return shot ? shot->GetPixel(x, y) : 0; }
  // Advances one frame and keeps its picture for Pixel. A failed assertion leaves only this
  // helper, not the calling test, which is why Pixel checks for a null picture.
  void Frame() {
    app->RunFrames(1);
    shot = graphics->renderer().ReadPixels();
    ASSERT_TRUE(shot);
  }

  engine::Graphics* graphics = nullptr;
  engine::SceneObject* canvas = nullptr;
  std::shared_ptr<engine::Texture2D> shot;
};

TEST_F(SkeletonDocumentTest, TemplateSkeletonLoadsOnceSharesItsDataPlaysAndDraws) {
  engine::SceneObject* left = Instantiate("shark");
  engine::SceneObject* right = Instantiate("shark");
  ASSERT_TRUE(left && right);
  auto* a = left->GetComponent<engine::UISkeleton>();
  auto* b = right->GetComponent<engine::UISkeleton>();
  ASSERT_TRUE(a->valid() && b->valid()) << ::testing::PrintToString(log->Texts());
  // Two instances, one parse: the second took its data from the cache. The comparisons below check
  // that both components hold the same data and atlas, not equal copies.
  EXPECT_EQ(app->Get<engine::SkeletonCache>().parseCount(), 1);
  EXPECT_EQ(a->data(), b->data());
  EXPECT_EQ(a->atlas(), b->atlas());
  EXPECT_EQ(a->atlas()->width(), 4);  // the atlas the file names, from its bundle
  EXPECT_EQ(a->timeScale, 2);
  for (auto* g : {a, b}) {
    engine::TrackEntry* e = g->state().GetCurrent(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->animation->name, "swim");
    EXPECT_TRUE(e->loop);
  }
  // The scene variant shares them too.
  auto world = AssetManager::Load<engine::PrefabAsset>("fish/shark", "world", ResourceType::Prefab);
  ASSERT_TRUE(world);
  engine::SceneObject* w = world->Instantiate(nullptr);
  ASSERT_TRUE(w);
  auto* sw = w->GetComponent<engine::SceneSkeleton>();
  EXPECT_EQ(sw->data(), a->data());
  EXPECT_EQ(sw->atlas(), a->atlas());
  EXPECT_EQ(sw->pixelsPerUnit, 50);
  EXPECT_TRUE(sw->flipX);
  // The "world" template sets no "loop", so its animation must not repeat, unlike the "shark"
  // template, which asks for it.
  EXPECT_FALSE(sw->state().GetCurrent(0)->loop);
  // Removed at once so that it cannot appear in the frames whose pixels are checked below.
  app->scene().DestroyImmediate(w);

  // A copy (as the pool makes) shares the loaded data instead of loading it again.
  engine::SceneObject* copy = engine::SceneFormat::Clone(left, canvas->node());
  auto* c = copy->GetComponent<engine::UISkeleton>();
  EXPECT_EQ(c->data(), a->data());
  EXPECT_EQ(c->state().GetCurrent(0)->animation->name, "swim");
  EXPECT_EQ(app->Get<engine::SkeletonCache>().parseCount(), 1);
  app->scene().DestroyImmediate(copy);

  // The canvas centre is (200, 150), so the skeletons are centred on x = 100 and x = 300. Each is
  // 100 wide and covers 50 to 150 or 250 to 350, which leaves x = 200 empty between them.
  left->rectNode()->SetAnchoredPosition({-100, 0});
  right->rectNode()->SetAnchoredPosition({100, 0});
  Frame();
  EXPECT_EQ(Pixel(100, 150), kRed);
  EXPECT_EQ(Pixel(300, 150), kRed);
  EXPECT_EQ(Pixel(200, 150), kBlack);
  // A height of 50 spans y from 125 to 175, so 178 lies just outside. This catches a skeleton
  // drawn too tall or shifted.
  EXPECT_EQ(Pixel(100, 178), kBlack);  // 50 high around y = 150

  auto done = std::make_shared<Recorder>();
  LCC::PlayTarvoAnimation(right->node(), "turn", false, 1, done);
  Frame();
  EXPECT_EQ(Pixel(300, 150), kGreen);  // the document's "turn" shows the atlas's green region
  EXPECT_EQ(Pixel(100, 150), kRed);
  EXPECT_EQ(b->state().GetCurrent(0)->animation->name, "turn");
  // The last key of "turn" is at 0.5 seconds, so one second runs well past its end, and a callback
  // that repeated would be counted more than once.
  app->RunSeconds(1);
  EXPECT_EQ(done->calls, 1);
  // The data is shared but the playback state is not: changing the animation on the right leaves
  // the left one as it was.
  EXPECT_EQ(a->state().GetCurrent(0)->animation->name, "swim");

  // The template took the name "shark" in the asset manager first, so the file came from the bundle,
  // held until the scene changes.
  auto& held = app->Get<ResourceManager::Statics>().documentBundles;
  EXPECT_EQ(held.size(), 1u);
  // A changed scene name takes effect on the next step, which lets go of the held bundles.
  app->scene().activeSceneName = "Next";
  app->Step();
  EXPECT_TRUE(held.empty());
}

// The faults fall into two groups. A well-formed reference that cannot be resolved is logged and
// the object is still created; a malformed reference makes the whole document fail, and the
// message comes back through `error` instead.
TEST_F(SkeletonDocumentTest, BadSkeletonFieldsAreClearErrorsAndTheObjectStays) {
  struct Case {
    std::string name;
    bool created;   // false: the document is refused as a whole
    bool skeleton;  // the component ends with skeleton data
    std::string message;
  };
  // The part of the path shared by all messages. They are matched as substrings, so a case may
  // give only the start of a message, as "brokenFile" does with "bones: ".
  const std::string field = " > components[0] UISkeleton > fields.";
  const std::vector<Case> cases = {
      {"unknownAsset", true, false, field + "skeletonData: no TextAsset \"nosuch\" in bundle \"fish/shark\""},
      {"unknownBundle", true, false, field + "skeletonData: no TextAsset \"shark\" in bundle \"fish/none\""},
      {"brokenFile", true, false, field + "skeletonData: fish/shark:broken: bones: "},
      {"lackingAtlas", true, false,
       field + "atlas: the atlas \"shark\" (4x2) lacks the region \"r\" [0, 0, 8, 2] of slot \"s\" "
               "attachment \"r\""},
      {"unknownAtlas", true, false, field + "atlas: no Texture2D \"nope\" in bundle \"fish/shark\""},
      {"noAtlas", true, false, field + "skeletonData: the skeleton file names no atlas"},
      {"unknownAnimation", true, true, field + "animationName: the skeleton has no animation \"dive\""},
      {"notAnAsset", false, false, field + "skeletonData: expected an asset"},
      {"assetWithoutBundle", false, false,
       field + "skeletonData: an asset needs both \"bundle\" and \"asset\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a line logged by an earlier one cannot satisfy this one.
    log->Clear();
    std::string error;
    engine::SceneObject* o = Instantiate(c.name, &error);
    ASSERT_EQ(o != nullptr, c.created) << error;
    if (o) {
      auto* g = o->GetComponent<engine::UISkeleton>();
      // Only "unknownAnimation" keeps its data: the skeleton and atlas loaded, and just the lookup
      // of "dive" failed.
      EXPECT_EQ(g->valid(), c.skeleton);
      // One error line names the document, the object, the component and the field.
      EXPECT_TRUE(log->Contains(c.name + ".prefab: objects[0] \"" + c.name + "\"" + c.message))
          << ::testing::PrintToString(log->Texts(engine::LogLevel::Error));
      Frame();  // an empty skeleton draws nothing and crashes nothing
      // The instance sits at the canvas centre. With no animation playing, "unknownAnimation"
      // still shows the slot's initial attachment "body", hence red; the others have nothing to
      // draw.
      EXPECT_EQ(Pixel(200, 150), c.skeleton ? kRed : kBlack);
      // Must go before the next case, or its red would still cover the pixel that the next case
      // expects to be black.
      app->scene().DestroyImmediate(o);
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace shoal::test
