/*
 * Registers four hot-update operations on the LCC table that the caller is building. They go
 * straight to LCC without adapters, so an exception such as GetGameServer's before start-up comes
 * from LCC itself.
 */
#include "scriptapi/LCC_HotUpdate_lua.h"

#include "scriptapi/LCC.h"

namespace shoal {

void BindLCC_HotUpdate(lua::StaticTableBuilder& lcc) {
  lcc.Function(
         "GetGameServer", &LCC::GetGameServer, "",
         "Game server \"host:port\" for this build mode: manifest \"server\" entry 0 (debug) or 1 (release).")
      .Function("GetLocalResVer", &LCC::GetLocalResVer, "", "The device's last known resource version.")
      .Function("IsPreviewMode", &LCC::IsPreviewMode, "", "Whether the default game server ends with 11118.")
      .Function("LoadServerComp", &LCC::LoadServerComp, "",
                "Closes the current batch of on-demand downloads: totals back to 0, \"加载文件\", bar full.");
}

}  // namespace shoal
