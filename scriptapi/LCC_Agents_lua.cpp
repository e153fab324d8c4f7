/*
 * Registers two navigation operations on the LCC table builder by plain function pointer, so
 * argument types come from the C++ signatures and errors from the LCC functions themselves.
 */
#include "scriptapi/LCC_Agents_lua.h"

#include "engine/scene/Node.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scriptapi/LCC.h"

namespace shoal {

void BindLCC_Agents(lua::StaticTableBuilder& lcc) {
  lcc.Function(
         "SetAITarget", &LCC::SetAITarget, "tran, tar",
         "When tran carries an EntityAI, its destination becomes tar's world position; otherwise nothing")
      .Function("ScanNavMesh", &LCC::ScanNavMesh, "x, y, z, nodeSize, width, depth",
                "Re-centres and re-sizes every grid graph, then scans them once");
}

}  // namespace shoal
