#pragma once
// Script functions kept by event name (exact and case-sensitive), one per name: the tables of the
// shell's components that forward engine or interface events to scripts.
#include <any>
#include <map>
#include <memory>
#include <string>

#include "core/FunctionWrapper.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

using ScriptFunctionMap = std::map<std::string, std::shared_ptr<ScriptFunction>>;

// Calls the function under `name` with `arg`, if there is one. A script error is logged and goes no
// further, as the engine's dispatch does for any failing handler.
void FireScriptEvent(const ScriptFunctionMap& table, const std::string& name, const std::any& arg = {});

// The object's component T, added first when it has none; null for a null object.
template <class T>
T* GetOrAddComponent(engine::SceneObject* go) {
  if (!go) return nullptr;
  if (T* t = go->GetComponent<T>()) return t;
  return go->AddComponent<T>();
}

}  // namespace shoal
