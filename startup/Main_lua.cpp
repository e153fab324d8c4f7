// The script host side of Main: the environment, the loader over LuaFileData, "require 'main'", the
// 18 entry points, and Main as scripts see it.
#include <exception>

#include "engine/core/Log.h"
#include "lua/LuaEnv.h"
#include "startup/Main.h"
#include "startup/ScriptBindings_lua.h"

namespace shoal {

bool Main::StartScripts() {
  try {
    luaMainEnv = MakeShellScriptEnv();
    luaMainEnv->DoString("require 'main'", "chunk");
  } catch (const std::exception& e) {
    // No entry point is bound, Main.Instance stays empty and the loading screen remains.
    engine::LogError(e.what());
    return false;
  }
  BindEntryPoints();
  return true;
}

void Main::BindEntryPoints() {
  lua::LuaEnv& env = *luaMainEnv;
  // A global that is not a function leaves its entry point unbound, with an error naming it.
  auto bind = [&env]<class Sig, class Field>(const char* global, Field& field, Sig*) {
    try {
      lua::LuaFunction<Sig> f = env.GetFunction<Sig>(global);
      if (f) field = f;
    } catch (const std::exception& e) {
      engine::LogError(std::string("entry point ") + global + " left unbound: " + e.what());
    }
  };
  using V = void();
  using S = void(const std::string&);
  using B = void(bool);
  using I = void(int64_t);
  using NS = void(engine::Node*, const std::string&);
  bind("start", startCB, static_cast<V*>(nullptr));
  bind("update", updateCB, static_cast<V*>(nullptr));
  bind("FixedUpdate", fixUpdateCB, static_cast<V*>(nullptr));
  bind("fishGoPathEditor", fishGoPath, static_cast<NS*>(nullptr));
  bind("socketState", socketStateCB, static_cast<S*>(nullptr));
  bind("socketSended", socketSendedCB, static_cast<I*>(nullptr));
  bind("relogin", reloginCB, static_cast<V*>(nullptr));
  bind("DownLoadTimeOut", timeoutFun, static_cast<V*>(nullptr));
  bind("socketReceive", socketReciveCB, static_cast<S*>(nullptr));
  bind("enterHall", enterHallCB, static_cast<V*>(nullptr));
  bind("enterGame", enterGameCB, static_cast<V*>(nullptr));
  bind("startShoot", startShootCB, static_cast<V*>(nullptr));
  bind("stopShoot", stopShootCB, static_cast<V*>(nullptr));
  bind("bulletHit", bulletHitCB, static_cast<S*>(nullptr));
  bind("platformReceive", platformCB, static_cast<S*>(nullptr));
  bind("onApplicationFocus", focusCB, static_cast<B*>(nullptr));
  bind("onApplicationPause", pauseCB, static_cast<B*>(nullptr));
  bind("nativeCallBack", nativeCallBack, static_cast<S*>(nullptr));
}

void BindMainForScripts(lua::LuaEnv& env) {
  env.Class<Main>("Main")
      .Base<engine::Component>()
      .Doc("The start-up component: brings the application up and drives the scripts.")
      .StaticProperty(
          "Instance", [] { return Main::Instance(); },
          "The running Main; nil until just before the scripts' start is called")
      .Field("stopgc", &Main::stopgc, "When true, the periodic environment maintenance is suspended")
      .Field("gccd", &Main::gccd, "Seconds to the next environment maintenance step")
      .ReadOnlyField("btnBool", &Main::btnBool, "Consent given")
      .Field("backButtonPressTime", &Main::backButtonPressTime, "Time of the last unpaired back-key press")
      .Field("doubleClickTimeThreshold", &Main::doubleClickTimeThreshold,
             "Longest gap between two back-key presses that counts as a double press")
      .Method("SetProgress", &Main::SetProgress, "progress", "Sets the loading bar (0 to 1)")
      .Method("HandleDoubleClick", &Main::HandleDoubleClick, "", "Sends the Android exit command");
}

}  // namespace shoal
