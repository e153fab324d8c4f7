#pragma once
// Owns the scene objects of one app and runs their per-frame calls in creation order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class App;
class Component;
class Node;
class SceneObject;

class Scene {
 public:
  explicit Scene(App& app);
  ~Scene();

  // A new active root object (or child of `parent`), with a node or a rect node.
  SceneObject* CreateObject(std::string name, Node* parent = nullptr, bool rect = false);

  // Destroys at the end of the frame (objects with their children and components).
  void Destroy(Object* object);
  // Destroys now; prefer Destroy inside frame calls.
  void DestroyImmediate(Object* object);
  // Whether the object, or one above it, is to be destroyed at the end of this frame.
  bool IsBeingDestroyed(const SceneObject* object) const;

  // A name finds the first object with that name that is active in the hierarchy; a path
  // ("Canvas/Load/bg/bar") starts at a root object, also when that root is inactive.
  SceneObject* Find(std::string_view nameOrPath) const;
  // Like Find by name, including inactive objects.
  SceneObject* FindIncludingInactive(std::string_view name) const;
  SceneObject* FindById(int32_t instanceId) const;
  std::vector<SceneObject*> roots() const;
  // Every live object in creation order.
  std::vector<SceneObject*> objects() const;
  size_t objectCount() const { return m_ById.size(); }

  // Scene change: destroys every root object not marked to survive.
  void DestroyForSceneChange();
  std::string activeSceneName = "Main";

  // Frame-loop entry points, called by App.
  void RunFixedUpdate();
  void RunStartAndUpdate();
  void RunLateUpdate();
  void RunOnGUI();
  void RunApplicationQuit();
  void FlushDestroyed();
  void DestroyAll();

  // Called by SceneObject when components come and go.
  void RegisterComponent(Component* component);
  void ComponentsChanged() { m_ListDirty = true; }

 private:
  static void EnsureStarted(Component* c);
  void DestroyObjectNow(SceneObject* object);
  void DestroyComponentNow(Component* component);
  void Compact();
  template <class F>
  void ForEachLive(F&& f);

  App& m_App;
  std::vector<std::unique_ptr<SceneObject>> m_Objects;  // creation order
  std::unordered_map<int32_t, SceneObject*> m_ById;
  std::vector<Ref<Component>> m_Frame;  // components with frame calls, creation order
  std::vector<Ref<Object>> m_PendingDestroy;
  bool m_ListDirty = false;
  bool m_DestroyingAll = false;
};

}  // namespace engine
