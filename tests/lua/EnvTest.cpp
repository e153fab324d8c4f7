// The environment: require through the loader hook, chunks, print, entry-point callables, errors
// both ways, maintenance.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "lua/LuaEnv.h"
#include "tests/support/LuaFixture.h"

namespace shoal::lua {
namespace {

// Replaces the base binding step so that require is served from the files map. Tests fill that map
// in their bodies, before the require that needs the entry.
class LuaEnvTest : public test::LuaTest {
 protected:
  void Bind(LuaEnv&) override { LoadScriptsFromFiles(); }
};

TEST_F(LuaEnvTest, RequireLooksUpTheExactCaseSensitiveKey) {
  // Near misses for the lookups below: one key differs only in case, and the other two differ only
  // in a dot against a slash.
  files["Main.lua"] = "print('wrong file')";
  files["a.b.lua"] = "return 'dotted key'";
  files["a/b.lua"] = "return 'path key'";
  std::string err = Run("require 'main'");
  EXPECT_NE(err.find("module 'main' not found"), std::string::npos) << err;
  EXPECT_NE(err.find("no script 'main.lua'"), std::string::npos) << err;
  EXPECT_FALSE(log->Contains("wrong file"));

  // Added after the failed require of the same name, so a miss must not be remembered.
  files["main.lua"] = "print('main ran', ...)";
  EXPECT_EQ(Run("require 'main'"), "");
  // The chunk receives the module name and the script key as its varargs, and print joins them
  // with tabs.
  EXPECT_EQ(log->Count("main ran\tmain\tmain.lua"), 1u);

  // Both candidate keys exist, so this result shows that dots in a module name are not turned into
  // slashes.
  EXPECT_EQ(Run("assert(require('a.b') == 'dotted key')"), "");
}

TEST_F(LuaEnvTest, ChunkBytesRunAsStoredAndErrorsNameTheScript) {
  files["m.lua"] = "local t = {}\n\nreturn t.x.y";  // error on line 3
  std::string err = Run("require 'm'");
  EXPECT_NE(err.find("m.lua:3:"), std::string::npos) << err;

  files["bad.lua"] = "return = 1";
  // A script that exists but does not compile must be reported differently from one that is not
  // found.
  err = Run("require 'bad'");
  EXPECT_NE(err.find("error loading module 'bad' from script 'bad.lua'"), std::string::npos) << err;

  // The file system is not searched.
  err = Run("require 'CMakeLists'");
  EXPECT_NE(err.find("not found"), std::string::npos);

  // Precompiled chunks are refused: only source text comes in through the script table.
  EXPECT_EQ(Run("compiled = string.dump(function() return 42 end)"), "");
  std::string compiled;
  {
    lua_State* L = env->state();
    lua_getglobal(L, "compiled");
    size_t n = 0;
    // The length is needed because a dumped chunk can contain zero bytes. The bytes are copied
    // before the pop, since Lua guarantees the pointer only while the string is still referenced.
    const char* p = lua_tolstring(L, -1, &n);
    compiled.assign(p, n);
    lua_pop(L, 1);
  }
  files["pre.lua"] = compiled;
  err = Run("require 'pre'");
  EXPECT_NE(err.find("attempt to load a binary chunk"), std::string::npos) << err;
}

TEST_F(LuaEnvTest, ScriptErrorsCarryMessageAndTraceback) {
  // Neither call is a tail call, so deep keeps its frame and its name can appear in the traceback.
  env->DoString("function deep() error('broken here') end function outer() deep() end", "defs");
  auto outer = env->GetFunction<void()>("outer");
  ASSERT_TRUE(outer);
  // Caught by hand because the parts of the error are inspected: the message must stay free of the
  // traceback, which is kept separately.
  try {
    outer();
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_NE(e.message().find("broken here"), std::string::npos);
    EXPECT_EQ(e.message().find("stack traceback"), std::string::npos);
    EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    EXPECT_NE(e.traceback().find("deep"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("broken here"), std::string::npos);
  }
  // A syntax error in a chunk.
  EXPECT_NE(Run("x = = 1").find("chunk"), std::string::npos);
  // Non-string error values.
  EXPECT_NE(Run("error({})").find("error object is a table value"), std::string::npos);
  // The stack is balanced after errors.
  int top = lua_gettop(env->state());
  // A slot left behind by each failure would raise the top by three here.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(outer(), LuaError);
  EXPECT_EQ(lua_gettop(env->state()), top);
}

TEST_F(LuaEnvTest, PrintJoinsArgumentsWithTabsAtInfoLevel) {
  // The nil in the middle must not cut the list short, and the table has to be printed through its
  // __tostring.
  Run("print('a', 1, 2.5, nil, true, setmetatable({}, {__tostring = function() return 'T' end}))");
  auto lines = log->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, engine::LogLevel::Info);
  EXPECT_EQ(lines[0].text, "a\t1\t2.5\tnil\ttrue\tT");
  Run("print('中文')");
  EXPECT_EQ(log->Count("中文"), 1u);
}

TEST_F(LuaEnvTest, EntryPointShapes) {
  Run(R"(
    calls = {}
    function start() calls[#calls + 1] = 'start' end
    function socketState(s) calls[#calls + 1] = 'state:' .. s end
    function onApplicationPause(p) calls[#calls + 1] = 'pause:' .. tostring(p) end
    function socketSended(k) calls[#calls + 1] = 'key:' .. math.type(k) .. ':' .. tostring(k) end
    function fishGoPathEditor(node, json) calls[#calls + 1] = 'path:' .. node.gameObject.name .. ':' .. json end
  )");
  // Each signature fixes how arguments are pushed: a bool, a 64-bit integer, a node pointer or a
  // string.
  auto start = env->GetFunction<void()>("start");
  auto state = env->GetFunction<void(const std::string&)>("socketState");
  auto pause = env->GetFunction<void(bool)>("onApplicationPause");
  auto sended = env->GetFunction<void(int64_t)>("socketSended");
  auto path = env->GetFunction<void(engine::Node*, const std::string&)>("fishGoPathEditor");
  // A global that is not defined gives an empty callable, not an exception, so callers can test
  // for optional entry points.
  auto missing = env->GetFunction<void()>("relogin");
  EXPECT_FALSE(missing);
  start();
  // The explicit length, 9 letters plus a zero byte plus x = 11, keeps the text after the zero;
  // the script must receive all of it.
  state(std::string("connected\0x", 11));
  pause(true);
  sended(int64_t(1) << 40);
  // The smallest int64_t, to show that sign and full width survive along with the integer subtype.
  sended(INT64_MIN);
  engine::SceneObject* fish = app->scene().CreateObject("fish");
  path(fish->node(), "{\"p\":1}");
  auto calls = env->GetGlobal<std::vector<std::string>>("calls");
  std::vector<std::string> want = {"start",
                                   std::string("state:connected\0x", 17),
                                   "pause:true",
                                   "key:integer:1099511627776",
                                   "key:integer:-9223372036854775808",
                                   "path:fish:{\"p\":1}"};
  EXPECT_EQ(calls, want);

  Run("notAFunction = 5");
  // Unlike a missing global, one that holds something other than a function is an error as soon as
  // it is fetched.
  EXPECT_THROW(env->GetFunction<void()>("notAFunction"), LuaError);
}

TEST_F(LuaEnvTest, TypedResultsAndBadResults) {
  Run("function add(a, b) return a + b end function name() return {} end");
  auto add = env->GetFunction<int64_t(int64_t, int64_t)>("add");
  EXPECT_EQ(add(int64_t(1) << 53, 1), (int64_t(1) << 53) + 1);  // exact beyond doubles
  auto name = env->GetFunction<std::string()>("name");
  // The script function itself succeeds; it is the conversion of its table result to a string that
  // throws.
  EXPECT_THROW(name(), LuaError);
}

TEST_F(LuaEnvTest, CallablesOutliveTheEnvironmentSafely) {
  Run("function f() end");
  auto f = env->GetFunction<void()>("f");
  auto copy = f;
  EXPECT_TRUE(f == copy);
  // The callable is still alive when its environment goes, so calling it must be detected and
  // reported as a LuaError.
  env.reset();
  EXPECT_THROW(f(), LuaError);
}

TEST_F(LuaEnvTest, RegistryReferencesAreReleased) {
  Run("function f() end");
  lua_State* L = env->state();
  // The registry's free list reuses a released slot: taking and releasing many references leaves
  // the registry no larger.
  for (int i = 0; i < 10; ++i) (void)env->GetFunction<void()>("f");
  lua_Unsigned before = lua_rawlen(L, LUA_REGISTRYINDEX);
  // References that were not released would make the registry about 1000 entries longer, far
  // beyond the one entry of slack allowed.
  for (int i = 0; i < 1000; ++i) (void)env->GetFunction<void()>("f");
  EXPECT_LE(lua_rawlen(L, LUA_REGISTRYINDEX), before + 1);
}

TEST_F(LuaEnvTest, LockIsHeldDuringEachCall) {
  bool heldInside = false;
  bool otherThreadGotIt = true;
  env->StaticTable("Probe").Function("Check", [&] {
    heldInside = env->lock().HeldByThisThread();
    // The attempt is made from a second thread because the calling thread already owns the lock.
    // Joining before Check returns keeps the attempt inside the call and the captured flags valid.
    std::thread other([&] {
      otherThreadGotIt = env->lock().try_lock();
      // Whichever thread takes the lock has to give it back, so that a failing test does not leave
      // it held.
      if (otherThreadGotIt) env->lock().unlock();
    });
    other.join();
  });
  Run("function f() Probe.Check() end");
  env->GetFunction<void()>("f")();
  EXPECT_TRUE(heldInside);
  EXPECT_FALSE(otherThreadGotIt);
  EXPECT_FALSE(env->lock().HeldByThisThread());
}

TEST_F(LuaEnvTest, DestroyedObjectsRaiseAClearErrorAndHandlesAreReleased) {
  engine::SceneObject* obj = app->scene().CreateObject("enemy");
  env->SetGlobal("obj", obj);
  env->SetGlobal("again", obj);
  EXPECT_EQ(Run("assert(rawequal(obj, again)); assert(obj.name == 'enemy')"), "");
  // Read before the object is destroyed, because the pointer cannot be used afterwards and the
  // error text contains the id.
  int id = obj->GetInstanceID();
  app->scene().DestroyImmediate(obj);
  std::string err = Run("local n = obj.name");
  EXPECT_NE(err.find("the SceneObject (id " + std::to_string(id) + ") has been destroyed"), std::string::npos)
      << err;
  EXPECT_NE(err.find("chunk:1:"), std::string::npos) << err;
  // A handle to a destroyed object is not nil in Lua, so scripts need IsNull, which treats both
  // alike.
  EXPECT_EQ(Run("assert(Object.IsNull(obj)) assert(Object.IsNull(nil))"), "");
  EXPECT_NE(Run("obj:SetActive(false)").find("destroyed"), std::string::npos);
  // Two globals share one handle, so the first pass releases one and the second finds nothing
  // left.
  EXPECT_EQ(env->Maintain(), 1);
  EXPECT_EQ(env->Maintain(), 0);
  // The script's own value outlives that release and must go on raising the same error.
  EXPECT_NE(Run("local n = obj.name").find("destroyed"), std::string::npos);
  EXPECT_EQ(Run("assert(tostring(obj):find('destroyed'))"), "");
}

}  // namespace
}  // namespace shoal::lua
