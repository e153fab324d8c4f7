#pragma once
// The registry of the shell's long-lived manager components, kept by name. Managers live on the scene
// object "GameManager", which the scene provides. One registry per App.
#include <functional>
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

// What the lower floors of the shell ask of the running start-up component (Main, near the top),
// handed down by it so that nothing below includes it. Every answer is read at the moment of the
// call, so it follows Main.Instance as it is set and cleared.
class StartupLink {
 public:
  virtual ~StartupLink() = default;
  // The object of Main.Instance; null while Main.Instance is empty.
  virtual engine::SceneObject* StartupObject() = 0;
  // The scripts' "DownLoadTimeOut" and "nativeCallBack" entry points of Main.Instance; empty while
  // Main.Instance is empty or the scripts have not bound them.
  virtual std::function<void()> DownLoadTimeOut() = 0;
  virtual std::function<void(const std::string&)> NativeCallBack() = 0;
};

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

  // GetManager<ResourceManager>("ResourceManager") of the current app. The resource manager lives a
  // floor above this registry: the resource layer defines this accessor (resources/ResourceManager.cpp).
  static ResourceManager* resourceManager();

  // The link to the start-up component; null until one is made. The link outlives every app.
  static StartupLink* startup();
  void SetStartup(StartupLink* link) { m_Startup = link; }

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
  StartupLink* m_Startup = nullptr;
};

}  // namespace shoal
