#pragma once
// The global table "LCC" for scripts: each area binds its operations in LCC_<Area>_lua.cpp.
#include "lua/Binding.h"

namespace shoal {
namespace lua {
class LuaEnv;
}

void BindLCC(lua::LuaEnv& env);

// One per area.
void BindLCC_Config(lua::StaticTableBuilder& lcc);
void BindLCC_Native(lua::StaticTableBuilder& lcc);
void BindLCC_Sound(lua::StaticTableBuilder& lcc);
void BindLCC_Files(lua::StaticTableBuilder& lcc);
void BindLCC_Scene(lua::StaticTableBuilder& lcc);

}  // namespace shoal
