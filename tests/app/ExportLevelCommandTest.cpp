// `shoal export-level` as a real process.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

// The exit statuses separate two kinds of failure: 1 means the file was found but cannot be
// exported, 2 means the command line names no usable file.
TEST(ExportLevelCommand, PrintsTheTemplatesJsonAndRefusesOthers) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "scratch");
  WriteFile(tmp / "map.json", R"({"objects":[{"name":"map_1","components":[{"type":"EditorMap",
    "fields":{"name":"第一关","mapID":"1-1","gearInfoList":[{"startIndex":1,"endIndex":2,"speed":0.5}]}}]}]})");
  ProcessResult r = RunProcess({SHOAL_EXE, "export-level", (tmp / "map.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 0) << r.err;
  // The whole output is compared, so field order, the absence of spaces and the final newline are
  // all fixed. Fields the input leaves out still appear, numbers as 0 and lists as [].
  EXPECT_EQ(
      r.out,
      R"({"name":"第一关","mapID":"1-1","mapType":0,"mapChapter":0,"mapDifficulty":0,"defaultWave":0,)"
      R"("squareList":[],"obstracleList":[],"gearInfoList":[{"startIndex":1,"endIndex":2,"speed":0.5}]})"
      "\n");

  WriteFile(tmp / "plain.json", R"({"objects":[{"name":"plain"}]})");
  r = RunProcess({SHOAL_EXE, "export-level", (tmp / "plain.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("carries no EditorBullet, EditorBulletGroup or EditorMap"), std::string::npos)
      << r.err;

  // The speed is a string where a number belongs. The error has to name the field's path, so that
  // a bad value can be found in a large file.
  WriteFile(tmp / "bad.json",
            R"({"objects":[{"name":"b","components":[{"type":"EditorBullet","fields":{"speed":"x"}}]}]})");
  r = RunProcess({SHOAL_EXE, "export-level", (tmp / "bad.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fields.speed"), std::string::npos) << r.err;

  r = RunProcess({SHOAL_EXE, "export-level", (tmp / "none.json").string()}, tmp / "scratch");
  EXPECT_EQ(r.code, 2);
  r = RunProcess({SHOAL_EXE, "export-level"}, tmp / "scratch");
  EXPECT_EQ(r.code, 2);
}

}  // namespace
}  // namespace shoal::test
