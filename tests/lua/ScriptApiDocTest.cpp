// docs/script-api.md against the bindings of a standard environment. With SHOAL_UPDATE_DOCS=1 the
// test rewrites the file instead (cmake --build build --target script-api-doc).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <lua.hpp>

#include "lua/LuaEnv.h"
#include "lua/ScriptApiDoc.h"
#include "lua/modules/RapidJson.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/AppFixture.h"

namespace shoal::lua {
namespace {

// Generates the script reference and the editor stubs from the bindings of a live environment and
// compares them with the files under docs/. The text on disk is read first, the generated sections
// are merged into it, and the merged text must equal what was read. The remaining tests use small
// inputs to pin down how blocks are merged and how signatures are written. Reading is in binary
// mode, so line endings count in the comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares a generated file with the one in docs/, or rewrites it with SHOAL_UPDATE_DOCS=1.
void CheckGenerated(const std::string& name, const std::string& merged, const std::string& existing) {
  const std::string path = std::string(SHOAL_SOURCE_DIR) + "/docs/" + name;
  // In update mode the merged text is written and nothing is compared, so such a run says nothing
  // about whether the file was up to date.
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
  ADD_FAILURE() << "docs/" << name << " is out of date (line " << line << ": the file has \"" << la
                << "\", the bindings give \"" << lb << "\"): run cmake --build build --target script-api-doc";
}

TEST(ScriptApiDoc, ReferenceAndStubsMatchTheRegisteredBindings) {
  // Set up as the start routine does: engine types, the shell's classes, the built-in modules.
  engine::App app;
  // Declared after the app, and therefore destroyed before it.
  LuaEnv env;
  BindShellForScripts(env);
  AddRapidJson(env);
  const std::string docs = std::string(SHOAL_SOURCE_DIR) + "/docs/";
  std::string md = ReadAll(docs + "script-api.md");
  // The current file is an input to the merge, so blocks of other owners are carried over and
  // cause no difference; a change in the sections generated here does.
  CheckGenerated("script-api.md", MergeScriptApiDoc(md, ScriptApiSections(env)), md);
  std::string stubs = ReadAll(docs + "script-api.lua");
  std::string mergedStubs = MergeScriptApiStubs(stubs, ScriptApiStubSections(env));
  CheckGenerated("script-api.lua", mergedStubs, stubs);

  // The stubs are Lua an editor can load: they must at least parse.
  lua_State* L = luaL_newstate();
  // Loading compiles the stubs without running them, so a bare state with no bindings is enough.
  // Mode "t" accepts source text only.
  int status = luaL_loadbufferx(L, mergedStubs.data(), mergedStubs.size(), "=script-api.lua", "t");
  EXPECT_EQ(status, LUA_OK) << lua_tostring(L, -1);
  lua_close(L);
}

// The second merge names B and A but not LCC: B is replaced, LCC stays, and A is placed ahead of B
// although it came later. Merging the same section again must change nothing, or the comparison
// with docs/ would fail right after an update.
TEST(ScriptApiDoc, MergeKeepsOtherOwnersBlocksAndReplacesOwnOnes) {
  std::string first = MergeScriptApiDoc("", {{"B", "b one\n"}, {"LCC", "lcc\n"}});
  std::string second = MergeScriptApiDoc(first, {{"B", "b two\n"}, {"A", "a\n"}});
  EXPECT_NE(second.find("lcc\n"), std::string::npos);
  EXPECT_NE(second.find("b two\n"), std::string::npos);
  EXPECT_EQ(second.find("b one"), std::string::npos);
  EXPECT_LT(second.find("<!-- begin: A -->"), second.find("<!-- begin: B -->"));
  EXPECT_EQ(MergeScriptApiDoc(second, {{"A", "a\n"}}), second);  // stable
}

TEST(ScriptApiDoc, StubsAnnotateOverloadsInOutResultsBasesAndEnums) {
  engine::App app;
  LuaEnv env;
  // The non-const reference makes t both a parameter and a result. The stub therefore lists it
  // among the parameters and again as a second return after the boolean.
  env.StaticTable("T").Function(
      "Ray",
      [](int length, float& t) {
        t = length;
        return true;
      },
      "length, t");
  auto stubs = ScriptApiStubSections(env);
  EXPECT_NE(
      stubs["T"].find("---@param length integer\n---@param t number\n---@return boolean\n---@return number\n"
                      "function T.Ray(length, t) end"),
      std::string::npos)
      << stubs["T"];
  EXPECT_NE(stubs["Node"].find("---@class Node : Component"), std::string::npos);
  EXPECT_NE(stubs["Vector3"].find("---@operator add(Vector3): Vector3"), std::string::npos)
      << stubs["Vector3"];
  // A is merged first and B on its own afterwards, so finding A's block shows that stubs keep
  // other blocks as the Markdown does.
  std::string merged = MergeScriptApiStubs(MergeScriptApiStubs("", {{"A", "a\n"}}), {{"B", "b\n"}});
  EXPECT_NE(merged.find("-- begin: A\na\n-- end: A"), std::string::npos);
  EXPECT_EQ(MergeScriptApiStubs(merged, {{"B", "b\n"}}), merged);  // stable
}

// The same lambda as in the stub test, now in the Markdown style: int is shown as int32 where the
// stubs say integer, and t is marked inout as well as listed after the arrow.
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
