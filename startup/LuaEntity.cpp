/*
 * Keeps the script functions of one scene object in LuaFuncMap, from which the component's
 * lifecycle and physics overrides fire them by event name.
 */
#include "startup/LuaEntity.h"

#include "engine/scene/SceneObject.h"

namespace shoal {

LuaEntity* LuaEntity::GetLuaEntity(engine::SceneObject* go) {
  return GetOrAddComponent<LuaEntity>(go);
}

void LuaEntity::AddMonoCallBack(const std::string& typeName, std::shared_ptr<ScriptFunction> func) {
  LuaFuncMap.Set(typeName, std::move(func));
}

void LuaEntity::RemoveMonoCallBack(const std::string& typeName) {
  LuaFuncMap.Remove(typeName);
}

void LuaEntity::ClearMonoCallBack() {
  LuaFuncMap.Clear();
}

}  // namespace shoal
