#pragma once
// Components are attached to scene objects and called by the frame loop.
#include <string>

#include "engine/core/Object.h"
#include "engine/tasks/Task.h"

namespace engine {

class App;
class SceneObject;
class Node;
class RectNode;
struct Collision;
class Collider;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  SceneObject* gameObject() const { return m_Object; }
  Node* node() const;          // the object's node (transform)
  RectNode* rectNode() const;  // the object's rect node, or null
  App& app() const;

  // A component's name is its object's name.
  const std::string& name() const override;
  void SetName(std::string name) override;
  const char* TypeName() const override { return "Component"; }

  bool enabled() const { return m_Enabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Starts a stepwise task owned by this component: it runs at once until its first wait and stops
  // when the object is destroyed or deactivated.
  TaskHandle StartCoroutine(Task task);
  void StopAllCoroutines();

  // Lifecycle, called by the engine.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnTriggerStay(Collider*) {}
  virtual void OnTriggerExit(Collider*) {}

  // Which of the per-frame calls this type overrides is not knowable in C++; types that do no
  // per-frame work can say so and stay off the frame lists.
  virtual bool WantsFrameCalls() const { return true; }

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* m_Object = nullptr;
  bool m_Enabled = true;
  bool m_Awoken = false;
  bool m_EnableCalled = false;  // OnEnable delivered and OnDisable not yet
  bool m_Started = false;
  bool m_Destroying = false;
};

}  // namespace engine

// Component::GetComponent is defined in SceneObject.h.
