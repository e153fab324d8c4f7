/*
 * Gives scripts the hot update's server, version and mode. Only GetGameServer needs the live
 * start-up object; the others use CheckResource's static side.
 */
#include <stdexcept>

#include "core/AppFacade.h"
#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "scriptapi/LCC.h"

namespace shoal {

// Walks from the facade to the start-up object to its CheckResource, with a separate error for
// each missing stage.
std::string LCC::GetGameServer() {
  StartupLink* startup = AppFacade::startup();
  engine::SceneObject* object = startup ? startup->StartupObject() : nullptr;
  if (!object)
    throw std::runtime_error("LCC.GetGameServer: the shell has not started yet (Main.Instance is empty)");
  CheckResource* check = object->GetComponent<CheckResource>();
  if (!check)
    throw std::runtime_error("LCC.GetGameServer: the start-up object has no CheckResource component");
  return check->GetGameServer();
}

std::string LCC::GetLocalResVer() {
  return CheckResource::statics().LocalResVer;
}

bool LCC::IsPreviewMode() {
  return CheckResource::IsPreviewMode();
}

void LCC::LoadServerComp() {
  CheckResource::StepDownloadComp();
}

}  // namespace shoal
