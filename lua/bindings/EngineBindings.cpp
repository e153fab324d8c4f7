/*
 * Registers engine types in a fixed sequence and gives bindings the thread's current app, raising
 * a script error instead of returning null.
 */
#include "lua/bindings/EngineBindings.h"

#include "engine/core/App.h"
#include "lua/LuaError.h"

namespace shoal::lua {

engine::App& ScriptApp() {
  engine::App* app = engine::App::Current();
  if (!app) throw ScriptError("no application is running on this thread");
  return *app;
}

void BindEngineTypes(LuaEnv& env) {
  BindMath(env);
  BindScene(env);
  BindRuntime(env);
  BindUi(env);
  BindTween(env);
  BindAssets(env);
  BindPhysics(env);
}

}  // namespace shoal::lua
