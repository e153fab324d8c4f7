#include "startup/ScriptBindings_lua.h"

#include "lua/LuaEnv.h"
#include "resources/Resources_lua.h"
#include "scene/Scene_lua.h"
#include "scriptapi/LCC_Agents_lua.h"
#include "scriptapi/LCC_Net_lua.h"
#include "scriptapi/LCC_lua.h"
#include "scriptapi/Services_lua.h"
#include "scriptapi/WebView_lua.h"

namespace shoal {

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
  BindSoundForScripts(env);
  BindEntityAIForScripts(env);
  BindWebViewForScripts(env);
}

}  // namespace shoal
