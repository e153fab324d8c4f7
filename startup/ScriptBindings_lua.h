#pragma once
// What scripts see of the shell: LCC, Main, LuaEntity, LuaUIEventListener and the other bound classes.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/FrameProfiler.h"
#include "engine/core/Log.h"
#include "lua/LuaEnv.h"

namespace shoal {

// A new environment for the game's scripts: the engine's and the shell's bindings, "rapidjson", and
// `require` served from LuaFileData (the name exactly as given, followed by ".lua": dots stay dots,
// case matters).
std::unique_ptr<lua::LuaEnv> MakeShellScriptEnv();

// Binds the scripts' global `global`, a function of shape Sig, to an entry point's delegate: left
// as it is when the global is nil; a global that is not a function leaves it unbound, with an error
// naming it.
template <class Sig, class Field>
void BindEntryPoint(lua::LuaEnv& env, const char* global, Field& field) {
  try {
    lua::LuaFunction<Sig> f = env.GetFunction<Sig>(global);
    if (!f) return;
    if (engine::FrameProfiler::Active()) {
      // A run being profiled sees each entry point's calls in the trace, by name.
      field = [f, global](auto&&... args) mutable {
        engine::ProfileScope profile(global, "script");
        return f(std::forward<decltype(args)>(args)...);
      };
    } else {
      field = f;
    }
  } catch (const std::exception& e) {
    engine::LogError(std::string("entry point ") + global + " left unbound: " + e.what());
  }
}

// Binds every shell class scripts reach; run on a new environment before `main` loads.
void BindShellForScripts(lua::LuaEnv& env);

// Each class's own binding function (defined beside the class as <Class>_lua.cpp).
void BindMainForScripts(lua::LuaEnv& env);
void BindScriptBehavioursForScripts(lua::LuaEnv& env);
void BindPathEditorForScripts(lua::LuaEnv& env);

}  // namespace shoal
