#include <stdexcept>

#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "scriptapi/LCC.h"
#include "startup/Main.h"

namespace shoal {

std::string LCC::GetGameServer() {
  Main* main = Main::Instance();
  if (!main)
    throw std::runtime_error("LCC.GetGameServer: the shell has not started yet (Main.Instance is empty)");
  CheckResource* check = main->gameObject()->GetComponent<CheckResource>();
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
