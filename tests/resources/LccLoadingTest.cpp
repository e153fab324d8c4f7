/*
 * Drives the LCC calls that scripts use to load prefabs and other assets, and checks what they
 * leave in the scene, the caches and the log. The fixture supplies a Canvas that already has a
 * child, and one panel bundle; callers name it without the .ab ending. Recorder objects take the
 * place of script functions, so a test can tell whether a call came within the request or on a
 * later frame, and with what argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/FunctionWrapper.h"
#include "engine/scene/Node.h"
#include "scriptapi/LCC.h"
#include "startup/Main.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

// Stands in for a script function: records each call's argument.
class Recorder final : public ScriptFunction {
 public:
  void Call(const std::any& arg) override { calls.push_back(arg); }
  // Two recorders are the same function only if they are one object, whatever they have recorded.
  bool SameFunction(const ScriptFunction& other) const override { return this == &other; }
  std::vector<std::any> calls;
};

// The Title child lets a test see that the whole template was instantiated and not just its root.
const char* kPanel = R"({"objects": [{"name": "Panel", "children": [{"name": "Title"}]}]})";

class LccLoadingTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    canvas = app->scene().CreateObject("Canvas");
    // With First already at index 0, finding the instance at index 0 shows that it was moved to
    // the front. Under an empty canvas it would be there anyway.
    app->scene().CreateObject("First", canvas->node());
    PutBundle("ui/a/panel.ab", {{"Panel.prefab", kPanel}});
  }
  engine::SceneObject* canvas = nullptr;
};

TEST_F(LccLoadingTest, FindPrefabInstanceLoadsOnceAndPlacesTheInstanceFirstUnderCanvas) {
  engine::SceneObject* go = LCC::FindPrefabInstance("ui/a/panel");
  ASSERT_TRUE(go);
  // The instance is named after the last part of the path, while LCC::LoadAsset keeps the whole
  // prefab name.
  EXPECT_EQ(go->name(), "panel");
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(go->node()->parent(), canvas->node());
  EXPECT_EQ(go->node()->GetSiblingIndex(), 0);
  EXPECT_EQ(Main::PrefabsInstance().at("ui/a/panel").get(), go);
  // The second call is answered from the table of instances. The log counts of 1 below confirm
  // that nothing was loaded or added again.
  EXPECT_EQ(LCC::FindPrefabInstance("ui/a/panel"), go);
  EXPECT_EQ(log->Count(" LoadAsset name:ui/a/panel"), 1u);
  EXPECT_EQ(log->Count("add prefab:ui/a/panel"), 1u);
}

TEST_F(LccLoadingTest, LoadAssetInstantiatesUnderThePrefabNameAndUnLoadAssetGivesEverythingBack) {
  engine::SceneObject* go = LCC::LoadAsset("ui/a/panel");
  EXPECT_EQ(go->name(), "ui/a/panel");
  EXPECT_TRUE(go->node()->Find("Title"));
  EXPECT_EQ(AssetManager::cacheCount(), 1);
  LCC::UnLoadAsset("ui/a/panel");  // never cached as an instance: asset and bundle still go
  // The asset leaves its cache within the call, but the bundle stays until the sweep in the next
  // frame.
  EXPECT_EQ(AssetManager::cacheCount(), 0);
  app->Step();
  EXPECT_EQ(BundleManager::cacheCount(), 0);
  EXPECT_THROW(LCC::LoadAsset("ui/none"), std::runtime_error);
}

TEST_F(LccLoadingTest, LoadPrefabAnsyHandsTheInstanceToTheFunction) {
  auto f = std::make_shared<Recorder>();
  LCC::LoadPrefabAnsy("ui/a/panel", f);
  EXPECT_TRUE(f->calls.empty());  // the bundle is a file: it is read on a later frame
  ASSERT_TRUE(Frames([&] { return !f->calls.empty(); }));
  ASSERT_EQ(f->calls.size(), 1u);
  // This form of any_cast throws unless the stored type matches exactly, so the test also fails if
  // the function receives something other than a SceneObject pointer.
  auto* go = std::any_cast<engine::SceneObject*>(f->calls[0]);
  ASSERT_TRUE(go);
  EXPECT_TRUE(go->node()->Find("Title"));
  // Cached now: the function runs during the request.
  auto g = std::make_shared<Recorder>();
  LCC::LoadPrefabAnsy("ui/a/panel", g);
  EXPECT_EQ(g->calls.size(), 1u);
}

TEST_F(LccLoadingTest, CheckLocalFileData) {
  PutBundle("dep.ab", {{"d.txt", "d"}});
  // Null entries stand for bundles that are known but whose bytes are not on the device.
  PutMemory("gone.ab", nullptr);
  PutMemory("remote.ab", nullptr);
  SetManifest({{"ui/a/panel.ab", {"dep.ab"}},
               {"withgone.ab", {"gone.ab"}},
               {"remote.ab", {"dep.ab"}},
               {"dep.ab", {}},
               {"gone.ab", {}}});
  PutBundle("withgone.ab", {{"w.txt", "w"}});
  struct Case {
    const char* name;
    bool present;
    // Whether a line made of the name and "__False" is expected. It appears only when the bundle
    // itself is absent, not when just a dependency is.
    bool logged;
  };
  const Case cases[] = {
      {"ui/a/panel", true, false},  // on the device with its dependency
      {"withgone", false, false},   // on the device, a dependency missing: no line
      {"remote", false, true},      // not on the device, dependencies present
  };
  // The log is not emptied between cases; the name in the searched text keeps them apart.
  for (const auto& c : cases) {
    EXPECT_EQ(LCC::CheckLocalFileData(c.name), c.present) << c.name;
    EXPECT_EQ(log->Contains(std::string(c.name) + "__False"), c.logged) << c.name;
  }
}

TEST_F(LccLoadingTest, RequiredTableEntriesAndMissingAssetsRaise) {
  auto f = std::make_shared<Recorder>();
  // A name without an entry raises an error to the caller. An asset that exists but has the wrong
  // type, as in the LoadSpriteNoIns call below, only gives an empty result.
  EXPECT_THROW(LCC::LoadSpriteAsync("unknown", f), std::runtime_error);
  EXPECT_THROW(LCC::LoadServerSprite("unknown", f), std::runtime_error);
  EXPECT_THROW(LCC::LoadJsonNoIns("ui/a/panel", "nothing"), std::runtime_error);
  EXPECT_FALSE(LCC::LoadSpriteNoIns("ui/a/panel"));  // a template is no sprite
  LCC::LoadSpriteAsync("ui/a/panel", f);             // on the device: called at once
  EXPECT_EQ(f->calls.size(), 1u);
}

}  // namespace
}  // namespace shoal::test
