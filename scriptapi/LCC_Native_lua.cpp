/*
 * Puts the two operations of the Android side into the script table, bound directly to the C++
 * functions because neither needs its arguments or result adapted.
 */
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "scriptapi/LCC.h"
#include "scriptapi/LCC_lua.h"

namespace shoal {

void BindLCC_Native(lua::StaticTableBuilder& lcc) {
  lcc.Function("CallNative", &LCC::CallNative, "jsonStr",
               "Sends a JSON command to the Android side; returns nil, a text or an integer as \"type\" asks")
      .Function("HasUmengSDK", &LCC::HasUmengSDK, "",
                "True when the Android class com.umeng.commonsdk.UMConfigure loads; otherwise raises the "
                "lookup's error");
}

}  // namespace shoal
