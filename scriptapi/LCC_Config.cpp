// LCC: build configuration and device.
#include "core/AppConstants.h"
#include "scriptapi/LCC.h"

namespace shoal {

// An empty optional means that the call failed, which scripts see as nil and can tell from the
// code "0".
std::optional<std::string> LCC::GetQDCode() {
  return AppConstants::GetQDCode();
}

std::string LCC::GetIDFA() {
  return "";
}

bool LCC::UseLocalServer() {
  return AppConstants::statics().DefaultCfgIsUseLocalServer;
}

// Returned as a number, unlike UseLocalServer: scripts must compare it with 0, since 0 counts as
// true in Lua.
int32_t LCC::UseLocalHotUpdateServer() {
  return AppConstants::statics().isUseLocalHotUpdateServer;
}

std::string LCC::LocalServerAddress() {
  return AppConstants::DefaultCfgLocalServer();
}

bool LCC::GetDebugTag() {
  return AppConstants::IsDebugBuildMode();
}

}  // namespace shoal
