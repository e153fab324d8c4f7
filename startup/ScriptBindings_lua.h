#pragma once
// What scripts see of the shell: LCC, Main, LuaEntity, LuaUIEventListener and the other bound classes.
namespace shoal {
namespace lua {
class LuaEnv;
}

// Binds every shell class scripts reach; run on a new environment before `main` loads.
void BindShellForScripts(lua::LuaEnv& env);

// Each class's own binding function (defined beside the class as <Class>_lua.cpp).
void BindMainForScripts(lua::LuaEnv& env);
void BindScriptBehavioursForScripts(lua::LuaEnv& env);
void BindPathEditorForScripts(lua::LuaEnv& env);

}  // namespace shoal
