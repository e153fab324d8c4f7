// The script host side of Main: the environment, the loader over LuaFileData, "require 'main'", the
// 18 entry points, and Main as scripts see it.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/ContentStore.h"

#include "engine/core/Log.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "startup/Main.h"
#include "startup/ScriptBindings_lua.h"
#include "startup/StartupSetup.h"

namespace shoal {

bool Main::StartScripts() {
  // On failure no entry point is bound, Main.Instance stays empty and the loading screen remains.
  std::string error;
  if (!StartScriptModule(luaMainEnv, "main", &error)) {
    SetFault(ScriptFault::Where::Load, error);
    return false;
  }
  // The old fault is dropped only once `main` has loaded. Binding comes after that because the
  // entry points are globals which the scripts define while loading.
  m_Fault.reset();
  BindEntryPoints();
  return true;
}

// Keeps one fault at a time; a newer one replaces the older whatever its kind.
void Main::SetFault(ScriptFault::Where where, std::string text, bool scriptsRunning) {
  m_Fault = ScriptFault{where, std::move(text), scriptsRunning};
}

bool Main::ReloadScripts() {
  // In the stages before these, StartRoutine has yet to call StartScripts itself, so a reload then
  // would start the scripts twice.
  if (m_Stage != Stage::Running && m_Stage != Stage::ScriptsFailed) return false;
  // New scripts that do not compile change nothing: the running ones go on.
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : ContentStore::Current().LuaFileData) keys.push_back(key);
  // Sorted so that, with several broken scripts, the same one is reported each time, whatever
  // order the table iterates in.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    const engine::Bytes& bytes = ContentStore::Current().LuaFileData[key];
    // Entries without bytes or without the ending ".lua" are passed over. The length test comes
    // before the subtraction, which would wrap around for a key shorter than 4. For "main.lua", 8
    // characters long, the last four are compared and the script is checked under the name made
    // from "main".
    if (!bytes || key.size() < 4 || key.compare(key.size() - 4, 4, ".lua") != 0) continue;
    std::string error;
    if (!lua::LuaEnv::CheckSyntax(bytes->view(), lua::LuaEnv::ScriptFile(key.substr(0, key.size() - 4)),
                                  &error)) {
      engine::LogError("[reload] " + error);
      SetFault(ScriptFault::Where::Reload, error, luaMainEnv != nullptr);
      return false;
    }
  }
  // Called while the old environment is still alive. An error in `quit` is logged and does not
  // hold up the reload.
  if (quitCB) {
    try {
      quitCB();
    } catch (const std::exception& e) {
      engine::LogError(std::string("quit: ") + e.what());
    }
  }
  // These functions belong to the old environment, so they are emptied before luaMainEnv is reset.
  // An entry point added to BindEntryPoints needs a line here too, or it would outlive its
  // environment.
  startCB = quitCB = {};
  updateCB = {};
  fixUpdateCB = {};
  fishGoPath = {};
  socketStateCB = {};
  socketSendedCB = {};
  reloginCB = {};
  timeoutFun = {};
  socketReciveCB = {};
  enterHallCB = {};
  enterGameCB = {};
  startShootCB = {};
  stopShootCB = {};
  bulletHitCB = {};
  platformCB = {};
  focusCB = {};
  pauseCB = {};
  nativeCallBack = {};
  luaMainEnv.reset();
  // On failure the entry points stay empty, so Update and FixedUpdate call no script. m_Stage
  // keeps its value, Running or ScriptsFailed, and both let a further reload through.
  if (!StartScripts()) return false;
  // Scripts that failed at the first start run from here on, as if that start had worked.
  statics().Instance = this;
  m_Stage = Stage::Running;
  if (startCB) {
    try {
      startCB();
    } catch (const std::exception& e) {
      engine::LogError(std::string("start: ") + e.what());
      SetFault(ScriptFault::Where::Start, e.what());
      return false;
    }
  }
  return true;
}

// Needs luaMainEnv to be set. The quoted name is the script global and can differ from the field:
// "socketReceive" fills socketReciveCB and "platformReceive" fills platformCB. The template
// argument is the call signature and has to fit the field's delegate type.
void Main::BindEntryPoints() {
  lua::LuaEnv& env = *luaMainEnv;
  using V = void();
  using S = void(const std::string&);
  using B = void(bool);
  using I = void(int64_t);
  using NS = void(engine::Node*, const std::string&);
  BindEntryPoint<V>(env, "start", startCB);
  BindEntryPoint<V>(env, "quit", quitCB);
  BindEntryPoint<V>(env, "update", updateCB);
  BindEntryPoint<V>(env, "FixedUpdate", fixUpdateCB);
  BindEntryPoint<NS>(env, "fishGoPathEditor", fishGoPath);
  BindEntryPoint<S>(env, "socketState", socketStateCB);
  BindEntryPoint<I>(env, "socketSended", socketSendedCB);
  BindEntryPoint<V>(env, "relogin", reloginCB);
  BindEntryPoint<V>(env, "DownLoadTimeOut", timeoutFun);
  BindEntryPoint<S>(env, "socketReceive", socketReciveCB);
  BindEntryPoint<V>(env, "enterHall", enterHallCB);
  BindEntryPoint<V>(env, "enterGame", enterGameCB);
  BindEntryPoint<V>(env, "startShoot", startShootCB);
  BindEntryPoint<V>(env, "stopShoot", stopShootCB);
  BindEntryPoint<S>(env, "bulletHit", bulletHitCB);
  BindEntryPoint<S>(env, "platformReceive", platformCB);
  BindEntryPoint<B>(env, "onApplicationFocus", focusCB);
  BindEntryPoint<B>(env, "onApplicationPause", pauseCB);
  BindEntryPoint<S>(env, "nativeCallBack", nativeCallBack);
}

// Scripts may write gccd to move the next maintenance step: at 0, with stopgc false, FrameStep
// runs it at its next pass. btnBool is read-only because consent comes from OnAgree or the stored
// preference.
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
