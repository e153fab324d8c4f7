/*
 * Ties a component to its scene object and delivers its enable and disable calls. Most queries go
 * through m_Object and give null or an empty name while there is none. Flags record which
 * lifecycle calls were delivered, so that OnEnable and OnDisable alternate. Tasks run in the app's
 * scheduler with the component as owner.
 */
#include "engine/scene/Component.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

Component::Component() = default;
Component::~Component() = default;

Node* Component::node() const { return m_Object ? m_Object->node() : nullptr; }
RectNode* Component::rectNode() const { return m_Object ? m_Object->rectNode() : nullptr; }
// Needs an attached component, as there is no null test; StartCoroutine and StopAllCoroutines
// check m_Object first.
App& Component::app() const { return m_Object->app(); }

const std::string& Component::name() const {
  static const std::string kEmpty;  // immutable
  return m_Object ? m_Object->name() : kEmpty;
}

void Component::SetName(std::string name) {
  if (m_Object) m_Object->SetName(std::move(name));
}

bool Component::isActiveAndEnabled() const {
  return m_Enabled && !IsDestroyed() && m_Object && m_Object->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (m_Enabled == enabled) return;
  m_Enabled = enabled;
  if (!m_Object || !m_Object->activeInHierarchy() || IsDestroyed()) return;
  if (enabled) {
    if (!m_Awoken) {
      m_Awoken = true;
      Awake();
    }
    // Tests m_Enabled again because Awake may have disabled the component.
    if (!m_EnableCalled && m_Enabled) {
      m_EnableCalled = true;
      OnEnable();
    }
  } else if (m_EnableCalled) {
    m_EnableCalled = false;
    OnDisable();
  }
}

TaskHandle Component::StartCoroutine(Task task) {
  if (!m_Object || IsDestroyed() || !m_Object->activeInHierarchy()) {
    LogError("task not started: the scene object '" + name() + "' is inactive or destroyed");
    return TaskHandle();
  }
  return app().tasks().Start(std::move(task), this);
}

void Component::StopAllCoroutines() {
  if (m_Object) app().tasks().StopOwnedBy(this);
}

}  // namespace engine
