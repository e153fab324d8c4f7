#pragma once
// Script bindings of resource loading: the LoadPriority, LoadSource and AssetCache tables, the
// resource manager, load handles and LuaHelper.GetResManager; and the LCC loading operations.
#include "lua/Binding.h"

namespace shoal {
namespace lua {
class LuaEnv;
}

void BindResourcesForScripts(lua::LuaEnv& env);
// Adds FindPrefabInstance ... LoadServerSprite to the "LCC" table under construction.
void BindLCC_Loading(lua::StaticTableBuilder& lcc);

}  // namespace shoal
