/*
 * Keeps the current app's managers by name, finds the scene object that carries them, and hands
 * out the start-up link.
 */
#include "core/AppFacade.h"

#include "engine/core/App.h"
#include "engine/scene/Scene.h"

namespace shoal {

AppFacade& AppFacade::Instance() {
  return engine::CurrentState<AppFacade>("AppFacade::Instance");
}

engine::SceneObject* AppFacade::AppGameManager() {
  if (!m_GameManager) {
    engine::Scene& scene = engine::CurrentApp("AppFacade::AppGameManager").scene();
    // Active objects are tried first; an inactive GameManager is used when that finds none.
    engine::SceneObject* found = scene.Find(kGameManagerName);
    if (!found) found = scene.FindIncludingInactive(kGameManagerName);
    m_GameManager = found;
  }
  return m_GameManager.get();
}

void AppFacade::AddManager(const std::string& typeName, engine::Object* obj) {
  engine::LogInfo("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! " + typeName);
  // A null object would hold the name forever without a manager behind it.
  if (obj) m_Managers.try_emplace(typeName, engine::Ref<engine::Object>(obj));
}

StartupLink* AppFacade::startup() {
  // Asks App::Current and Find instead of Instance, so that a call without a current app gets
  // null.
  engine::App* app = engine::App::Current();
  AppFacade* facade = app ? app->Find<AppFacade>() : nullptr;
  return facade ? facade->m_Startup : nullptr;
}

}  // namespace shoal
