#pragma once
// A script environment per test, made after the app and closed before it, so bindings that reach
// the current app see a live one for the whole test.
#include <map>
#include <memory>
#include <string>

#include "engine/io/Bytes.h"
#include "lua/Binding.h"
#include "lua/LuaEnv.h"
#include "lua/LuaError.h"
#include "lua/Stack.h"
#include "tests/support/AppFixture.h"

namespace shoal::test {

// Runs `code` as a chunk named "chunk"; returns the error message, or "" when it ran.
inline std::string RunLua(lua::LuaEnv& env, const std::string& code) {
  try {
    env.DoString(code, "chunk");
    return "";
  } catch (const lua::LuaError& e) {
    return e.message();
  }
}

// `Base` is AppTest or a fixture built on it.
template <class Base = AppTest>
class BasicLuaTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    env = std::make_unique<lua::LuaEnv>();
    Bind(*env);
  }
  void TearDown() override {
    env.reset();
    Base::TearDown();
  }
  // Subclasses add their bindings and modules to the fresh environment.
  virtual void Bind(lua::LuaEnv&) {}

  // Makes `require "name"` read `files["name.lua"]`.
  void LoadScriptsFromFiles() {
    env->SetLoader([this](const std::string& name) -> engine::Bytes {
      auto it = files.find(name + ".lua");
      return it == files.end() ? nullptr : engine::MakeBytes(it->second);
    });
  }

  // Runs `code`; returns the error message, or "" when it ran.
  std::string Run(const std::string& code) { return RunLua(*env, code); }

  std::map<std::string, std::string> files;
  std::unique_ptr<lua::LuaEnv> env;
};

using LuaTest = BasicLuaTest<AppTest>;

// Scripts that see one area's LCC operations, bound by `BindArea` into the "LCC" table.
template <void (*BindArea)(lua::StaticTableBuilder&)>
class LCCScriptTest : public LuaTest {
 protected:
  void Bind(lua::LuaEnv& e) override {
    auto lcc = e.StaticTable("LCC");
    BindArea(lcc);
  }
};

}  // namespace shoal::test
