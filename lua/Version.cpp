/*
 * Hands callers the version string of the Lua headers compiled against.
 */
#include "lua/Version.h"

#include <lua.hpp>

namespace shoal::lua {
const char* LuaVersionText() {
  return LUA_VERSION;
}
}  // namespace shoal::lua
