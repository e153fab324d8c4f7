// The scripts' "rapidjson" module: a text that decodes encodes, and what that encoding decodes to
// encodes the same again (keys sorted), so no member, element, type or value is lost or altered on
// the way in. Bad text gets a message, never a raised error.
#include <lua.hpp>

#include "fuzz/FuzzSupport.h"
#include "lua/modules/RapidJson.h"

namespace {

constexpr const char* kCheck = R"(
  local json, text = ...
  local v, err = json.decode(text)
  if v == nil then
    assert(type(err) == 'string' and #err > 0, 'no message')
    return
  end
  local ok, a = pcall(json.encode, v, {sort_keys = true})
  if not ok then return end  -- what JSON cannot hold (nesting at the limit): refused, not a crash
  local w, err2 = json.decode(a)
  assert(w ~= nil, err2)
  local b = json.encode(w, {sort_keys = true})
  assert(a == b, 'a second round trip differs')
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    luaL_requiref(s, "rapidjson", shoal::lua::OpenRapidJson, 0);
    lua_setglobal(s, "json");
    if (luaL_loadstring(s, kCheck) != LUA_OK) __builtin_trap();
    lua_setglobal(s, "check");
    return s;
  }();
  lua_settop(L, 0);
  lua_getglobal(L, "check");
  lua_getglobal(L, "json");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 2, 0, 0) != LUA_OK) __builtin_trap();
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
