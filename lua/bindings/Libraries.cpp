#include "engine/core/App.h"
#include "lua/LuaEnv.h"
#include "lua/LuaError.h"
#include "lua/bindings/EngineBindings.h"
#include "lua/modules/RapidJson.h"

namespace shoal::lua {

namespace {

struct Library {
  const char* name;
  void (*open)(LuaEnv& env);
};

// The bindings of engine types, in the order they are opened: later ones add to the tables of the
// earlier ones (a widget's methods take vectors and colours).
constexpr Library kEngineLibraries[] = {
    {"math", BindMath},        // vectors, quaternions, colours, rectangles
    {"scene", BindScene},      // objects, scene objects, components, nodes
    {"runtime", BindRuntime},  // time, log, application information
    {"ui", BindUi},            // widgets, input
    {"tween", BindTween},      // tween handles
    {"assets", BindAssets},    // assets, textures, sprites
    {"physics", BindPhysics},  // ray and sphere cast hits
    {"audio", BindAudio},      // clips and sound sources
    {"anim", BindAnim},        // curves and skeletons
};

// The modules `require` finds before the loader.
constexpr Library kBuiltinModules[] = {
    {"rapidjson", AddRapidJson},
};

}  // namespace

engine::App& ScriptApp() {
  engine::App* app = engine::App::Current();
  if (!app) throw ScriptError("no application is running on this thread");
  return *app;
}

void BindEngineTypes(LuaEnv& env) {
  for (const Library& l : kEngineLibraries) l.open(env);
}

void AddBuiltinModules(LuaEnv& env) {
  for (const Library& l : kBuiltinModules) l.open(env);
}

}  // namespace shoal::lua
