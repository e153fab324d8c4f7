#pragma once
// The registry of the shell's long-lived manager components, kept by name. Managers live on the scene
// object "GameManager", which the scene provides. One registry per App.
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/Object.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class App;
}

namespace shoal {

class ResourceManager;

// Asking for a registered manager as a type it does not have.
class ManagerTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AppFacade {
 public:
  static constexpr const char* kGameManagerName = "GameManager";

  // The registry of the current app, made on first access.
  static AppFacade& Instance();

  // The scene object "GameManager", looked up again whenever the remembered one was destroyed;
  // null when the scene has none.
  engine::SceneObject* AppGameManager();

  // First come, first kept: a name already registered keeps its object. Always logs the name.
  void AddManager(const std::string& typeName, engine::Object* obj);

  // The manager under `typeName`, or a new component T on "GameManager" registered under it.
  // Throws std::runtime_error without a "GameManager" object, ManagerTypeError when the name holds
  // another type.
  template <class T>
  T* AddManager(const std::string& typeName) {
    auto it = m_Managers.find(typeName);
    if (it != m_Managers.end()) return Cast<T>(typeName, it->second);
    engine::SceneObject* gm = AppGameManager();
    if (!gm)
      throw std::runtime_error("AppFacade.AddManager(\"" + typeName +
                               "\"): the scene has no object named \"GameManager\"");
    T* made = gm->AddComponent<T>();
    AddManager(typeName, made);
    return made;
  }

  // The manager under `typeName`, or null when none is registered (or it was destroyed). Throws
  // ManagerTypeError when the name holds another type.
  template <class T>
  T* GetManager(const std::string& typeName) const {
    auto it = m_Managers.find(typeName);
    if (it == m_Managers.end()) return nullptr;
    return Cast<T>(typeName, it->second);
  }

  bool HasManager(const std::string& typeName) const { return m_Managers.count(typeName) != 0; }

  // GetManager<ResourceManager>("ResourceManager").
  static ResourceManager* resourceManager();

 private:
  template <class T>
  static T* Cast(const std::string& typeName, const engine::Ref<engine::Object>& ref) {
    engine::Object* obj = ref.get();
    if (!obj) return nullptr;  // the manager died with its object; nothing re-creates it
    T* t = dynamic_cast<T*>(obj);
    if (!t)
      throw ManagerTypeError("AppFacade: manager \"" + typeName + "\" is a " + obj->TypeName() +
                             ", not the type asked for");
    return t;
  }

  std::unordered_map<std::string, engine::Ref<engine::Object>> m_Managers;
  engine::Ref<engine::SceneObject> m_GameManager;
};

// The lookup the resource facades, the script API and the resource check use.
class LuaHelper {
 public:
  static ResourceManager* GetResManager();
};

}  // namespace shoal
