#include "startup/LuaEntity.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

LuaEntity* LuaEntity::GetLuaEntity(engine::SceneObject* go) {
  if (!go) return nullptr;
  if (LuaEntity* e = go->GetComponent<LuaEntity>()) return e;
  return go->AddComponent<LuaEntity>();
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

void LuaEntity::Fire(const std::string& name, const std::any& arg) {
  auto it = LuaFuncMap.find(name);
  if (it == LuaFuncMap.end() || !it->second) return;
  // Keep the function alive: the script may remove its own entry while it runs.
  std::shared_ptr<ScriptFunction> f = it->second;
  try {
    f->Call(arg);
  } catch (const std::exception& e) {
    // The engine's dispatch logs a failing event handler and goes on with the frame.
    engine::LogError(e.what());
  }
}

}  // namespace shoal
