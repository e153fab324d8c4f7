// LCC: build configuration and device.
#include "core/AppConstants.h"
#include "scriptapi/LCC.h"

#include "engine/core/App.h"

namespace shoal {

std::optional<std::string> LCC::GetQDCode() {
  return AppConstants::GetQDCode();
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

bool LCC::IsBot() {
  engine::App* app = engine::App::Current();
  // Having no current app, or no Bot record in it, simply counts as not being a bot.
  const Bot* bot = app ? app->Find<Bot>() : nullptr;
  return bot && bot->on;
}

std::string LCC::GetBotName() {
  engine::App* app = engine::App::Current();
  const Bot* bot = app ? app->Find<Bot>() : nullptr;
  // The name is given out only while the record is on, so this agrees with IsBot.
  return bot && bot->on ? bot->name : std::string();
}

void LCC::SetBot(engine::App& app, std::string name) {
  // Replaces the whole record, so a later call renames the bot. IsBot and GetBotName see it only
  // while `app` is the current app.
  app.Get<Bot>() = Bot{true, std::move(name)};
}

}  // namespace shoal
