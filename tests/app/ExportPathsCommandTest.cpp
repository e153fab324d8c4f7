// `shoal export-paths` as a real process: what it writes, its exit status, where its lines go.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

// Runs the exporter as a child process on a small scene with the paths 101 and 7, then checks its
// exit status, its two output streams and the files below a temporary Assets folder. SetUp builds
// the folders and the scene that a plain export needs, and tests remove or add pieces to reach the
// failures. Status 1 stands for an export that was refused, status 2 for a command line or scene
// file that cannot be used. Files left by one run stay for the next run of the same test, which
// the replace checks depend on.
class ExportPathsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "scratch");
    fs::create_directories(data / "PathJson");
    fs::create_directories(data / "Lua" / "Data");
    WriteFile(scene, PathSceneJson({{"101", {{0, 0, 0}, {3, 4, 0}}}, {"7", {{1, 2, 3}}}}));
  }
  // The list is taken by value, so putting the executable in front leaves the caller's arguments
  // unchanged.
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), SHOAL_EXE);
    return RunProcess(args, tmp / "scratch");
  }
  // Must stay the first member: the initialisers of `data` and `scene` use it, and members are
  // initialised in the order they are declared.
  TempDir tmp;
  fs::path data = tmp / "Assets";
  fs::path scene = tmp / "paths.scene.json";
};

TEST_F(ExportPathsCommand, DefaultsToTheAllPathsFileAndTheLuaModule) {
  // With none of `--all`, `--lua` or `--path`, both the all-paths file and the Lua module are
  // written.
  ProcessResult r = Run({"export-paths", scene.string(), "--data-dir", data.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("wrote " + (data / "PathJson" / "allJson.json").string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Paths.lua"), std::string::npos);
  // The export's own message goes to standard error and the "wrote" lines to standard output; the
  // 2 matches the two paths of the scene.
  EXPECT_NE(r.err.find("所有关卡数据导出成功2  {\"allJsonMap\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("所有关卡"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "Lua" / "Data" / "Paths.lua"));
  EXPECT_FALSE(fs::exists(data / "PathJson" / "101.json"));
}

TEST_F(ExportPathsCommand, ExportsTheDemosPathScene) {
  // The demo game's build exports this scene and ships its Paths.lua.
  ProcessResult r = Run({"export-paths", SHOAL_SOURCE_DIR "/demo/scene/patheditor.scene.json", "--data-dir",
                         data.string(), "--lua"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string lua = ReadFile(data / "Lua" / "Data" / "Paths.lua");
  // The path's JSON sits inside a Lua string, so each of its quotes is written as a backslash and
  // a quote.
  EXPECT_NE(lua.find("self.datas[101]={ID=101,path=\"{\\\"pathID\\\":101,"), std::string::npos) << lua;
  EXPECT_NE(lua.find("self.datas[102]={ID=102,"), std::string::npos);
  EXPECT_NE(lua.find("\\\"aboutBoss\\\":true"), std::string::npos);
}

TEST_F(ExportPathsCommand, PerPathFilesRefusedUnlessReplaced) {
  // `--path` may be repeated, and naming paths replaces the default: no all-paths file appears.
  ProcessResult first =
      Run({"export-paths", scene.string(), "--data-dir", data.string(), "--path", "101", "--path", "7"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.err.find("101路径导出成功"), std::string::npos);
  EXPECT_FALSE(fs::exists(data / "PathJson" / "allJson.json"));
  std::string before = ReadFile(data / "PathJson" / "7.json");

  // The second export of path 7 finds the file of the first and must leave its bytes alone.
  ProcessResult again = Run({"export-paths", scene.string(), "--data-dir", data.string(), "--path", "7"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("数据已存在，请使用确定是否要替换"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(data / "PathJson" / "7.json"), before);

  ProcessResult replaced =
      Run({"export-paths", scene.string(), "--data-dir", data.string(), "--path", "7", "--replace"});
  EXPECT_EQ(replaced.code, 0) << replaced.err;
  // A replaced file differs from a first export: it gains the three-byte UTF-8 mark and loses the
  // last byte, so N bytes become N + 2.
  EXPECT_EQ(ReadFile(data / "PathJson" / "7.json"), "\xEF\xBB\xBF" + before.substr(0, before.size() - 1));

  // 8 is a well-formed number, so it passes the argument check and fails with status 1 at the
  // lookup, unlike `abc` further down.
  ProcessResult unknown = Run({"export-paths", scene.string(), "--data-dir", data.string(), "--path", "8"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("no path object named 8"), std::string::npos) << unknown.err;
}

TEST_F(ExportPathsCommand, ErrorsAndUsage) {
  // The folders go one at a time, because the message names just the missing ones.
  fs::remove_all(data / "Lua");
  ProcessResult missing = Run({"export-paths", scene.string(), "--data-dir", data.string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("has no Lua/Data folder"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(data / "PathJson" / "allJson.json"));  // checked before anything is written
  fs::remove_all(data / "PathJson");
  ProcessResult both = Run({"export-paths", scene.string(), "--data-dir", data.string()});
  EXPECT_EQ(both.code, 1);
  EXPECT_NE(both.err.find("has no PathJson and Lua/Data folders"), std::string::npos) << both.err;
  // Only PathJson comes back. `--all` does not need Lua/Data, so the next failure is about the
  // object's name and not about a folder.
  fs::create_directories(data / "PathJson");

  WriteFile(tmp / "bad.json", R"({"objects":[{"name":"Paths","components":[{"type":"PathAllJsonExport"}],
    "children":[{"name":"x1","components":[{"type":"PathEdiorInfo"}]}]}]})");
  ProcessResult bad =
      Run({"export-paths", (tmp / "bad.json").string(), "--data-dir", data.string(), "--all"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("\"x1\" is not a decimal number"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(data / "PathJson" / "allJson.json"));

  // Lua/Data is still missing here, yet the status is 2: an unknown option or unreadable scene is
  // reported before the folders are looked at.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"export-paths", "--data-dir", data.string()},
           {"export-paths", scene.string()},
           {"export-paths", (tmp / "none.json").string(), "--data-dir", data.string()},
           {"export-paths", scene.string(), "--data-dir", data.string(), "--path", "abc"},
           {"export-paths", scene.string(), "--data-dir", data.string(), "--frobnicate"}}) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.code, 2) << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("shoal export-paths: "), std::string::npos);
  }
  EXPECT_EQ(Run({"export-paths", "--help"}).code, 0);
}

}  // namespace
}  // namespace shoal::test
