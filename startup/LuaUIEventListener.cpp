/*
 * Finds or adds the listener of a scene object and edits its name-to-function table, which the
 * pointer and drag handlers look up by names such as "OnPointerClick".
 */
#include "startup/LuaUIEventListener.h"

#include "engine/scene/SceneObject.h"

namespace shoal {

LuaUIEventListener* LuaUIEventListener::GetLuaUIEventListener(engine::SceneObject* go) {
  return GetOrAddComponent<LuaUIEventListener>(go);
}

void LuaUIEventListener::AddLuaListener(const std::string& typeName, std::shared_ptr<ScriptFunction> func) {
  LuaFuncMap.Set(typeName, std::move(func));
}

void LuaUIEventListener::RemoveLuaListener(const std::string& typeName) {
  LuaFuncMap.Remove(typeName);
}

void LuaUIEventListener::RemoveAllListener() {
  LuaFuncMap.Clear();
}

}  // namespace shoal
