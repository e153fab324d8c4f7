#pragma once
// Script bindings of the navigation agents' LCC operations and of EntityAI.
#include "lua/Binding.h"

namespace shoal {
namespace lua {
class LuaEnv;
}

// Adds SetAITarget and ScanNavMesh to the "LCC" table under construction.
void BindLCC_Agents(lua::StaticTableBuilder& lcc);
// The class "EntityAI".
void BindEntityAIForScripts(lua::LuaEnv& env);

}  // namespace shoal
