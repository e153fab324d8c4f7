// A script asks for an on-demand bundle that is not on the device: it is announced to the hot
// update's progress, downloaded from a real content server on loopback, stored, and the script's
// function runs on a later frame and loads the asset synchronously.
#include <gtest/gtest.h>

#include "core/AppConstants.h"
#include "lua/LuaEnv.h"
#include "scriptapi/LCC.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LuaFixture.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

// Puts a script environment on top of the resource fixture, so scripts and C++ checks work on the
// same app, caches and log.
class OnDemandEndToEndTest : public BasicLuaTest<ResourceTest> {
 protected:
  // Supplies the names the scripts below use, such as LCC, LoadPriority and Time.
  void Bind(lua::LuaEnv& e) override { BindShellForScripts(e); }
};

TEST_F(OnDemandEndToEndTest, LoadServerCacheDownloadsStoresAndCallsBackOnALaterFrame) {
  LoopbackHttpServer server;
  engine::Bytes bytes = Bundle({{"fish.txt", "a golden fish"}});
  std::string root = AppConstants::IsDebugBuildMode() ? "/debug/android" : "/release/android";
  server.Put(root + "/ondemand/fish.ab", Str(bytes));
  auto& check = CheckResource::statics();
  check.currentPath = server.url();
  check.rcode = "42";
  // The announced total is compared with this size later. Both floats come from the same integer,
  // so exact equality is sound.
  check.serverfilesize["ondemand/fish.ab"] = static_cast<float>(bytes->size());
  PutMemory("ondemand/fish.ab", nullptr);  // known to the manifest, not yet on the device
  // The empty dependency list keeps the download to a single file, which is why exactly one server
  // request is expected.
  SetManifest({{"ondemand/fish.ab", {}}});

  // The script copies called right after LoadServerCache returns, so a function run during the
  // request would show up. Inside the function the synchronous load can only succeed if the bundle
  // has been stored by then. The capital letter in "ondemand/Fish" must still lead to the
  // lower-case bundle.
  env->DoString(R"(
    called, text, frame = false, nil, -1
    LCC.LoadServerCache("ondemand/Fish", function()
      called = true
      frame = Time.frameCount
      text = LCC.LoadJsonNoIns("ondemand/fish")
    end, LoadPriority.High)
    calledDuringRequest = called
  )",
                "ondemand");
  // No frame has run since the script, so this is the frame of the request, and the function's
  // frame must be greater.
  int64_t requestFrame = app->time().frameCount;
  EXPECT_FALSE(env->GetGlobal<bool>("calledDuringRequest"));
  EXPECT_TRUE(log->Contains("LoadServerCache:ondemand/Fish"));
  EXPECT_TRUE(check.serverCacheProgress.count("ondemand/fish.ab"));  // announced
  EXPECT_EQ(check.needserverfilesize, static_cast<float>(bytes->size()));

  ASSERT_TRUE(Frames([&] { return env->GetGlobal<bool>("called"); }));
  EXPECT_GT(env->GetGlobal<int64_t>("frame"), requestFrame);
  EXPECT_EQ(env->GetGlobal<std::string>("text"), "a golden fish");
  // Comparing the whole list rules out a second request, and it shows the lower-case path and the
  // version code 42 in the query.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{root + "/ondemand/fish.ab?v=42"});
  // The bytes must arrive both in the memory table and on disk.
  EXPECT_EQ(Str(CheckResource::LocalFileData()["ondemand/fish.ab"]), Str(bytes));
  EXPECT_EQ(ReadFile(app->options().dataDir / "ondemand/fish.ab"), Str(bytes));

  // Now on the device: the function runs during the call, and nothing is downloaded.
  env->DoString(R"(
    again = false
    LCC.LoadServerCache("ondemand/fish", function() again = true end, LoadPriority.Normal)
  )",
                "ondemand");
  EXPECT_TRUE(env->GetGlobal<bool>("again"));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(LCC::CheckLocalFileData("ondemand/fish"));
}

TEST_F(OnDemandEndToEndTest, ScriptsReachTheResourceManagerHandlesAndAssetLoader) {
  PutBundle("ui/icons.ab", {{"first.txt", "one"}, {"second.txt", "two"}});
  // The handle and the loader are kept in globals because later chunks poll and unload them. The
  // unknown type name is wrapped in pcall, so the raised error becomes a value to inspect and does
  // not end the chunk.
  env->DoString(R"(
    assert(LoadPriority.Realtime == 4 and LoadSource.Server == 3 and AssetCache.Persistant == 4)
    local rm = LuaHelper.GetResManager()
    assert(ResourceManager.GetRealPath("ui/icons") == "ui/icons.ab")
    calls = 0
    handle = rm:LoadAssetAsync("ui/icons", "second", "TextAsset", function(v) calls = calls + 1 end)
    loader = AssetLoader()
    loader:Load("ui/icons", nil, "TextAsset", function(asset) loaded = asset end)
    ok, err = pcall(function() rm:LoadAsset("ui/icons", "", "NoSuchType") end)
  )",
                "bindings");
  EXPECT_FALSE(env->GetGlobal<bool>("ok"));
  // The C++ error crosses into the script with its text, so the script can see which type name was
  // refused.
  EXPECT_NE(env->GetGlobal<std::string>("err").find("NoSuchType"), std::string::npos);
  // Both results are visible only to the script, so a small chunk runs again each frame until the
  // handle is done and the loader has delivered its asset.
  ASSERT_TRUE(Frames([&] {
    env->DoString("done = handle.isDone and loaded ~= nil", "poll");
    return env->GetGlobal<bool>("done");
  }));
  env->DoString(R"(
    path, err2, res = handle.path, handle.error, handle.resource
    handle:Unload()
    loader:Unload()
  )",
                "bindings");
  EXPECT_EQ(env->GetGlobal<std::string>("path"), "ui/icons.ab");
  EXPECT_EQ(env->GetGlobal<std::string>("err2"), "");
  EXPECT_GE(env->GetGlobal<int>("calls"), 1);
  // The script passed nil as the asset name, which is looked up here as an empty one. After the
  // loader has given back its reference, only the cache's own is left.
  EXPECT_EQ(AssetManager::FindCache("ui/icons", "", LoadSource::Auto)->refCount, 1);
}

}  // namespace
}  // namespace shoal::test
