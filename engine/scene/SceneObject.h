#pragma once
// A scene object: name, active flag, layer, tag, survive-scene-change flag, a node and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace engine {

class App;
class Component;
class Node;
class RectNode;

class SceneObject final : public Object {
 public:
  // Made by Scene::CreateObject.
  SceneObject(App& app, std::string name, bool rect);
  ~SceneObject() override;

  const char* TypeName() const override { return "SceneObject"; }
  App& app() const { return *m_App; }

  bool activeSelf() const { return m_Active; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  int layer = 0;
  std::string tag = "Untagged";
  bool dontDestroyOnLoad = false;  // survives scene changes (with its children)

  Node* node() const { return m_Node; }
  RectNode* rectNode() const;
  bool isRect() const { return m_IsRect; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (auto& c : m_Components)
      if (!c->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_Components)
      if (!c->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Searches this object and its descendants, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  Component* GetComponentByTypeName(std::string_view typeName) const;
  // This object and its descendants, depth first (inactive ones only when asked).
  std::vector<SceneObject*> DepthFirst(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return m_Components; }

  // The current app's scene lookup: a name, or a path of names from a root ("Canvas/Load/bg/bar").
  static SceneObject* Find(std::string_view nameOrPath);

 private:
  friend class Scene;
  friend class Node;
  void PropagateActive(bool becameActive);
  void RemoveComponent(Component* component);

  App* m_App;
  bool m_Active = true;
  bool m_IsRect;
  Node* m_Node = nullptr;
  std::vector<std::unique_ptr<Component>> m_Components;
};

}  // namespace engine

namespace engine {
template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  for (SceneObject* o : DepthFirst(includeInactive))
    if (auto* t = o->template GetComponent<T>()) return t;
  return nullptr;
}
template <class T>
T* Component::GetComponent() const {
  return m_Object ? m_Object->template GetComponent<T>() : nullptr;
}
}  // namespace engine
