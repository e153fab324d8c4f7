#pragma once
// Bindings of the engine types scripts use: objects, scene objects, components, nodes, rect nodes,
// vectors, quaternions, colours, rectangles, time, log, application information and the
// user-interface widgets, tween handles, rays and cameras,
// colliders, physics queries and layer masks, sound clips and sources, curves and skeletons.
namespace engine {
class App;
}

namespace shoal::lua {

class LuaEnv;

// The one list of what an environment opens beyond Lua's standard libraries (Libraries.cpp, after
// Lua's own linit.c): the bindings of engine types, and the built-in modules ("rapidjson").
void BindEngineTypes(LuaEnv& env);
void AddBuiltinModules(LuaEnv& env);

// Each library's opener.
void BindMath(LuaEnv& env);
void BindScene(LuaEnv& env);
void BindRuntime(LuaEnv& env);
void BindUi(LuaEnv& env);
void BindTween(LuaEnv& env);
void BindAssets(LuaEnv& env);
void BindPhysics(LuaEnv& env);
void BindAudio(LuaEnv& env);
void BindAnim(LuaEnv& env);

// The app current on this thread; a script error when there is none.
engine::App& ScriptApp();

}  // namespace shoal::lua
