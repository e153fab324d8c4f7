// LCC: build configuration and device.
#include "engine/core/Log.h"
#include "engine/platform/AndroidHost.h"
#include "hotupdate/AppConstants.h"
#include "scriptapi/LCC.h"

namespace shoal {

std::optional<std::string> LCC::GetQDCode() {
  engine::LogInfo("ln_channel GetQDCode start");
  std::optional<std::string> code;
  try {
    engine::AndroidActivity* activity = engine::AndroidHost::Current().currentActivity();
    if (!activity) return std::nullopt;  // no Android side: the call cannot be made
    code = activity->CallString("GetChannel", {});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!code || code->empty()) code = AppConstants::statics().DefaultChannel;
  engine::LogInfo("ln_channel GetQDCode native return QDCode:" + *code);
  return code;
}

std::string LCC::GetIDFA() {
  return "";
}

bool LCC::UseLocalServer() {
  return AppConstants::statics().DefaultCfgIsUseLocalServer;
}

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
