// LuaEntity and LuaUIEventListener as scripts see them. The function parameters take a function or nil
// (any other value is a script error at registration, not at the event).
#include "core/ScriptFunction_lua.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "startup/LuaEntity.h"
#include "startup/LuaUIEventListener.h"
#include "startup/ScriptBindings_lua.h"

namespace shoal {

// Registers the two components through which scripts handle scene and widget events. Both follow
// one pattern: a static getter finds or adds the component on an object, a register call puts a
// function under an event name, and removal works by name or for all names at once.
void BindScriptBehavioursForScripts(lua::LuaEnv& env) {
  env.Class<LuaEntity>("LuaEntity")
      .Base<engine::Component>()
      .Doc("Forwards an object's lifecycle and physics events to script functions registered by event name.")
      .Static(
          "GetLuaEntity", [](engine::SceneObject* go) { return LuaEntity::GetLuaEntity(go); }, "go",
          "The object's LuaEntity, added first when it has none")
      .Method(
          "AddMonoCallBack",
          [](LuaEntity& e, const std::string& typeName, lua::LuaFunction<void()> func) {
            // The void() signature serves only the parameter check. The wrapper takes the bare
            // reference, and an event such as OnTriggerEnter still passes its collider along.
            // Names must match exactly: the frame event fires "Update", so a function set for
            // "update" is not reached.
            e.AddMonoCallBack(typeName, MakeScriptFunction(lua::LuaValue(func.ref())));
          },
          "typeName, func", "Sets the function for the event name (Awake, Update, OnTriggerEnter, ...)")
      .Method("RemoveMonoCallBack", &LuaEntity::RemoveMonoCallBack, "typeName")
      .Method("ClearMonoCallBack", &LuaEntity::ClearMonoCallBack);

  env.Class<LuaUIEventListener>("LuaUIEventListener")
      .Base<engine::Component>()
      .Doc("Forwards a widget's pointer and drag events to script functions registered by event name.")
      .Static(
          "GetLuaUIEventListener",
          [](engine::SceneObject* go) { return LuaUIEventListener::GetLuaUIEventListener(go); }, "go",
          "The object's listener, added first when it has none")
      .Method(
          "AddLuaListener",
          [](LuaUIEventListener& l, const std::string& typeName, lua::LuaFunction<void()> func) {
            // The same conversion as for LuaEntity: the Lua reference becomes a ScriptFunction
            // before the listener receives it.
            l.AddLuaListener(typeName, MakeScriptFunction(lua::LuaValue(func.ref())));
          },
          "typeName, func", "Sets the function for OnPointerClick, OnPointerDown, OnDrag, ...")
      .Method("RemoveLuaListener", &LuaUIEventListener::RemoveLuaListener, "typeName")
      .Method("RemoveAllListener", &LuaUIEventListener::RemoveAllListener);
}

}  // namespace shoal
