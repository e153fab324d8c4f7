#pragma once
// The built-in module "rapidjson": JSON encoding and decoding for scripts, on the RapidJSON library.
//
//   local json = require 'rapidjson'
//   json.encode(value [, {pretty = true, sort_keys = true, empty_table_as_array = true}])
//   json.decode(text)           -> value, or nil and a message
//   json.load(path)             -> value, or nil and a message
//   json.dump(value, path [, option]) -> true, or nil and a message
//   json.null, json.object([t]), json.array([t]), json.isobject(v), json.isarray(v)
//
// Format details (numbers, empty tables, null, nesting limit) are in docs/script-api.md.
#include <lua.hpp>

namespace shoal::lua {

class LuaEnv;

// Deepest nesting of arrays and objects accepted in either direction.
constexpr int kJsonMaxDepth = 1000;

// Opens the module (leaves its table on the stack); a lua_CFunction for package.preload.
int OpenRapidJson(lua_State* L);
// Registers the module on the environment so that scripts can `require "rapidjson"`.
void AddRapidJson(LuaEnv& env);

}  // namespace shoal::lua
