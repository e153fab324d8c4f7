/*
 * Holds the two steps a start-up shares: setting the process-wide screen and input state, and
 * loading a first script module into a new environment. Exceptions from the scripts stop here and
 * become a logged error and a false result.
 */
#include "startup/StartupSetup.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "startup/ScriptBindings_lua.h"

namespace shoal {

void PrepareStartup(engine::SceneObject& startupObject) {
  engine::Screen& screen = engine::Screen::Current();
  screen.autorotateToLandscapeLeft = true;
  screen.autorotateToLandscapeRight = true;
  screen.autorotateToPortrait = false;
  screen.autorotateToPortraitUpsideDown = false;
  screen.SetOrientation(engine::ScreenOrientation::Portrait);
  screen.sleepTimeout = engine::SleepTimeout::NeverSleep;
  engine::Input::Current().multiTouchEnabled = false;
  startupObject.dontDestroyOnLoad = true;
}

bool StartScriptModule(std::unique_ptr<lua::LuaEnv>& env, const char* module, std::string* error) {
  try {
    // Assigned before the module runs, so after a failing module `env` already holds the new
    // environment and the previous one is gone.
    env = MakeShellScriptEnv();
    env->DoString("require '" + std::string(module) + "'", "chunk");
    return true;
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace shoal
