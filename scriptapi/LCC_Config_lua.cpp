/*
 * Registers the configuration and device queries on the LCC table builder, each as a plain
 * function pointer with no script parameters. They are getters: SetBot is left out, so scripts can
 * ask whether they run as a bot and under which name but cannot change it. The descriptions passed
 * along state what a script receives, including nil for an empty channel code.
 */
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "scriptapi/LCC.h"
#include "scriptapi/LCC_lua.h"

namespace shoal {

void BindLCC_Config(lua::StaticTableBuilder& lcc) {
  lcc.Function("GetQDCode", &LCC::GetQDCode, "",
               "The channel code (\"0\" when the Android side reports none); nil when the call fails")
      .Function("GetIDFA", &LCC::GetIDFA, "", "Always the empty text")
      .Function("UseLocalServer", &LCC::UseLocalServer, "", "Test switch: use the local-network game server")
      .Function("UseLocalHotUpdateServer", &LCC::UseLocalHotUpdateServer, "",
                "Test switch: non-zero selects the local-network content server")
      .Function("LocalServerAddress", &LCC::LocalServerAddress, "", "The local-network game server address")
      .Function("GetDebugTag", &LCC::GetDebugTag, "", "True in the debug build mode")
      .Function("IsBot", &LCC::IsBot, "",
                "True when this shell is a bot player of a load test (`shoal swarm`, `shoal run --bot`); "
                "false on a device")
      .Function("GetBotName", &LCC::GetBotName, "",
                "The bot's player identity given by its runner (e.g. \"bot-00042\"); empty when not a bot");
}

}  // namespace shoal
