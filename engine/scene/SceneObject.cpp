/*
 * Holds a scene object's components and drives their Awake, OnEnable and OnDisable calls as its
 * active state changes. An object counts as active when its own flag and those of all its
 * ancestors are on and it is not destroyed. A component added to an active object is woken at
 * once; otherwise that waits until PropagateActive reaches it. The m_Awoken and m_EnableCalled
 * flags record which calls were made, so none is repeated.
 */
#include "engine/scene/SceneObject.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

SceneObject::SceneObject(App& app, std::string name, bool rect) : Object(std::move(name)), m_App(&app), m_IsRect(rect) {
  std::unique_ptr<Component> node = rect ? std::unique_ptr<Component>(std::make_unique<RectNode>())
                                         : std::unique_ptr<Component>(std::make_unique<Node>());
  // Taken before the move below, which leaves the local pointer empty.
  m_Node = static_cast<Node*>(node.get());
  node->m_Object = this;
  node->m_Awoken = true;
  m_Components.push_back(std::move(node));
}

SceneObject::~SceneObject() = default;

RectNode* SceneObject::rectNode() const { return m_IsRect ? static_cast<RectNode*>(m_Node) : nullptr; }

bool SceneObject::activeInHierarchy() const {
  for (const Node* n = m_Node; n; n = n->parent())
    if (!n->gameObject()->m_Active) return false;
  return !IsDestroyed();
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->m_Object = this;
  m_Components.push_back(std::move(component));
  m_App->scene().RegisterComponent(c);
  if (activeInHierarchy()) {
    c->m_Awoken = true;
    c->Awake();
    // Awake may have destroyed or disabled the component, deactivated the object, or already
    // caused OnEnable, so everything is tested again.
    if (!c->IsDestroyed() && c->m_Enabled && !c->m_EnableCalled && activeInHierarchy()) {
      c->m_EnableCalled = true;
      c->OnEnable();
    }
  }
  return c;
}

Component* SceneObject::GetComponentByTypeName(std::string_view typeName) const {
  for (auto& c : m_Components)
    if (!c->IsDestroyed() && typeName == c->TypeName()) return c.get();
  return nullptr;
}

void SceneObject::SetActive(bool active) {
  if (m_Active == active) return;
  // Under an inactive parent both readings are false, so only the flag changes and no callbacks
  // run.
  bool wasActive = activeInHierarchy();
  m_Active = active;
  bool nowActive = activeInHierarchy();
  if (wasActive != nowActive) PropagateActive(nowActive);
}

void SceneObject::PropagateActive(bool becameActive) {
  // Loops by index because a callback may add components, which can reallocate the vector and
  // would invalidate iterators.
  for (size_t i = 0; i < m_Components.size(); ++i) {
    Component* c = m_Components[i].get();
    if (c->IsDestroyed()) continue;
    if (becameActive) {
      if (!c->m_Awoken) {
        c->m_Awoken = true;
        c->Awake();
      }
      if (c->m_Enabled && !c->m_EnableCalled && !c->IsDestroyed()) {
        c->m_EnableCalled = true;
        c->OnEnable();
      }
    } else {
      if (c->m_EnableCalled) {
        c->m_EnableCalled = false;
        c->OnDisable();
      }
      m_App->tasks().StopOwnedBy(c);
    }
  }
  // A copy, since callbacks may change the list of children during the walk.
  std::vector<Node*> children = m_Node->children();
  // Children whose own flag is off stay as they are.
  for (Node* child : children)
    if (child->gameObject()->m_Active) child->gameObject()->PropagateActive(becameActive);
}

void SceneObject::RemoveComponent(Component* component) {
  m_Components.erase(std::remove_if(m_Components.begin(), m_Components.end(),
                                    [&](const std::unique_ptr<Component>& c) { return c.get() == component; }),
                     m_Components.end());
}

std::vector<SceneObject*> SceneObject::DepthFirst(bool includeInactive) const {
  std::vector<SceneObject*> out;
  std::vector<const SceneObject*> stack{this};
  while (!stack.empty()) {
    const SceneObject* o = stack.back();
    stack.pop_back();
    if (o->IsDestroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
    out.push_back(const_cast<SceneObject*>(o));
    auto& kids = o->m_Node->children();
    // Pushed in reverse so the first child is popped first: with children A and B, A's whole
    // subtree comes out before B.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  return out;
}

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
  App* app = App::Current();
  return app ? app->scene().Find(nameOrPath) : nullptr;
}

}  // namespace engine
