// The content builder and the development content server, with real files and a real HTTP client.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include "engine/assets/TextAsset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "hotupdate/CheckResource.h"
#include "hotupdate/ManifestSignature.h"
#include "hotupdate/ScriptArchive.h"
#include "hotupdate/VersionManifest.h"
#include "tests/support/ContentServer.h"
#include "tests/support/TempDir.h"
#include "tools/pack/ContentPacker.h"

namespace shoal {
namespace {

namespace fs = std::filesystem;

// Every test gets its own temporary folder, with the source, the output and the package kept apart
// below it, so a test can ask what landed in each without clearing up after another.
class PackTest : public ::testing::Test {
 protected:
  void Source(const std::string& contentJson) { test::WriteFile(src / "content.json", contentJson); }
  void File(const std::string& rel, const std::string& bytes) {
    fs::create_directories((src / rel).parent_path());
    test::WriteFile(src / rel, bytes);
  }
  // Without a key, signKey stays empty and the packer falls back on the key file beside the
  // source, making it on the first pack. Signing stays on either way, because this helper never
  // touches the sign option.
  tools::PackResult Pack(std::optional<fs::path> key = {}) {
    tools::PackOptions o;
    o.source = src;
    o.out = out;
    o.packageDir = package;
    o.signKey = key;
    return tools::PackContent(o);
  }
  // Gives the packer's message, or an empty string when the pack went through. The expected faults
  // are non-empty text, so a pack that wrongly succeeds fails the search for them. Only PackError
  // is caught; another exception type ends the test as a failure.
  std::string PackError() {
    try {
      Pack();
    } catch (const tools::PackError& e) {
      return e.what();
    }
    return "";
  }
  engine::Bytes Bundle(const std::string& rel) { return engine::ReadFileBytes(out / rel); }

  // Has to stay the first member: the three paths below are built from it, and members are
  // initialised in the order of declaration.
  test::TempDir tmp;
  fs::path src = tmp / "src", out = tmp / "out", package = tmp / "package";
};

// "common" has a folder and is named as a dependency but has no entry of its own, so the pack has
// to find it from the assets. The package maps one single file and one whole folder, to cover both
// forms.
const char* kSource = R"({"code":"3","engine":"1.2","server":["d:1","r:2"],"apk1":"http://h/a.apk",
  "scripts":{"lua.ab":["scripts"],"luadata.ab":["data"]},
  "bundles":{"ui/main":{"dependencies":["common"]},"fish/shark":{"dependencies":["common"],"onDemand":true}},
  "package":{"files":{"startup.scene.json":"scene/startup.scene.json","more":"scene"}}})";

TEST_F(PackTest, BuildsBundlesManifestScriptsAndThePackage) {
  Source(kSource);
  File("assets/common/a.txt", "common text");
  // The folder has capitals and the bundle has none: assets/UI/Main has to come out as ui/main.ab
  // and match the "ui/main" entry in the source.
  File("assets/UI/Main/title.txt", "title");
  File("assets/fish/shark/shark.bytes", "shark");
  File("scripts/main.lua", "print('main')");
  File("scripts/game/net.lua", "return 'net'");
  File("scripts/readme.md", "not a script");
  File("data/fish.lua", "return {}");
  File("scene/startup.scene.json", "{}");
  auto r = Pack();
  // The vector comparison fixes the order as well as the names. fish/shark is missing here because
  // its "onDemand" flag moves it to the fileserver list checked next.
  EXPECT_EQ(r.file, (std::vector<std::string>{"common.ab", "ui/main.ab", "datas", "lua.ab", "luadata.ab"}));
  EXPECT_EQ(r.fileserver, std::vector<std::string>{"fish/shark.ab"});

  std::string error;
  auto manifest = VersionManifest::Parse(test::ReadFile(out / "version.json"), &error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_EQ(manifest->code, "3");
  EXPECT_EQ(*manifest->engine, "1.2");
  EXPECT_EQ(manifest->apk2, "http://h/a.apk");  // apk2 defaults to apk1
  // Size and hash are compared with the bytes on disk, since a client judges a download by these
  // entries. The list also decides the package folder: "file" entries lie under datas,
  // "fileserver" entries under Serverdatas.
  for (const auto* list : {&manifest->file, &manifest->fileserver})
    for (const auto& e : *list) {
      engine::Bytes b = Bundle(e.name);
      ASSERT_TRUE(b) << e.name;
      EXPECT_EQ(e.size, static_cast<int64_t>(b->size()));
      EXPECT_EQ(e.md5, CheckResource::MD5(b));
      EXPECT_EQ(test::ReadFile(package / (list == &manifest->file ? "datas" : "Serverdatas") / e.name),
                b->str());
    }
  EXPECT_EQ(test::ReadFile(package / "datas/version.json"), test::ReadFile(out / "version.json"));
  EXPECT_EQ(test::ReadFile(package / "startup.scene.json"), "{}");
  EXPECT_EQ(test::ReadFile(package / "more/startup.scene.json"), "{}");

  // The "datas" entry is itself a bundle, and its one asset looked up here is the dependency
  // manifest.
  auto datas = engine::AssetBundle::LoadFromMemory(Bundle("datas"), "datas", &error);
  ASSERT_TRUE(datas) << error;
  auto deps = engine::AssetCast<engine::AssetBundleManifest>(
      datas->LoadAsset("AssetBundleManifest", engine::AssetType::AssetBundleManifest));
  ASSERT_TRUE(deps);
  EXPECT_EQ(deps->GetDirectDependencies("fish/shark.ab"), std::vector<std::string>{"common.ab"});
  // The three are common, ui/main and fish/shark. An on-demand bundle still counts, while datas
  // and the two script archives do not.
  EXPECT_EQ(deps->GetAllAssetBundles().size(), 3u);

  // The stored archive does not open as it is; decoded, it holds one text asset per module.
  EXPECT_FALSE(engine::AssetBundle::LoadFromMemory(Bundle("lua.ab")));
  auto lua = engine::AssetBundle::LoadFromMemory(DecodeScriptArchive(Bundle("lua.ab")), "lua.ab", &error);
  ASSERT_TRUE(lua) << error;
  // A module's name is its path below the script folder with dots for slashes:
  // scripts/game/net.lua becomes game.net.lua. The readme.md written above must not appear.
  EXPECT_EQ(lua->GetAllAssetNames(), (std::vector<std::string>{"game.net.lua", "main.lua"}));
  auto net =
      engine::AssetCast<engine::TextAsset>(lua->LoadAsset("game.net.lua", engine::AssetType::TextAsset));
  ASSERT_TRUE(net);
  EXPECT_EQ(net->text(), "return 'net'");
}

// Signing is the default: a key made beside the source on the first pack (the owner's only), kept
// for the next, a "seq" that grows from pack to pack, and the content key in the package.
TEST_F(PackTest, SignsEveryPackByDefaultWithTheSourcesOwnKey) {
  Source(R"({"code":"1","server":["d:1","r:2"],"scripts":{}})");
  File("assets/a/x.txt", "x");
  auto first = Pack();
  const fs::path key = src / tools::kSignKeyFile;
  ASSERT_TRUE(fs::exists(key));
  // The mask drops the bits outside the ordinary permissions, so this compares exactly read and
  // write for the owner, and nothing for group or others.
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::ReadFile(package / "content.pub"), first.publicKeyHex + "\n");
  std::string error;
  EXPECT_TRUE(VerifyManifestSignature(first.publicKeyHex, test::ReadFile(out / "version.json"),
                                      test::ReadFile(out / "version.json.sig"), &error))
      << error;
  auto second = Pack();
  EXPECT_EQ(second.publicKeyHex, first.publicKeyHex);
  // Nothing in the source changed between the two packs, and they follow each other at once; the
  // number has to grow all the same.
  EXPECT_GT(second.seq, first.seq);
  EXPECT_EQ(VersionManifest::Parse(test::ReadFile(out / "version.json"), &error)->seq, second.seq);

  // A key of the studio's own; and an unsigned pack for development servers leaves no signature.
  test::WriteFile(tmp / "key.hex", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n");
  // The source folder still holds its own key from the packs above, so this also shows that a key
  // passed in wins over it. The newline at the end of the key file must not disturb the parsing.
  EXPECT_EQ(Pack(tmp / "key.hex").publicKeyHex,
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Options filled in by hand, because Pack() cannot switch signing off. The output folder is the
  // one the signed packs used, so the unsigned pack has to remove their leftover signature, not
  // merely omit writing one.
  tools::PackOptions o;
  o.source = src;
  o.out = out;
  o.sign = false;
  EXPECT_TRUE(tools::PackContent(o).publicKeyHex.empty());
  EXPECT_FALSE(fs::exists(out / "version.json.sig"));
}

// A ready content set and its package, copied to name other game servers: everything else the same;
// a signed set is signed anew with its key (a newer seq), and refused without it.
TEST_F(PackTest, CopiesNamingOtherServersSigningASignedSetAnew) {
  Source(R"({"code":"1","server":["d:1","r:2"],"scripts":{},"package":{"files":{}}})");
  File("assets/a/x.txt", "x");
  auto packed = Pack();
  const std::vector<std::string> servers = {"127.0.0.1:40001", "127.0.0.1:40001"};
  const fs::path key = src / tools::kSignKeyFile;
  // The third argument is the manifest's path inside the copied folder: at the top of a content
  // set, but under datas in a package.
  tools::CopyWithServers(out, tmp / "copy", "version.json", servers, key);
  tools::CopyWithServers(package, tmp / "copy-package", "datas/version.json", servers, key);
  std::string error;
  auto before = VersionManifest::Parse(test::ReadFile(out / "version.json"), &error);
  for (const fs::path& manifest : {tmp / "copy/version.json", tmp / "copy-package/datas/version.json"}) {
    auto after = VersionManifest::Parse(test::ReadFile(manifest), &error);
    ASSERT_TRUE(before && after) << error;
    EXPECT_EQ(after->server, servers) << manifest;
    ASSERT_EQ(after->file.size(), before->file.size());
    // Equal hashes show that only the manifest was rewritten and the bundles it lists were carried
    // over.
    for (size_t i = 0; i < after->file.size(); ++i) EXPECT_EQ(after->file[i].md5, before->file[i].md5);
  }
  EXPECT_GT(VersionManifest::Parse(test::ReadFile(tmp / "copy/version.json"), &error)->seq, packed.seq);
  EXPECT_TRUE(VerifyManifestSignature(packed.publicKeyHex, test::ReadFile(tmp / "copy/version.json"),
                                      test::ReadFile(tmp / "copy/version.json.sig"), &error))
      << error;
  EXPECT_EQ(test::ReadFile(tmp / "copy-package/content.pub"), packed.publicKeyHex + "\n");
  EXPECT_EQ(test::ReadFile(tmp / "copy/a.ab"), test::ReadFile(out / "a.ab"));
  EXPECT_EQ(VersionManifest::Parse(test::ReadFile(out / "version.json"), &error)->server,
            (std::vector<std::string>{"d:1", "r:2"}))
      << "the original changed";

  try {
    // The same call without the key argument. It has to throw before it creates the target folder,
    // which the last check of this test looks for.
    tools::CopyWithServers(out, tmp / "signed-copy", "version.json", servers);
    ADD_FAILURE() << "a signed set was re-pointed without its key";
  } catch (const tools::PackError& e) {
    EXPECT_NE(std::string(e.what()).find("signed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(tmp / "signed-copy"));
}

TEST_F(PackTest, BadSourcesGetClearErrorsAndWriteNothing) {
  // One source per fault, with the part of the message that names it. In the "occurs twice" case,
  // s1/m.lua and s2/m.lua both become module "m", since the script folder is not part of the name.
  struct Case {
    std::string content;
    std::vector<std::pair<std::string, std::string>> files;
    std::string fault;
  } cases[] = {
      {"{nope", {}, "not valid JSON"},
      {R"({"code":"1","server":["d:1","r:2"],"colour":"red"})", {}, "unknown key \"colour\""},
      {R"({"server":["d:1","r:2"]})", {}, "\"code\" is missing"},
      {R"({"code":"1","server":["d:1"]})", {}, "at least two"},
      {R"({"code":"1","engine":"1.a","server":["d:1","r:2"]})", {}, "\"engine\""},
      {R"({"code":"1","server":["d:1","r:2"],"scripts":{"lua.ab":["scripts"]},"bundles":{"a":{"dependencies":["b"]}}})",
       {{"assets/a/x.txt", "x"}, {"scripts/m.lua", ""}},
       "depends on \"b\""},
      {R"({"code":"1","server":["d:1","r:2"],"scripts":{"lua.ab":["s1","s2"]}})",
       {{"s1/m.lua", "1"}, {"s2/m.lua", "2"}},
       "module \"m\" occurs twice"},
      {R"({"code":"1","server":["d:1","r:2"],"scripts":{"lua.ab":["../elsewhere"]}})", {}, "refused"},
      {R"({"code":"1","server":["d:1","r:2"],"scripts":{}})", {{"assets/a/x.exe", "x"}}, "x.exe"},
      {R"({"code":"1","server":["d:1","r:2"],"scripts":{}})",
       {{"assets/loose.txt", "x"}},
       "directly in the assets folder"},
      {R"({"code":"1","server":["d:1","r:2"],"scripts":{"other.ab":["s"]}})",
       {},
       "only \"lua.ab\" and \"luadata.ab\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Files of the previous case would otherwise be packed into this one. The output folder is not
    // cleared, so a case that wrongly succeeds leaves a version.json that fails the later cases
    // too.
    fs::remove_all(src);
    fs::create_directories(src);
    Source(c.content);
    for (const auto& [rel, bytes] : c.files) File(rel, bytes);
    std::string error = PackError();
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out / "version.json"));
  }
}

// The members depend on each other in their order of declaration: the server needs the content
// folder, and the client needs the port of the running server.
class ServeTest : public ::testing::Test {
 protected:
  ServeTest() : content(tmp / "content"), server(content.dir()), client("127.0.0.1", server->port()) {
    content.WriteRaw("ui/a.ab", std::string(100000, 'a'));
    content.WriteRaw("version.json", "{}");
  }
  // The second argument picks the root, "release" or "debug"; the android part is fixed.
  // Path("ui/a.ab") gives kRoot followed by /release/android/ui/a.ab.
  std::string Path(const std::string& rel, const char* platform = "release") {
    return std::string(tools::ContentServer::kRoot) + "/" + platform + "/android/" + rel;
  }
  test::TempDir tmp;
  test::ContentSet content;
  test::TestContentServer server;
  httplib::Client client;
};

TEST_F(ServeTest, ServesBothRootsIgnoringTheQuery) {
  auto r = client.Get(Path("ui/a.ab") + "?v=7");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.size(), 100000u);
  r = client.Get(Path("version.json", "debug"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "{}");
  // A path outside the root, a file that does not exist, and two ways of climbing out of the
  // folder, one percent-encoded. Each has to be answered with a 404, not with a dropped
  // connection.
  for (const std::string& bad : std::vector<std::string>{"/version.json", Path("missing.ab"),
                                                         Path("..%2F..%2Fcontent.json"), Path("../x")}) {
    r = client.Get(bad);
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->status, 404) << bad;
  }
  // Requests are counted under the relative path, so the one sent with ?v=7 is found here under
  // the plain name.
  EXPECT_EQ(server->RequestCount("ui/a.ab"), 1);
}

TEST_F(ServeTest, InjectsFaults) {
  tools::ContentFault f;
  // The fault wears off by itself: requests one and two get 503, and the third is served normally
  // without a call to ClearFaults.
  f.failFirst = 2;
  server->SetFault("version.json", f);
  EXPECT_EQ(client.Get(Path("version.json"))->status, 503);
  EXPECT_EQ(client.Get(Path("version.json"))->status, 503);
  EXPECT_EQ(client.Get(Path("version.json"))->status, 200);

  tools::ContentFault status;
  status.status = 418;
  server->SetFault("version.json", status);
  EXPECT_EQ(client.Get(Path("version.json"))->status, 418);

  // The damaged body keeps its length of 100000 bytes, so a client that compares sizes alone would
  // accept it; only the content, or its hash, gives it away.
  tools::ContentFault corrupt;
  corrupt.corrupt = true;
  server->SetFault("ui/a.ab", corrupt);
  auto r = client.Get(Path("ui/a.ab"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.size(), 100000u);
  EXPECT_NE(r->body, std::string(100000, 'a'));

  // Needed before the throttling check, as the corruption set above would otherwise still apply to
  // ui/a.ab.
  server->ClearFaults();
  server->SetRate(4 * 1024 * 1024);  // throttled bodies arrive whole
  r = client.Get(Path("ui/a.ab"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, std::string(100000, 'a'));
}

TEST_F(ServeTest, StallSendsPartOfTheBodyThenHoldsTheConnection) {
  tools::ContentFault stall;
  stall.stallAfter = 1000;
  server->SetFault("ui/a.ab", stall);
  size_t received = 0;
  httplib::Client c("127.0.0.1", server->port());
  std::thread releaser;
  // Get blocks until the transfer ends, so the stall has to be released from inside this callback.
  // The joinable() test starts the thread once only: assigning to a std::thread that is still
  // joinable terminates the program.
  auto r = c.Get(Path("ui/a.ab"), [&](const char*, size_t n) {
    received += n;
    // Release the stall once the first part has arrived: the transfer then ends short.
    if (received >= 1000 && !releaser.joinable()) releaser = std::thread([&] { server->ReleaseStalls(); });
    // Returning false would make the client cancel, and the short body would then no longer be the
    // server's doing.
    return true;
  });
  // The thread never starts if fewer than 1000 bytes arrive, hence the test. One that did start
  // must be joined before it goes out of scope, since destroying a joinable std::thread terminates
  // the program.
  if (releaser.joinable()) releaser.join();
  // Exactly the part before the stall: releasing it ends the transfer and does not send the
  // remaining 99000 bytes.
  EXPECT_EQ(received, 1000u);
  EXPECT_FALSE(r && r->status == 200 && received == 100000u);
}

}  // namespace
}  // namespace shoal
