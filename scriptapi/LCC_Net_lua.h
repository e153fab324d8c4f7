#pragma once
// Script bindings of the game-server session's LCC operations and of ToolFuncHelper.
#include "lua/Binding.h"

namespace shoal {
namespace lua {
class LuaEnv;
}

// Adds SetServerAddress ... GetTimeStamp to the "LCC" table under construction.
void BindLCC_Net(lua::StaticTableBuilder& lcc);
// The global table "ToolFuncHelper" (CheckIsIntranet).
void BindToolFuncHelperForScripts(lua::LuaEnv& env);

}  // namespace shoal
