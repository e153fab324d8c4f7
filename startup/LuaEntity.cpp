/*
 * Keeps the table of script functions by event name, which the event overrides consult when they
 * fire, so a change here applies from the next event.
 */
#include "startup/LuaEntity.h"

#include "engine/scene/SceneObject.h"

namespace shoal {

LuaEntity* LuaEntity::GetLuaEntity(engine::SceneObject* go) {
  return GetOrAddComponent<LuaEntity>(go);
}

void LuaEntity::AddMonoCallBack(const std::string& typeName, std::shared_ptr<ScriptFunction> func) {
  LuaFuncMap[typeName] = std::move(func);
}

void LuaEntity::RemoveMonoCallBack(const std::string& typeName) {
  LuaFuncMap.erase(typeName);
}

void LuaEntity::ClearMonoCallBack() {
  LuaFuncMap.clear();
}

}  // namespace shoal
