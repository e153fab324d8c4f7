#pragma once
// What the game's start-up (Main) and the path editor's (PathMian) do alike: the screen and input
// they run with, the object that outlives scene changes, and the script environment that loads the
// first module.
#include <memory>

namespace engine {
class SceneObject;
}  // namespace engine

namespace shoal {

namespace lua {
class LuaEnv;
}

// Portrait, autorotating only between the two landscape sides, never sleeping, single touch; the
// start-up object `startupObject` survives scene changes.
void PrepareStartup(engine::SceneObject& startupObject);

// Puts a new script environment (MakeShellScriptEnv) into `env` and runs "require 'MODULE'" in it as
// the chunk "chunk". False, with the error logged, when the module fails (the environment stays).
bool StartScriptModule(std::unique_ptr<lua::LuaEnv>& env, const char* module, std::string* error = nullptr);

}  // namespace shoal
