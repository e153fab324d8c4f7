#pragma once
// What scripts see of the shell: LCC, Main, LuaEntity, LuaUIEventListener and the other bound classes.
#include <memory>

namespace shoal {
namespace lua {
class LuaEnv;
}

// A new environment for the game's scripts: the engine's and the shell's bindings, "rapidjson", and
// `require` served from LuaFileData (the name exactly as given, followed by ".lua": dots stay dots,
// case matters).
std::unique_ptr<lua::LuaEnv> MakeShellScriptEnv();

// Binds every shell class scripts reach; run on a new environment before `main` loads.
void BindShellForScripts(lua::LuaEnv& env);

// Each class's own binding function (defined beside the class as <Class>_lua.cpp).
void BindMainForScripts(lua::LuaEnv& env);
void BindScriptBehavioursForScripts(lua::LuaEnv& env);
void BindPathEditorForScripts(lua::LuaEnv& env);

}  // namespace shoal
