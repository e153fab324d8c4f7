#pragma once
// Base of component singletons that make their own scene object on first use (the object pool).
// The instance is per App; a T that the scene creates becomes the instance when there is none yet.
#include "engine/core/App.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

template <class T>
class SingletonMono : public engine::Component {
 public:
  static constexpr const char* kObjectName = "PoolCache";

  // The instance; when there is none (or it was destroyed) a new object "PoolCache" that survives
  // scene changes is made and a T added to it.
  static T* Instance() {
    Statics& s = statics();
    if (T* t = s.instance.get()) return t;
    engine::SceneObject* go = engine::CurrentApp("SingletonMono::Instance").scene().CreateObject(kObjectName);
    go->dontDestroyOnLoad = true;
    T* made = go->AddComponent<T>();
    s.instance = made;
    return made;
  }
  // The instance if one exists; never creates.
  static T* FindInstance() { return statics().instance.get(); }

  void Awake() override {
    Statics& s = statics();
    if (!s.instance) s.instance = static_cast<T*>(this);
  }

 private:
  struct Statics {
    engine::Ref<T> instance;
  };
  static Statics& statics() { return engine::CurrentState<Statics>("SingletonMono::statics"); }
};

}  // namespace shoal
