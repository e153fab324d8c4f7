// The script host side of PathMian: "require 'PathMain'" and its three entry points, and PathMian and
// Login as scripts see them.
#include <exception>

#include "core/ScriptFunction_lua.h"
#include "engine/core/Log.h"
#include "lua/LuaEnv.h"
#include "lua/LuaRef.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "startup/PathMian.h"
#include "startup/ScriptBindings_lua.h"
#include "startup/StartupSetup.h"

namespace shoal {

// Runs PathMain first and looks up the three globals afterwards, since the module's own code is
// what defines them. A module that fails returns false before any delegate is touched. A global
// that is nil or no function does not count as failure: BindEntryPoint leaves that delegate
// unbound and the result is still true.
bool PathMian::StartScripts() {
  if (!StartScriptModule(luaMainEnv, "PathMain")) return false;
  lua::LuaEnv& env = *luaMainEnv;
  BindEntryPoint<void()>(env, "start", startCB);
  BindEntryPoint<void()>(env, "update", updateCB);
  BindEntryPoint<void(engine::Node*, const std::string&)>(env, "fishGoPathEditor", fishGoPath);
  // The logged word answers whether updateCB is empty, so a bound update prints "False". The path
  // editor's run test searches the output for that word.
  engine::LogInfo(updateCB ? "False" : "True");
  return true;
}

void BindPathEditorForScripts(lua::LuaEnv& env) {
  env.Class<PathMian>("PathMian")
      .Base<engine::Component>()
      .Doc("The path-editing scene's start-up: runs the resource check and the PathMain scripts.")
      .StaticProperty(
          "Instance", [] { return PathMian::Instance(); },
          "The running PathMian; nil until just before the scripts' start is called")
      .Method("fishGoPathF", &PathMian::fishGoPathF, "obj, json",
              "Calls the scripts' fishGoPathEditor with the node and the path JSON (nothing when unbound)");
  env.Class<Login>("Login")
      .Base<engine::Component>()
      .Doc("A login panel with a phone-login and a WeChat-login button.")
      .Field("phoneLoginBtnShow", &Login::phoneLoginBtnShow, "Show the phone-login button")
      .Field("weChatLoginBtnShow", &Login::weChatLoginBtnShow, "Show the WeChat-login button")
      .Method(
          "Init",
          [](Login& l, std::optional<lua::LuaFunction<void()>> onHallEnter) {
            // Stays empty unless the script passed a function, so Init runs in either case and
            // simply receives an empty callback.
            Login::enterHallDelegate cb;
            // Tests two things: whether an argument arrived at all, and whether the function it
            // holds is a set one.
            if (onHallEnter && *onHallEnter) cb = *onHallEnter;
            l.Init(std::move(cb));
          },
          "onHallEnter",
          "Finds loginBtns/phonelogin and loginBtns/wechatlogin, shows them by their flags; a phone-login "
          "click calls onHallEnter");
}

}  // namespace shoal
