// `shoal export-level` as a real process.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

// The demo's battle takes its shell, volley and map from these templates.
TEST(ExportLevelCommand, TheDemosLevelTemplates) {
  // This run and the one below need no set-up but an empty scratch folder: the templates are read
  // from the source tree, not copied here.
  TempDir tmp;
  std::filesystem::create_directories(tmp / "scratch");
  // Each fragment is one unbroken piece of the compact JSON and is matched byte for byte, so field
  // order and number form count: `9.0` would not match `9`.
  struct Case {
    const char* file;
    const char* fragment;
  } cases[] = {
      {"bullet/bullet.prefab", R"({"icon":{"instanceID":0},"name":"Shell","ID":"shell","sourceName":"bullet","speed":9.0,"harm":1.0,"lifetime":4.0,)"},
      {"volley/volley.prefab", R"("mID":"single",)"},
      {"volley/volley.prefab", R"("mBulletIDList":["shell"],"mChildAttributeList":[{"num":1,)"},
      {"map/map.prefab", R"({"name":"Coral reef","mapID":"reef","mapType":0,"mapChapter":1,)"},
      {"map/map.prefab", R"({"monsterListID":["shark"],"monsterBornType":2})"},
  };
  // A template listed twice is exported twice, because a row can hold only one contiguous piece of
  // its output.
  for (const Case& c : cases) {
    ProcessResult r = RunProcess({SHOAL_EXE, "export-level", std::string(SHOAL_SOURCE_DIR) + "/demo/templates/prefab/" + c.file},
                                 tmp / "scratch");
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_NE(r.out.find(c.fragment), std::string::npos) << c.file << ": " << r.out;
  }
}

TEST(ExportLevelCommand, PrintsTheTemplatesJsonAndRefusesOthers) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "scratch");
  // The map sets only its name, ID and gear list; the fields left out must still be printed, as 0
  // or as empty lists.
  WriteFile(tmp / "map.json", R"({"objects":[{"name":"map_1","components":[{"type":"EditorMap",
    "fields":{"name":"第一关","mapID":"1-1","gearInfoList":[{"startIndex":1,"endIndex":2,"speed":0.5}]}}]}]})");
  ProcessResult r = RunProcess({SHOAL_EXE, "export-level", (tmp / "map.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 0) << r.err;
  // The whole output is compared, so an extra field, another order or a missing final newline
  // fails.
  EXPECT_EQ(
      r.out,
      R"({"name":"第一关","mapID":"1-1","mapType":0,"mapChapter":0,"mapDifficulty":0,"defaultWave":0,)"
      R"("squareList":[],"obstracleList":[],"gearInfoList":[{"startIndex":1,"endIndex":2,"speed":0.5}]})"
      "\n");

  // Readable JSON with nothing to export gives status 1, not 2.
  WriteFile(tmp / "plain.json", R"({"objects":[{"name":"plain"}]})");
  r = RunProcess({SHOAL_EXE, "export-level", (tmp / "plain.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("carries no EditorBullet, EditorBulletGroup or EditorMap"), std::string::npos)
      << r.err;

  // The text `"x"` stands where a number belongs, and the message has to name the field by its
  // path.
  WriteFile(tmp / "bad.json",
            R"({"objects":[{"name":"b","components":[{"type":"EditorBullet","fields":{"speed":"x"}}]}]})");
  r = RunProcess({SHOAL_EXE, "export-level", (tmp / "bad.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fields.speed"), std::string::npos) << r.err;

  // Status 2 covers a file that is not there, as `none.json` is never written, and a missing
  // argument.
  r = RunProcess({SHOAL_EXE, "export-level", (tmp / "none.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 2);
  r = RunProcess({SHOAL_EXE, "export-level"}, tmp / "scratch");
  EXPECT_EQ(r.code, 2);
}

}  // namespace
}  // namespace shoal::test
