#pragma once
// Script bindings of the hot update's LCC operations.
#include "lua/Binding.h"

namespace shoal {

// Adds GetGameServer, GetLocalResVer, IsPreviewMode and LoadServerComp to the "LCC" table under
// construction.
void BindLCC_HotUpdate(lua::StaticTableBuilder& lcc);

}  // namespace shoal
