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

// The one callback map of the components that forward events to scripts (LuaEntity,
// LuaUIEventListener): one function per event name, a later one replacing an earlier one.
class ScriptFunctionMap {
 public:
  void Set(const std::string& name, std::shared_ptr<ScriptFunction> func) {
    m_Functions[name] = std::move(func);
  }
  void Remove(const std::string& name) { m_Functions.erase(name); }
  void Clear() { m_Functions.clear(); }
  bool Has(const std::string& name) const { return m_Functions.count(name) != 0; }
  size_t size() const { return m_Functions.size(); }

  // Calls the function under `name` with `arg`, if there is one. A script error is logged and goes
  // no further, as the engine's dispatch does for any failing handler.
  void Fire(const std::string& name, const std::any& arg = {}) const;

 private:
  std::map<std::string, std::shared_ptr<ScriptFunction>> m_Functions;
};

// The object's component T, added first when it has none; null for a null object.
template <class T>
T* GetOrAddComponent(engine::SceneObject* go) {
  if (!go) return nullptr;
  if (T* t = go->GetComponent<T>()) return t;
  return go->AddComponent<T>();
}

}  // namespace shoal
