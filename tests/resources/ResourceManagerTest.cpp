/*
 * Exercises the resource manager from path rules up to sprites, loaders and the debug view, with
 * small bundles and files written by each case. Loads go from the manager through the bundle and
 * asset layers. A cached asset arrives within the call, while others need frames to be stepped
 * before their handles are done. Reference counts and cache counts show who still holds what, and
 * the debug view's text lines expose the same queues and counts. The final cases cover an image
 * fetched over HTTP and an asset released along with its scene object.
 */
#include <gtest/gtest.h>

#include "core/AppFacade.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/gui/GUI.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Graphic.h"
#include "resources/AssetLoader.h"
#include "resources/AutoUnloadTask.h"
#include "resources/ResourceView.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

class ResourceManagerTest : public ResourceTest {};

TEST_F(ResourceManagerTest, RealPath) {
  // ".ab" is added unless the name already ends in exactly that, so "a.AB" becomes "a.AB.ab"
  // because the comparison is case-sensitive. "datas", the manifest's bundle, keeps its bare name.
  const std::pair<const char*, const char*> cases[] = {
      {"datas", "datas"}, {"ui/main", "ui/main.ab"}, {"ui/main.ab", "ui/main.ab"}, {"a.AB", "a.AB.ab"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ResourceManager::GetRealPath(in), out) << in;
  // When loading from the editor, paths stay as given. The switch is set through a static call, so
  // it is put back below rather than left on for later code.
  LoadManager::SetLoadFromEditor(true);
  EXPECT_EQ(ResourceManager::GetRealPath("ui/main"), "ui/main");
  LoadManager::SetLoadFromEditor(false);
}

TEST_F(ResourceManagerTest, DrivesTheLayersAndIsTheWrappersHost) {
  EXPECT_EQ(ResourceManager::mono(), rm);
  EXPECT_EQ(LuaHelper::GetResManager(), rm);
  EXPECT_EQ(AppFacade::resourceManager(), rm);
  PutBundle("a.ab", {{"a.txt", "A"}});
  // The empty asset name asks for the bundle's content without naming it; "a.ab" holds a single
  // asset.
  auto h = rm->LoadAssetAsync("a", "", ResourceType::TextAsset, FinishPtr());
  ASSERT_TRUE(h);
  app->Step();  // bundle (already a file) and asset in one frame after the download
  ASSERT_TRUE(Frames([&] { return h->isDone(); }));
  EXPECT_EQ(std::dynamic_pointer_cast<engine::TextAsset>(h->resource().as<engine::Asset>())->text(), "A");
}

TEST_F(ResourceManagerTest, InitializeCallsBackOnceTheManifestIsLoaded) {
  int ok = 0;
  rm->Initialize("datas", [&] { ++ok; });
  EXPECT_EQ(ok, 0);  // no manifest bundle yet
  engine::ManifestWriter m;
  m.AddBundle("ui/main.ab");
  m.AddBundle("sound/main.ab");
  PutMemory("datas", m.ToBundle());
  rm->Initialize("datas", [&] { ++ok; });
  // No frame is stepped between the call and this check, so the callback ran inside Initialize.
  // The first attempt, made without a manifest, contributed nothing.
  EXPECT_EQ(ok, 1);
  rm->Initialize("datas");
  // The map is keyed by file name without its folder, so "ui/main.ab" and "sound/main.ab" compete
  // for "main.ab". The one added first wins, and initialising again does not change that.
  EXPECT_EQ(rm->allBundles().at("main.ab"), "ui/main.ab");  // the first keeps its place
  EXPECT_FALSE(rm->IsShowResourceView());
}

TEST_F(ResourceManagerTest, LoadTextureMakesOneSpritePerPath) {
  engine::Texture2D image(4, 2);
  PutData("photo.png", Str(image.EncodeToPNG()));
  auto sprite = rm->LoadTexture("photo.png");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture()->width(), 4);
  EXPECT_EQ(sprite->pivot().x, 2);  // the centre, in pixels
  // With the file gone, a second read would fail, so getting the same sprite back proves that it
  // came from the cache.
  std::filesystem::remove(app->options().dataDir / "photo.png");
  EXPECT_EQ(rm->LoadTexture("photo.png"), sprite);  // not read again
  PutData("bad.png", "not an image");
  EXPECT_FALSE(rm->LoadTexture("bad.png"));
}

TEST_F(ResourceManagerTest, AssetLoaderPromotesWithinTheCallWhenCached) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  PutBundle("b.ab", {{"b.txt", "B"}});
  auto keepA = rm->LoadAsset("a");  // cached with a handle
  auto keepB = rm->LoadAsset("b");
  AssetLoader loader;
  int calls = 0;
  loader.Load("a", "", ResourceType::TextAsset, [&](const std::any&) { ++calls; });
  // Both assets are cached, so the callback has run before Load returns and the handle goes
  // straight to m_LoadTask, leaving m_LoadingTask empty.
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(loader.m_LoadTask);
  EXPECT_FALSE(loader.m_LoadingTask);
  AssetTask* a = AssetManager::FindCache("a", "", LoadSource::Auto);
  // One of these 3 references is the loader's. Loading "b" gives it back, which leaves the 2 that
  // existed before the loader was used.
  EXPECT_EQ(a->refCount, 3);
  loader.Load("b", "", ResourceType::TextAsset, [&](const std::any&) { ++calls; });
  EXPECT_EQ(a->refCount, 2);  // the previous asset is given back
  EXPECT_EQ(loader.asset(), keepB);
}

TEST_F(ResourceManagerTest, AssetLoaderPromotesAcrossFramesAndKeepsOnlyTheLastOfTwoLoads) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  PutBundle("b.ab", {{"b.txt", "B"}});
  PutBundle("c.ab", {{"c.txt", "C"}});
  AssetLoader loader;
  loader.Load("a", "", ResourceType::TextAsset, AssetLoader::AnyCallback());
  ASSERT_TRUE(Frames([&] { return loader.m_LoadTask != nullptr; }));
  // A second handle to the same load, kept so that its `task` can still be inspected after the
  // loader has let go of it.
  auto heldA = loader.m_LoadTask;

  loader.Load("b", "", ResourceType::TextAsset, AssetLoader::AnyCallback());
  // Copied before the next Load replaces the member, for the same reason as heldA.
  auto loadingB = loader.m_LoadingTask;
  loader.Load("c", "", ResourceType::TextAsset, AssetLoader::AnyCallback());  // same frame
  EXPECT_FALSE(loadingB->task);         // released before the second starts
  EXPECT_EQ(loader.m_LoadTask, heldA);  // held until the new one's completion runs
  // m_LoadTask must have changed, be non-null and be done. The null test comes before isDone()
  // because the member may be empty between two assets.
  ASSERT_TRUE(
      Frames([&] { return loader.m_LoadTask != heldA && loader.m_LoadTask && loader.m_LoadTask->isDone(); }));
  EXPECT_EQ(std::dynamic_pointer_cast<engine::TextAsset>(loader.asset())->text(), "C");
  EXPECT_FALSE(heldA->task);
  EXPECT_FALSE(loader.m_LoadingTask);
  loader.Unload();
  EXPECT_FALSE(loader.m_LoadTask);
}

TEST_F(ResourceManagerTest, DebugViewCountsTheQueues) {
  PutData("a.txt", "A");
  PutData("b.txt", "B");
  auto view = rm->gameObject()->AddComponent<ResourceView>();
  LoadManager::LoadAsync("a.txt", ResourceType::Bytes, FinishPtr());
  auto lines = view->SummaryLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "等待加载文件\t1");
  EXPECT_EQ(lines[2], "正在加载文件\t0");
  EXPECT_EQ(lines[5], "加载Asset\t\t0");
  EXPECT_EQ(lines[0], "0.0 ms (0 fps)");
}

TEST_F(ResourceManagerTest, DebugViewDrawsOnlyWhenShownAndTogglesFromItsButtons) {
  auto& gui = app->Get<engine::GUIRecorder>();
  PutBundle("a.ab", {{"a.txt", "A"}});
  rm->LoadAsset("a");
  rm->ShowResourceView(false);
  app->Step();
  EXPECT_TRUE(gui.Labels().empty());
  rm->ShowResourceView(true);
  EXPECT_TRUE(rm->IsShowResourceView());
  app->Step();
  auto labels = gui.Labels();
  ASSERT_EQ(labels.size(), 7u);
  EXPECT_EQ(labels[4], "缓存Bundle\t1");
  EXPECT_EQ(labels[6], "缓存Asset\t\t1");
  // The captions read "hide/show" and "details". ClickButton finds a button by its caption, so
  // these strings must match the view's own text exactly.
  EXPECT_EQ(gui.Buttons(), (std::vector<std::string>{"隐藏/显示", "详细"}));

  // Two frames follow each click, so that the labels read afterwards come from a frame drawn once
  // the button has taken effect.
  gui.ClickButton("详细");
  app->Step();
  app->Step();
  labels = gui.Labels();
  ASSERT_EQ(labels.size(), 8u);
  EXPECT_EQ(labels[7], "a.ab(100%)(ref:2)");

  gui.ClickButton("隐藏/显示");
  app->Step();
  app->Step();
  EXPECT_TRUE(gui.Labels().empty());  // hidden; the script call shows it again
  rm->ShowResourceView(true);
  app->Step();
  EXPECT_FALSE(gui.Labels().empty());
}

TEST_F(ResourceManagerTest, DebugViewSettingShowsItAtInitialisation) {
  // Written before Initialize so that the call finds it. With this value the view opens with its
  // details: 7 summary lines plus one line for the manifest's bundle make 8.
  engine::Preferences::Current().SetInt("ResourceView", 2);
  engine::ManifestWriter m;
  PutMemory("datas", m.ToBundle());
  rm->Initialize("datas");
  app->Step();
  auto labels = app->Get<engine::GUIRecorder>().Labels();
  ASSERT_EQ(labels.size(), 8u);  // with the detail list: the manifest's asset
  EXPECT_EQ(labels[7], "datas(100%)(ref:2)");
}

TEST_F(ResourceManagerTest, DebugViewListsASharedDependencyUnderEachDependent) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  PutBundle("b.ab", {{"b.txt", "B"}});
  PutBundle("shared.ab", {{"s.txt", "S"}});
  // The manifest has to be in place before the loads, since it tells them that "a.ab" and "b.ab"
  // need "shared.ab".
  SetManifest({{"a.ab", {"shared.ab"}}, {"b.ab", {"shared.ab"}}, {"shared.ab", {}}});
  rm->LoadAsset("a");
  rm->LoadAsset("b");
  auto view = rm->gameObject()->AddComponent<ResourceView>();
  auto lines = view->DetailLines();
  // A tab marks a dependency of the line above. "shared.ab" shows the same count of 3 in both
  // places because it is one loaded bundle listed twice, and it gets no top-level line of its own.
  std::vector<std::string> expected = {
      "datas(100%)(ref:2)",  // the manifest
      "a.ab(100%)(ref:2)",  "\tshared.ab(100%)(ref:3)", "b.ab(100%)(ref:2)", "\tshared.ab(100%)(ref:3)",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace shoal::test

namespace shoal::test {
namespace {

class ResourceManagerImageTest : public ResourceTest {};

TEST_F(ResourceManagerImageTest, PhotoFromAUrlIsShownOnceDownloaded) {
  LoopbackHttpServer server;
  engine::Texture2D image(3, 5);
  server.Put("/face.png", Str(image.EncodeToPNG()));
  engine::SceneObject* holder = app->scene().CreateObject("photo", nullptr, true);
  auto* img = holder->AddComponent<engine::Image>();
  std::string url = server.url() + "/face.png";
  rm->LoadPhotoTexture(url, img, false);
  // The call returns before the download has finished, so the image has no sprite until later
  // frames deliver it.
  EXPECT_FALSE(img->sprite);
  ASSERT_TRUE(Frames([&] { return img->sprite != nullptr; }));
  EXPECT_EQ(img->sprite->texture()->height(), 5);
  // Known now: another image gets the same sprite at once, without a download.
  auto* other = app->scene().CreateObject("photo2", nullptr, true)->AddComponent<engine::Image>();
  rm->LoadPhotoTexture(url, other, false);
  EXPECT_EQ(other->sprite, img->sprite);
  // Two images were served by a single request, so the second sprite came from what the manager
  // already knew.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ResourceManagerImageTest, AutoUnloadTaskUnloadsWithItsObject) {
  PutBundle("a.ab", {{"a.txt", "A"}});
  rm->LoadAsset("a");
  engine::SceneObject* holder = app->scene().CreateObject("user");
  auto* unload = holder->AddComponent<AutoUnloadTask>();
  // Set after the component is attached, so the path must be read later than that, when the object
  // goes away.
  unload->assetPath = "a";
  EXPECT_EQ(AssetManager::cacheCount(), 1);
  app->scene().Destroy(holder);
  // The cache is checked after a frame has run, so that the destruction and the unload it triggers
  // have been carried out.
  app->Step();
  EXPECT_EQ(AssetManager::cacheCount(), 0);
}

}  // namespace
}  // namespace shoal::test
