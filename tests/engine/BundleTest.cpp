/*
 * Packs small archives in memory, opens them as asset bundles and checks lookup, typed loading,
 * caching, frame-delayed loading and unloading. The usual path is BundleWriter::Add, then Finish
 * for the bytes, then AssetBundle::LoadFromMemory; archives the writer would refuse are made
 * directly with libzip. An entry's last extension decides its type and is dropped from its asset
 * name, which the lookups here rely on. The manifest tests follow the same path through
 * ManifestWriter, and also parse JSON directly to check the rules on names and dependencies.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include "engine/assets/PrefabAsset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// The uneven 3x2 size lets a test tell width from height, and the one pixel set, opaque red, gives
// it a known colour to read back.
Bytes SmallPng() {
  Texture2D t(3, 2);
  t.SetPixel(0, 0, 0xff0000ff);
  return t.EncodeToPNG();
}

// A zip written without the bundle writer's checks, for archives the reader must refuse.
Bytes RawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
  // zip_close gives up the archive's reference to its source. This extra one keeps the buffer
  // alive so that the finished bytes can be read below; zip_source_free releases it.
  zip_source_keep(out);
  // The sources point into `entries` without copying. libzip reads them in zip_close, so the
  // strings must stay alive and unchanged until then.
  for (auto& [name, data] : entries)
    zip_file_add(za, name.c_str(), zip_source_buffer(za, data.data(), data.size(), 0), 0);
  zip_close(za);
  zip_stat_t st;
  // The size is known only once zip_close has written the archive, so the stat has to follow it.
  zip_source_stat(out, &st);
  zip_source_open(out);
  std::string bytes(st.size, '\0');
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&ze);
  return MakeBytes(std::move(bytes));
}

// The async test steps `app` to let its requests finish; the others use the fixture without
// touching it directly.
class BundleTest : public shoal::test::AppTest {};

TEST_F(BundleTest, RoundTripStoredAndDeflated) {
  for (auto compression : {BundleCompression::Stored, BundleCompression::Deflated}) {
    BundleWriter w;
    std::string big(100000, 'a');
    // Only the last extension is removed, so this entry is loaded as "main.lua".
    ASSERT_TRUE(w.Add("main.lua.bytes", std::string_view("print('hi')"), compression));
    ASSERT_TRUE(w.Add("notes.txt", std::string_view(big), compression));
    ASSERT_TRUE(w.Add("ui/icon.png", SmallPng(), compression));
    ASSERT_TRUE(w.Add("fish.prefab", std::string_view(R"({"name":"fish"})"), compression));
    std::string error;
    Bytes bytes = w.Finish(&error);
    ASSERT_TRUE(bytes) << error;
    // Finish leaves the writer usable and its output repeatable, so nothing that varies between
    // calls, such as the current time, may get into the archive.
    EXPECT_EQ(w.Finish()->str(), bytes->str()) << "equal inputs give equal bytes";

    auto bundle = AssetBundle::LoadFromMemory(bytes, "test.ab", &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->name(), "test.ab");
    // Names come back in the order they were added, folder included, and the first of them is
    // firstAssetName.
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"main.lua", "notes", "ui/icon", "fish"}));
    EXPECT_EQ(bundle->firstAssetName(), "main.lua");
    // Lookup ignores case but needs the whole name: a mere prefix does not match.
    EXPECT_TRUE(bundle->Contains("NOTES"));
    EXPECT_FALSE(bundle->Contains("note"));

    auto script = bundle->LoadAsset<TextAsset>("main.lua", AssetType::TextAsset);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->text(), "print('hi')");
    EXPECT_EQ(bundle->LoadAsset("main.lua"), script) << "a second load gives the same object";
    EXPECT_EQ(AssetCast<TextAsset>(bundle->LoadAsset("notes", AssetType::Object))->text(), big);

    auto texture = bundle->LoadAsset<Texture2D>("ui/icon", AssetType::Texture2D);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->GetPixel(0, 0), 0xff0000ffu);
    auto sprite = bundle->LoadAsset<Sprite>("ui/icon", AssetType::Sprite);
    ASSERT_TRUE(sprite);
    // The sprite wraps the texture object loaded just before, so both requests share one copy of
    // the pixels.
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(sprite->rect().width, 3);
    EXPECT_EQ(sprite->rect().height, 2);
    // The pivot is the centre of the rect in pixels: 3 / 2 and 2 / 2.
    EXPECT_EQ(sprite->pivot(), Vector2(1.5f, 1.0f));

    EXPECT_TRUE(bundle->LoadAsset<PrefabAsset>("fish", AssetType::GameObject));
    std::string why;
    EXPECT_FALSE(bundle->LoadAsset("main.lua", AssetType::Texture2D, &why)) << "wrong type";
    EXPECT_NE(why.find("main.lua"), std::string::npos) << why;
    EXPECT_FALSE(bundle->LoadAsset("missing", AssetType::Object));
    // The two text entries are the script and the notes. The full list has one asset per entry, so
    // the image counts once although it was loaded both as a texture and as a sprite.
    EXPECT_EQ(bundle->LoadAllAssets(AssetType::TextAsset).size(), 2u);
    EXPECT_EQ(bundle->LoadAllAssets().size(), 4u);
  }
}

TEST_F(BundleTest, SameNameDifferentTypes) {
  // Both entries are called "icon" once the extension is gone. A specific type picks between them;
  // the general Object type falls to the one added first, so the order of these two calls matters.
  BundleWriter w;
  ASSERT_TRUE(w.Add("icon.txt", std::string_view("text")));
  ASSERT_TRUE(w.Add("icon.png", SmallPng()));
  auto bundle = AssetBundle::LoadFromMemory(w.Finish());
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->LoadAsset<Texture2D>("icon", AssetType::Texture2D));
  EXPECT_TRUE(bundle->LoadAsset<TextAsset>("icon", AssetType::Object)) << "the first entry of the name";
}

// Script names are case-sensitive keys: names that differ only in case each reach their own entry.
TEST_F(BundleTest, ExactCaseWinsOverCaseInsensitiveMatch) {
  BundleWriter w;
  ASSERT_TRUE(w.Add("Util.lua.bytes", std::string_view("upper")));
  ASSERT_TRUE(w.Add("util.lua.bytes", std::string_view("lower")));
  auto bundle = AssetBundle::LoadFromMemory(w.Finish());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Util.lua", AssetType::TextAsset)->text(), "upper");
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("util.lua", AssetType::TextAsset)->text(), "lower");
  // No entry has this exact spelling, so the search falls back to ignoring case and takes the
  // first match.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("UTIL.LUA", AssetType::TextAsset)->text(), "upper");
  std::vector<std::string> texts;
  // Loading by entry skips the name lookup, so each of the two gives its own text.
  for (auto& e : bundle->entries()) texts.push_back(AssetCast<TextAsset>(bundle->LoadEntry(e))->text());
  EXPECT_EQ(texts, (std::vector<std::string>{"upper", "lower"}));
  // The copy has the same content as the first entry and is still refused: an entry counts by
  // being the bundle's own element. Callers must pass a reference from entries().
  AssetBundle::EntryInfo stranger = bundle->entries()[0];
  EXPECT_FALSE(bundle->LoadEntry(stranger)) << "only entries of this bundle";
}

TEST_F(BundleTest, WriterRefusesBadEntries) {
  BundleWriter w;
  ASSERT_TRUE(w.Add("a.txt", std::string_view("x")));
  // The list covers an empty name, a duplicate, a missing or unknown extension, absolute and
  // parent paths, a backslash, a folder, and names that are nothing but an extension.
  for (std::string name :
       {"", "a.txt", "noext", "x.lua", "/abs.txt", "a\\b.txt", "../up.txt", "dir/", ".txt", "dir/.png"}) {
    std::string error;
    EXPECT_FALSE(w.Add(name, std::string_view("x"), BundleCompression::Stored, &error)) << name;
    EXPECT_FALSE(error.empty());
  }
  // A refused entry leaves no trace in the writer.
  EXPECT_EQ(w.size(), 1u);
}

TEST_F(BundleTest, BytesThatAreNoBundle) {
  Bytes good = [] {
    BundleWriter w;
    (void)w.Add("a.txt", std::string(5000, 'z'), BundleCompression::Stored);
    return w.Finish();
  }();
  std::string corrupt = good->str();
  // The local header takes 30 bytes and the name 5, so offset 100 lies well within the 5000 stored
  // bytes. The flip turns 'z' (0x7a) into a space (0x20) and leaves the directory at the end
  // intact, so the archive opens and its checksum fails on reading.
  corrupt[100] ^= 0x5a;  // inside the stored entry's data
  struct Case {
    const char* what;
    Bytes bytes;
    const char* fragment;
  };
  // The fragments tell the causes apart. Half a file counts as no archive because a zip keeps its
  // directory at the end.
  const std::vector<Case> cases = {
      {"null", nullptr, "no data"},
      {"empty", MakeBytes(std::string()), "empty"},
      {"text", MakeBytes(std::string("hello, this is not a zip archive at all")), "not an asset bundle"},
      {"cut in half", MakeBytes(good->str().substr(0, good->size() / 2)), "not an asset bundle"},
      {"unknown type", RawZip({{"script.lua", "x"}}), "unknown type '.lua'"},
      {"no extension", RawZip({{"README", "x"}}), "no type extension"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, "x.ab", &error)) << c.what;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.what << ": " << error;
  }
  // Damage inside an entry shows when the entry is read.
  std::string error;
  auto bundle = AssetBundle::LoadFromMemory(MakeBytes(corrupt), "x.ab", &error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_FALSE(bundle->LoadAsset("a", AssetType::Object, &error));
  EXPECT_NE(error.find("a.txt"), std::string::npos) << error;
}

TEST_F(BundleTest, AsyncLoadCompletesOnALaterFrame) {
  BundleWriter w;
  ASSERT_TRUE(w.Add("a.txt", std::string_view("A")));
  auto bundle = AssetBundle::LoadFromMemory(w.Finish());
  ASSERT_TRUE(bundle);
  app->Step();
  // A request stays pending for the rest of the frame that made it, and the next Step completes
  // it. A missing asset also ends as done, with a null asset and an error text, so waiting code
  // must check the asset.
  auto request = bundle->LoadAssetAsync("a", AssetType::TextAsset);
  auto missing = bundle->LoadAssetAsync("b", AssetType::TextAsset);
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(request->progress(), 0.0f);
  app->Step();
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->progress(), 1.0f);
  EXPECT_EQ(AssetCast<TextAsset>(request->asset())->text(), "A");
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->asset());
  EXPECT_FALSE(missing->error().empty());

  // Unloading before the next frame does not strand the request: it still completes, but without
  // an asset.
  auto late = bundle->LoadAssetAsync("a", AssetType::TextAsset);
  bundle->Unload(false);
  app->Step();
  EXPECT_TRUE(late->isDone());
  EXPECT_FALSE(late->asset());
}

TEST_F(BundleTest, UnloadWithAndWithoutAssets) {
  BundleWriter w;
  ASSERT_TRUE(w.Add("a.txt", std::string_view("A")));
  ASSERT_TRUE(w.Add("p.png", SmallPng()));
  Bytes bytes = w.Finish();

  auto keep = AssetBundle::LoadFromMemory(bytes);
  auto kept = keep->LoadAsset("a");
  // With false the bundle goes and its loaded assets stay. `keep` still owns the C++ object, so it
  // can be asked, but it lists no names and loads nothing.
  keep->Unload(false);
  EXPECT_FALSE(keep->isLoaded());
  EXPECT_TRUE(keep->IsDestroyed());
  EXPECT_FALSE(kept->IsDestroyed());
  EXPECT_EQ(AssetCast<TextAsset>(kept)->text(), "A");
  EXPECT_TRUE(keep->GetAllAssetNames().empty());
  EXPECT_FALSE(keep->LoadAsset("a"));

  auto all = AssetBundle::LoadFromMemory(bytes);
  auto text = all->LoadAsset("a");
  auto sprite = all->LoadAsset("p", AssetType::Sprite);
  // A Ref turns false when its target is destroyed, even while the shared pointers above keep the
  // memory. WasDestroyed tells that state from a Ref that was never set.
  Ref<Asset> textRef(text.get()), spriteRef(sprite.get());
  Ref<AssetBundle> bundleRef(all.get());
  ASSERT_TRUE(textRef && spriteRef && bundleRef);
  all->Unload(true);
  EXPECT_FALSE(textRef);
  EXPECT_FALSE(spriteRef);
  EXPECT_FALSE(bundleRef);
  EXPECT_TRUE(textRef.WasDestroyed());
  EXPECT_TRUE(AssetCast<TextAsset>(text)->view().empty()) << "contents are freed";
}

TEST_F(BundleTest, ManifestRoundTrip) {
  ManifestWriter m;
  m.AddBundle("common.ab");
  // This names fonts.ab before it is added, so dependencies can be checked only when the manifest
  // is complete.
  m.AddBundle("ui/Main.ab", {"common.ab", "fonts.ab"});
  m.AddBundle("fonts.ab", {"common.ab"});
  m.AddBundle("game.ab", {"ui/main.ab"});
  std::string error;
  Bytes bytes = m.ToBundle(&error);
  ASSERT_TRUE(bytes) << error;
  auto bundle = AssetBundle::LoadFromMemory(bytes, "datas", &error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_EQ(bundle->firstAssetName(), "AssetBundleManifest");
  auto manifest =
      bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest", AssetType::AssetBundleManifest);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAllAssetBundles(),
            (std::vector<std::string>{"common.ab", "ui/Main.ab", "fonts.ab", "game.ab"}));
  // Lookup ignores case and takes a backslash as a slash; the names returned keep their listed
  // spelling.
  EXPECT_EQ(manifest->GetDirectDependencies("UI\\main.ab"),
            (std::vector<std::string>{"common.ab", "fonts.ab"}));
  // Dependencies come before what needs them. game.ab needs ui/Main.ab, which needs common.ab and
  // fonts.ab, so those two lead. common.ab is reached twice but listed once, and game.ab itself is
  // left out.
  EXPECT_EQ(manifest->GetAllDependencies("game.ab"),
            (std::vector<std::string>{"common.ab", "fonts.ab", "ui/Main.ab"}));
  EXPECT_TRUE(manifest->GetDirectDependencies("unknown.ab").empty());
  EXPECT_TRUE(manifest->GetAllDependencies("common.ab").empty());
}

TEST_F(BundleTest, ManifestRules) {
  struct Case {
    const char* json;
    const char* fragment;
  };
  // Names that differ only in case are duplicates. A bundle that depends on itself gets its own
  // message, apart from the longer a, b, c loop reported as a cycle.
  const std::vector<Case> cases = {
      {"not json", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"bundles":[]})", "version"},
      {R"({"version":2,"bundles":[]})", "unsupported version 2"},
      {R"({"version":1})", "\"bundles\""},
      {R"({"version":1,"bundles":[{"name":"a.ab"},{"name":"A.AB"}]})", "listed twice"},
      {R"({"version":1,"bundles":[{"name":"a.ab","dependencies":["b.ab"]}]})", "not listed"},
      {R"({"version":1,"bundles":[{"name":"a.ab","dependencies":["a.ab"]}]})", "itself"},
      {R"({"version":1,"bundles":[{"name":"a.ab","dependencies":["b.ab"]},{"name":"b.ab","dependencies":["c.ab"]},{"name":"c.ab","dependencies":["a.ab"]}]})",
       "cycle"},
      {R"({"version":1,"bundles":[{"name":"a.ab","dependencies":[3]}]})", "not a text"},
      {R"({"version":1,"bundles":[{"dependencies":[]}]})", "no \"name\""},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AssetBundleManifest::Parse("m", c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.json << " -> " << error;
  }
  ManifestWriter cyclic;
  cyclic.AddBundle("a.ab", {"b.ab"});
  cyclic.AddBundle("b.ab", {"a.ab"});
  std::string error;
  // AddBundle accepts both halves of the loop; the rules are applied when the bundle is built, so
  // callers must check this result.
  EXPECT_FALSE(cyclic.ToBundle(&error));
  EXPECT_NE(error.find("cycle"), std::string::npos) << error;
}

}  // namespace
