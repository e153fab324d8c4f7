// `shoal run --scripts DIR --watch`: a changed script is reloaded in place: the old scripts' quit
// entry runs, a new environment runs main and start again, and the scene is kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;

// VERSION is a placeholder that Script() fills in before the file is written. The counter tells a
// fresh environment from a reused one: version 2 must print counter 1, since a surviving global
// would make it 2.
const char* kScript = R"(
local version = VERSION
counter = (counter or 0) + 1  -- a global: a new environment starts it again
function start()
  if SceneObject.Find("Kept") == nil then SceneObject.New("Kept") end
  print(string.format("watch start v%d, counter %d, kept %s", version, counter, tostring(SceneObject.Find("Kept") ~= nil)))
end
function quit() print("watch quit v" .. version) end
)";

// Only the first VERSION is replaced, and the search is case-sensitive, so the lower-case uses of
// the variable stay. Script(2) yields `local version = 2`.
std::string Script(int version) {
  std::string s = kScript;
  s.replace(s.find("VERSION"), 7, std::to_string(version));
  return s;
}

TEST(RunWatch, AChangedScriptIsReloadedInPlaceAndABrokenOneWaitsForTheNextChange) {
  TempDir tmp;
  WriteFile(tmp / "scripts/main.lua", Script(1));
  shoal::test::ChildProcess run({SHOAL_EXE, "run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene",
                                 "--data-dir", (tmp / "data").string(), "--scripts",
                                 (tmp / "scripts").string(), "--watch", "--press", "Canvas/Xieyi/OK@0.2",
                                 "--quiet-loading", "--headless", "--seconds", "120"});
  ASSERT_TRUE(run.ReadUntil("watch start v1, counter 1, kept true")) << run.output;

  // Scripts that do not compile change nothing: the running ones are not even told.
  WriteFile(tmp / "scripts/ui/shop.lua", "local x = = 1");
  ASSERT_TRUE(run.ReadUntil("[watch] the changed scripts do not compile: the last good ones keep running"))
      << run.output;
  EXPECT_NE(run.output.find("ui/shop.lua:1: unexpected symbol near '='"), std::string::npos) << run.output;
  EXPECT_TRUE(run.ReadUntil("[error screen] Script error: the changed scripts did not compile"))
      << run.output;
  EXPECT_EQ(run.output.find("watch quit v1"), std::string::npos) << run.output;

  // Scripts that compile but fail in start: the old ones were let go, none run.
  std::filesystem::remove(tmp / "scripts/ui/shop.lua");
  WriteFile(tmp / "scripts/main.lua", "function start() error('no start today') end");
  ASSERT_TRUE(run.ReadUntil("[watch] the new scripts did not start")) << run.output;
  EXPECT_NE(run.output.find("watch quit v1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("main.lua:1: no start today"), std::string::npos) << run.output;

  WriteFile(tmp / "scripts/main.lua", Script(2));
  ASSERT_TRUE(run.ReadUntil("watch start v2, counter 1, kept true")) << run.output;
  EXPECT_TRUE(run.ReadUntil("[watch] the scripts started again")) << run.output;
  EXPECT_TRUE(run.ReadUntil("[error screen] the scripts run clean again")) << run.output;
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 128 + SIGINT) << run.output;
  EXPECT_EQ(run.output.find("watch quit v2"), std::string::npos) << "quit is for reloads";
}

// A first start that fails under --watch is not the end: the error screen shows, and the fixed scripts
// start as if the first start had worked.
TEST(RunWatch, ScriptsThatFailAtTheFirstStartStartOnceFixed) {
  TempDir tmp;
  WriteFile(tmp / "scripts/main.lua", "local broken = (");
  shoal::test::ChildProcess run({SHOAL_EXE, "run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene",
                                 "--data-dir", (tmp / "data").string(), "--scripts",
                                 (tmp / "scripts").string(), "--watch", "--press", "Canvas/Xieyi/OK@0.2",
                                 "--quiet-loading", "--headless", "--seconds", "120"});
  ASSERT_TRUE(run.ReadUntil("[error screen] Script error: main did not load")) << run.output;
  WriteFile(tmp / "scripts/main.lua", Script(3));
  ASSERT_TRUE(run.ReadUntil("watch start v3, counter 1, kept true")) << run.output;
  EXPECT_TRUE(run.ReadUntil("[error screen] the scripts run clean again")) << run.output;
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 128 + SIGINT) << run.output;
}

TEST(RunWatch, NeedsAScriptFolder) {
  TempDir tmp;
  shoal::test::ProcessResult r = shoal::test::RunProcess(
      {SHOAL_EXE, "run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--watch"}, tmp.path());
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  // Both streams are searched together, so the test does not fix which one carries the message.
  EXPECT_NE((r.out + r.err).find("--watch needs --scripts"), std::string::npos) << r.out << r.err;
}

}  // namespace
