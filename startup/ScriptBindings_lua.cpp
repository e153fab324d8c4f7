/*
 * Builds the environment that the game's scripts run in. The shell's classes are bound first, then
 * a loader is installed that answers `require` from the content store's table of script files, and
 * the finished environment passes to the caller.
 */
#include "startup/ScriptBindings_lua.h"

#include "core/ContentStore.h"
#include "editors/LevelData_lua.h"
#include "lua/LuaEnv.h"
#include "resources/Resources_lua.h"
#include "scene/MeshEffects_lua.h"
#include "scene/Scene_lua.h"
#include "scriptapi/LCC_Agents_lua.h"
#include "scriptapi/LCC_Anim_lua.h"
#include "scriptapi/LCC_Net_lua.h"
#include "scriptapi/LCC_lua.h"
#include "scriptapi/Services_lua.h"
#include "scriptapi/WebView_lua.h"

namespace shoal {

std::unique_ptr<lua::LuaEnv> MakeShellScriptEnv() {
  lua::LuaEnv::Options options;
  options.builtinModules = true;
  auto env = std::make_unique<lua::LuaEnv>(options);
  BindShellForScripts(*env);
  // The store is looked up on each call, not captured, so a module comes from whichever content is
  // current when it is required. "PathMain" is searched as "PathMain.lua"; a name not in the table
  // yields empty bytes.
  env->SetLoader([](const std::string& moduleName) -> engine::Bytes {
    const auto& table = ContentStore::Current().LuaFileData;
    auto it = table.find(moduleName + ".lua");
    return it == table.end() ? engine::Bytes() : it->second;
  });
  return env;
}

void BindShellForScripts(lua::LuaEnv& env) {
  // One line per bound class or table.
  BindLCC(env);
  BindMainForScripts(env);
  BindScriptBehavioursForScripts(env);
  BindPathEditorForScripts(env);
  BindToolFuncHelperForScripts(env);
  BindResourcesForScripts(env);
  BindSceneForScripts(env);
  BindPoolCacheForScripts(env);
  BindMeshEffectsForScripts(env);
  BindSoundForScripts(env);
  BindEntityAIForScripts(env);
  BindWebViewForScripts(env);
  BindAnimationForScripts(env);
  BindLevelDataForScripts(env);
}

}  // namespace shoal
