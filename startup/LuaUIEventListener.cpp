#include "startup/LuaUIEventListener.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

LuaUIEventListener* LuaUIEventListener::GetLuaUIEventListener(engine::SceneObject* go) {
  if (!go) return nullptr;
  if (auto* l = go->GetComponent<LuaUIEventListener>()) return l;
  return go->AddComponent<LuaUIEventListener>();
}

void LuaUIEventListener::AddLuaListener(const std::string& typeName, std::shared_ptr<ScriptFunction> func) {
  LuaFuncMap[typeName] = std::move(func);
}

void LuaUIEventListener::RemoveLuaListener(const std::string& typeName) {
  LuaFuncMap.erase(typeName);
}

void LuaUIEventListener::RemoveAllListener() {
  LuaFuncMap.clear();
}

void LuaUIEventListener::Fire(const std::string& name, engine::PointerEventData& data) {
  auto it = LuaFuncMap.find(name);
  if (it == LuaFuncMap.end() || !it->second) return;
  std::shared_ptr<ScriptFunction> f = it->second;  // the script may remove its own entry
  try {
    f->Call(std::any(&data));
  } catch (const std::exception& e) {
    engine::LogError(e.what());
  }
}

}  // namespace shoal
