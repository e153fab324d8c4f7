// The scripts' "rapidjson" module: decode, and encode of whatever decoded, in one Lua state.
#include <lua.hpp>

#include "fuzz/FuzzSupport.h"
#include "lua/modules/RapidJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    luaL_requiref(s, "rapidjson", shoal::lua::OpenRapidJson, 0);
    lua_setglobal(s, "json");
    return s;
  }();
  lua_settop(L, 0);
  lua_getglobal(L, "json");
  lua_getfield(L, 1, "decode");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 2, 0) != LUA_OK) __builtin_trap();  // decode reports bad text, never raises
  if (lua_isnil(L, -2)) {
    if (!lua_isstring(L, -1)) __builtin_trap();
  } else {
    lua_pop(L, 1);
    lua_getfield(L, 1, "encode");
    lua_insert(L, -2);
    lua_pcall(L, 1, 1, 0);  // may refuse (a NaN-free number, depth): that is an error, not a crash
  }
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
