// `shoal run --scripts` without the resource check: the scripts still load bundles, from the package
// (folder or archive) and the data directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Packs name and text pairs into one compressed bundle and returns its bytes as a string. On
// failure the test is marked as failed and the string is empty, so callers never dereference a
// null result.
std::string Bundle(const Files& entries) {
  engine::BundleWriter w;
  std::string error;
  for (const auto& [name, data] : entries)
    EXPECT_TRUE(w.Add(name, data, engine::BundleCompression::Deflated, &error)) << error;
  engine::Bytes bytes = w.Finish(&error);
  EXPECT_TRUE(bytes) << error;
  return bytes ? bytes->str() : std::string();
}

// Builds the manifest that lists the bundles by name; the test stores it in the package as
// datas/datas.
std::string Manifest(const std::vector<std::string>& bundles) {
  engine::ManifestWriter m;
  for (const auto& b : bundles) m.AddBundle(b);
  std::string error;
  engine::Bytes bytes = m.ToBundle(&error);
  EXPECT_TRUE(bytes) << error;
  return bytes ? bytes->str() : std::string();
}

class RunScriptsResourcesTest : public ::testing::Test {
 protected:
  using Result = shoal::test::ProcessResult;

  // The script asks for a bundle by its path without the .ab ending, and then for the asset inside
  // it without .txt. The "dev" prefix makes the two results easy to find in the output.
  void SetUp() override {
    WriteFile(tmp / "scripts/main.lua", R"(
function start()
  print("dev config " .. LCC.LoadJsonNoIns("config/game", "game"))
  print("dev level " .. LCC.LoadJsonNoIns("config/level", "level"))
end
)");
  }
  // The demo's start-up scene plus `files`, as a folder or as an .apk.
  fs::path Package(bool archive, Files files) {
    // The start-up scene is added to the function's own copy of the list, so that every package
    // can be started.
    files.emplace_back("startup.scene.json",
                       ReadFile(std::string(SHOAL_SOURCE_DIR) + "/demo/scene/startup.scene.json"));
    if (!archive) {
      for (const auto& [name, data] : files) WriteFile(tmp / "pkg" / name, data);
      return tmp / "pkg";
    }
    fs::path apk = tmp / "game.apk";
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    // Binds by reference on purpose: libzip keeps a pointer to each text until zip_close, and the
    // strings in files live that long. A copy made per round would be gone before the archive is
    // written.
    for (const auto& [name, data] : files) {
      zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
      EXPECT_GE(zip_file_add(z, ("assets/" + name).c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    return apk;
  }
  // The press at 0.25 s passes the consent gate and leaves about 45 of the 60 frames for the
  // script's start function to load its bundles.
  Result Run(const fs::path& package) {
    return shoal::test::RunProcess(
        {SHOAL_EXE, "run", "--package", package.string(), "--data-dir", (tmp / "data").string(), "--scripts",
         (tmp / "scripts").string(), "--fixed-clock", "--frames", "60", "--press", "Canvas/Xieyi/OK@0.25",
         "--quiet-loading"},
        tmp.path());
  }

  TempDir tmp;
};

TEST_F(RunScriptsResourcesTest, ScriptsLoadBundlesFromThePackageAndTheDataDirectory) {
  // Both forms of package have to give the same results, so the round is repeated with identical
  // contents.
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive package" : "folder package");
    // Bundles lie below datas/ in the package but directly in the data directory. game.ab exists
    // only in the package, while level.ab exists in both with different text, so the printed text
    // shows which copy was read.
    fs::path package = Package(archive, {{"datas/datas", Manifest({"config/game.ab", "config/level.ab"})},
                                         {"datas/config/game.ab", Bundle({{"game.txt", "{\"fish\":3}"}})},
                                         {"datas/config/level.ab", Bundle({{"level.txt", "packed level"}})}});
    // A newer copy in the data directory wins, as it does after the check.
    WriteFile(tmp / "data/config/level.ab", Bundle({{"level.txt", "downloaded level"}}));
    Result r = Run(package);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("dev config {\"fish\":3}\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("dev level downloaded level\n"), std::string::npos) << r.out << r.err;
    // One bundle from each place: level.ab from the data directory and game.ab from the package.
    EXPECT_NE(r.out.find("1 bundles from the data directory, 1 from the package, 0 missing"),
              std::string::npos);
    // Removes the saved consent and the newer bundle, so the archive round starts from the same
    // state as the folder round.
    fs::remove_all(tmp / "data");
  }
}

TEST_F(RunScriptsResourcesTest, WithoutAManifestTheRunSaysSoAndGoesOn) {
  // The package holds nothing but the start-up scene. The missing manifest is reported on standard
  // error and must not end the run, so the status stays 0.
  Result r = Run(Package(false, {}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("no \"datas\" manifest bundle"), std::string::npos) << r.err;
  // The manager is registered: the loading operation reaches it and reports the missing asset.
  EXPECT_NE(r.err.find("LCC.LoadJsonNoIns: text asset config/game not found"), std::string::npos) << r.err;
}

// The script data archive fills in the modules the folder lacks; the folder's own files win.
TEST_F(RunScriptsResourcesTest, TheScriptDataArchiveFillsInWhatTheFolderLacks) {
  WriteFile(tmp / "scripts/main.lua", R"(
local data = require "game.fishdata"
local mine = require "game.mine"
function start() print("dev data " .. data.kind .. ", " .. mine) end
)");
  WriteFile(tmp / "scripts/game/mine.lua", R"(return "the folder's")");
  std::string archive = Bundle({{"game.fishdata.lua.bytes", R"(return { kind = "clown" })"},
                                {"game.mine.lua.bytes", R"(return "the archive's")"}});
  // Stored as the content builder writes it: the byte at index i shifted down by i.
  for (size_t i = 0; i < archive.size(); ++i) archive[i] = char((unsigned char)archive[i] - (i & 0xff));
  Result r = Run(Package(false, {{"datas/luadata.ab", archive}}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("dev data clown, the folder's\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("1 modules of script data from luadata.ab"), std::string::npos) << r.out;
}

}  // namespace
