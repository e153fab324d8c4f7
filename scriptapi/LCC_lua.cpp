/*
 * Builds the scripts' global LCC table by passing one builder by reference through the binder of
 * each area, so they all fill the same table. A new area takes effect once its binder is called in
 * BindLCC.
 */
#include "scriptapi/LCC_lua.h"

#include "lua/LuaEnv.h"
#include "resources/Resources_lua.h"
#include "scriptapi/LCC_Agents_lua.h"
#include "scriptapi/LCC_Anim_lua.h"
#include "scriptapi/LCC_HotUpdate_lua.h"
#include "scriptapi/LCC_Net_lua.h"

namespace shoal {

void BindLCC(lua::LuaEnv& env) {
  lua::StaticTableBuilder lcc = env.StaticTable("LCC");
  lcc.Doc("The scripts' static service API.");
  // Each area adds its line.
  BindLCC_Config(lcc);
  BindLCC_Native(lcc);
  BindLCC_Net(lcc);
  BindLCC_HotUpdate(lcc);
  BindLCC_Loading(lcc);
  BindLCC_Sound(lcc);
  BindLCC_Files(lcc);
  BindLCC_Scene(lcc);
  BindLCC_Agents(lcc);
  BindLCC_Anim(lcc);
}

}  // namespace shoal
