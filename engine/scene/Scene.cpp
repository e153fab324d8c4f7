/*
 * Keeps one app's scene objects alive, drives the frame calls of their components and takes
 * objects apart in two steps. Taking apart first runs the callbacks and marks things destroyed;
 * the memory stays until Compact drops it. Destroy only queues, and FlushDestroyed works the queue
 * off and then compacts. The frame loops skip entries that read as null, so a component destroyed
 * in mid-loop leaves a gap, which Compact closes later.
 */
#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneObject.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

Scene::Scene(App& app) : m_App(app) {}
Scene::~Scene() {
  DestroyAll();
}

SceneObject* Scene::CreateObject(std::string name, Node* parent, bool rect) {
  auto object = std::make_unique<SceneObject>(m_App, std::move(name), rect);
  SceneObject* raw = object.get();
  m_Objects.push_back(std::move(object));
  m_ById[raw->GetInstanceID()] = raw;
  // With worldPositionStays false the new node keeps its default local values, so it starts at the
  // parent's origin.
  if (parent) raw->node()->SetParent(parent, false);
  return raw;
}

void Scene::RegisterComponent(Component* component) {
  if (component->WantsFrameCalls()) m_Frame.emplace_back(component);
}

template <class F>
void Scene::ForEachLive(F&& f) {
  // The count is taken before the loop: if one of 3 components registers a fourth, only indexes 0
  // to 2 run in this pass. An index is used because a growing vector would invalidate iterators,
  // and the second test covers a list that shrinks during a call.
  size_t n = m_Frame.size();
  for (size_t i = 0; i < n && i < m_Frame.size(); ++i) {
    Component* c = m_Frame[i].get();
    if (c && c->isActiveAndEnabled()) f(c);
  }
}

void Scene::EnsureStarted(Component* c) {
  if (c->m_Started) return;
  // Set before the call, so a nested pass cannot start the same component twice.
  c->m_Started = true;
  c->Start();
}

void Scene::RunFixedUpdate() {
  ForEachLive([](Component* c) { EnsureStarted(c); });
  ForEachLive([](Component* c) { c->FixedUpdate(); });
}

void Scene::RunStartAndUpdate() {
  // All starts run in a pass of their own, so one component's Update can rely on the Start of the
  // others listed before the pass.
  ForEachLive([](Component* c) { EnsureStarted(c); });
  ForEachLive([](Component* c) {
    // A component registered during the start pass is already counted here but not started; its
    // first Update waits for a later frame.
    if (c->m_Started) c->Update();
  });
}

void Scene::RunLateUpdate() {
  ForEachLive([](Component* c) {
    if (c->m_Started) c->LateUpdate();
  });
}

void Scene::RunOnGUI() {
  ForEachLive([](Component* c) {
    if (c->m_Started) c->OnGUI();
  });
}

void Scene::RunApplicationQuit() {
  ForEachLive([](Component* c) { c->OnApplicationQuit(); });
}

void Scene::Destroy(Object* object) {
  if (!object || object->IsDestroyed()) return;
  m_PendingDestroy.emplace_back(object);
}

bool Scene::IsBeingDestroyed(const SceneObject* object) const {
  if (m_PendingDestroy.empty() || !object) return false;
  // Walks up to the root, so a child counts as doomed when an ancestor is queued. A queued
  // component does not match, as only scene objects are compared.
  for (const Node* n = object->node(); n; n = n->parent())
    for (const Ref<Object>& doomed : m_PendingDestroy)
      if (doomed.get() == n->gameObject()) return true;
  return false;
}

void Scene::DestroyImmediate(Object* object) {
  if (!object || object->IsDestroyed()) return;
  if (auto* so = dynamic_cast<SceneObject*>(object)) {
    DestroyObjectNow(so);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    DestroyComponentNow(c);
  }
}

void Scene::DestroyComponentNow(Component* c) {
  // m_Destroying stops a second run when OnDisable or OnDestroy destroys its own component again.
  if (c->IsDestroyed() || c->m_Destroying) return;
  if (c->gameObject() && c == c->gameObject()->node()) {
    LogError("Destroying the node of a scene object is not permitted; destroy the object instead.");
    return;
  }
  c->m_Destroying = true;
  // OnDisable answers an earlier enable call only, and a component that never awoke gets no
  // OnDestroy.
  if (c->m_EnableCalled) {
    c->m_EnableCalled = false;
    c->OnDisable();
  }
  if (c->m_Awoken) c->OnDestroy();
  // Comes after the callbacks, so tasks they started for this component are stopped too.
  m_App.tasks().StopOwnedBy(c);
  c->MarkDestroyed();
  m_ListDirty = true;
}

void Scene::DestroyObjectNow(SceneObject* object) {
  if (object->IsDestroyed()) return;
  // Children first, so a parent's OnDestroy still finds a consistent subtree gone.
  std::vector<Node*> children = object->node()->children();
  // Walks a copy, because each call detaches its node from the list being read.
  for (Node* child : children) DestroyObjectNow(child->gameObject());
  // By index: an OnDestroy may add components (they go too).
  for (size_t i = 0; i < object->m_Components.size(); ++i) {
    Component* c = object->m_Components[i].get();
    if (c == object->node()) continue;
    DestroyComponentNow(c);
  }
  // Objects those calls put under this one go with it: they would keep a parent freed at the end of
  // the frame.
  while (!object->node()->children().empty()) {
    Node* child = object->node()->children().front();
    if (child->gameObject()->IsDestroyed())
      child->DetachFromParent();
    else
      DestroyObjectNow(child->gameObject());
  }
  object->node()->DetachFromParent();
  // The node is marked here because DestroyComponentNow refuses it.
  object->node()->MarkDestroyed();
  m_ById.erase(object->GetInstanceID());
  object->MarkDestroyed();
  m_ListDirty = true;
}

void Scene::FlushDestroyed() {
  // Destroy calls made by OnDestroy are handled in the same flush.
  while (!m_PendingDestroy.empty()) {
    std::vector<Ref<Object>> pending;
    // The swap leaves an empty queue for new Destroy calls, so the loop below is not disturbed;
    // the outer loop repeats until a round adds nothing.
    pending.swap(m_PendingDestroy);
    for (auto& r : pending)
      if (Object* o = r.get()) DestroyImmediate(o);
  }
  if (m_ListDirty) Compact();
}

void Scene::Compact() {
  m_ListDirty = false;
  m_Frame.erase(std::remove_if(m_Frame.begin(), m_Frame.end(), [](const Ref<Component>& r) { return !r; }),
                m_Frame.end());
  // Free destroyed components and objects; nothing on the stack refers to them at this point.
  for (auto& o : m_Objects) {
    // The components of a destroyed object need no pass of their own; they are freed with it
    // below.
    if (!o || o->IsDestroyed()) continue;
    auto& comps = o->m_Components;
    comps.erase(std::remove_if(comps.begin(), comps.end(),
                               [](const std::unique_ptr<Component>& c) { return c->IsDestroyed(); }),
                comps.end());
  }
  m_Objects.erase(std::remove_if(m_Objects.begin(), m_Objects.end(),
                                 [](const std::unique_ptr<SceneObject>& o) { return o->IsDestroyed(); }),
                  m_Objects.end());
}

void Scene::DestroyAll() {
  if (m_DestroyingAll) return;
  m_DestroyingAll = true;
  for (SceneObject* root : roots()) DestroyObjectNow(root);
  m_PendingDestroy.clear();
  Compact();
  // Also drops objects that callbacks created while the roots were being destroyed.
  m_Objects.clear();
  m_ById.clear();
  m_Frame.clear();
  m_DestroyingAll = false;
}

// Only the flag on a root counts; a marked child goes with its unmarked root.
void Scene::DestroyForSceneChange() {
  for (SceneObject* root : roots())
    if (!root->dontDestroyOnLoad) DestroyObjectNow(root);
  Compact();
}

std::vector<SceneObject*> Scene::roots() const {
  std::vector<SceneObject*> out;
  for (auto& o : m_Objects)
    if (!o->IsDestroyed() && !o->node()->parent()) out.push_back(o.get());
  return out;
}

std::vector<SceneObject*> Scene::objects() const {
  std::vector<SceneObject*> out;
  for (auto& o : m_Objects)
    if (!o->IsDestroyed()) out.push_back(o.get());
  return out;
}

SceneObject* Scene::FindById(int32_t id) const {
  auto it = m_ById.find(id);
  return it == m_ById.end() ? nullptr : it->second;
}

SceneObject* Scene::Find(std::string_view nameOrPath) const {
  if (nameOrPath.empty()) return nullptr;
  if (nameOrPath.find('/') == std::string_view::npos) {
    for (auto& o : m_Objects)
      if (!o->IsDestroyed() && o->name() == nameOrPath && o->activeInHierarchy()) return o.get();
    return nullptr;
  }
  std::string_view path = nameOrPath;
  if (path.front() == '/') path.remove_prefix(1);
  // "/Canvas/Load/bar" splits into first "Canvas" and rest "Load/bar". If one root named "Canvas"
  // lacks the rest, the loop goes on to the next root of that name.
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  for (auto& o : m_Objects) {
    if (o->IsDestroyed() || o->node()->parent() || o->name() != first) continue;
    if (rest.empty()) return o.get();
    if (Node* n = o->node()->Find(rest)) return n->gameObject();
  }
  return nullptr;
}

SceneObject* Scene::FindIncludingInactive(std::string_view name) const {
  for (auto& o : m_Objects)
    if (!o->IsDestroyed() && o->name() == name) return o.get();
  return nullptr;
}

}  // namespace engine
