// docs/script-api.md against the bindings of a standard environment. With SHOAL_UPDATE_DOCS=1 the
// test rewrites the file instead (cmake --build build --target script-api-doc).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lua/LuaEnv.h"
#include "lua/ScriptApiDoc.h"
#include "lua/modules/RapidJson.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/AppFixture.h"

namespace shoal::lua {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ScriptApiDoc, ReferenceMatchesTheRegisteredBindings) {
  // Set up as the start routine does: engine types, the shell's classes, the built-in modules.
  engine::App app;
  LuaEnv env;
  BindShellForScripts(env);
  AddRapidJson(env);
  const std::string path = std::string(SHOAL_SOURCE_DIR) + "/docs/script-api.md";
  std::string existing = ReadAll(path);
  std::string merged = MergeScriptApiDoc(existing, ScriptApiSections(env));
  if (std::getenv("SHOAL_UPDATE_DOCS")) {
    std::ofstream(path, std::ios::binary) << merged;
    return;
  }
  if (existing == merged) return;
  // Show the first line that differs rather than both files.
  std::istringstream a(existing), b(merged);
  std::string la, lb;
  int line = 1;
  while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
  ADD_FAILURE() << "docs/script-api.md is out of date (line " << line << ": the file has \"" << la
                << "\", the bindings give \"" << lb << "\"): run cmake --build build --target script-api-doc";
}

TEST(ScriptApiDoc, MergeKeepsOtherOwnersBlocksAndReplacesOwnOnes) {
  std::string first = MergeScriptApiDoc("", {{"B", "b one\n"}, {"LCC", "lcc\n"}});
  std::string second = MergeScriptApiDoc(first, {{"B", "b two\n"}, {"A", "a\n"}});
  EXPECT_NE(second.find("lcc\n"), std::string::npos);
  EXPECT_NE(second.find("b two\n"), std::string::npos);
  EXPECT_EQ(second.find("b one"), std::string::npos);
  EXPECT_LT(second.find("<!-- begin: A -->"), second.find("<!-- begin: B -->"));
  EXPECT_EQ(MergeScriptApiDoc(second, {{"A", "a\n"}}), second);  // stable
}

TEST(ScriptApiDoc, SectionsShowSignaturesInOutParametersAndOperators) {
  engine::App app;
  LuaEnv env;
  env.StaticTable("T").Function(
      "Ray",
      [](int length, float& t) {
        t = length;
        return true;
      },
      "length, t");
  auto sections = ScriptApiSections(env);
  EXPECT_NE(sections["T"].find("`Ray(length: int32, inout t: number) -> boolean, number`"), std::string::npos)
      << sections["T"];
  EXPECT_NE(sections["Vector3"].find("`Vector3 + Vector3` -> Vector3"), std::string::npos);
  EXPECT_NE(sections["Node"].find("based on `Component`"), std::string::npos);
  EXPECT_NE(sections["Node"].find("`SetParent(parent: Node, worldPositionStays: boolean)`"),
            std::string::npos)
      << sections["Node"];
}

}  // namespace
}  // namespace shoal::lua
