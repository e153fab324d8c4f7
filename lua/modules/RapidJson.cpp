// The "rapidjson" module: its functions and constants. The codec is in RapidJsonEncoder.cpp and
// RapidJsonDecoder.cpp.
#include "lua/modules/RapidJson.h"

#include <rapidjson/rapidjson.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/io/Bytes.h"
#include "lua/LuaEnv.h"
#include "lua/modules/RapidJsonCodec.h"

namespace shoal::lua {

namespace json {
// Builds the module table whose functions check their Lua arguments, run the codec and turn its
// outcome into Lua results. Bad arguments and values that cannot be encoded raise an error, while
// text that cannot be decoded and files that cannot be read or written give nil and a message. Two
// metatables, kept in the registry, mark a table as a JSON object or array; OpenRapidJson creates
// them before it attaches them to each function as upvalues.
const char kObjectMeta = 0;
// Only the addresses of these two constants matter, as registry keys, so the equal values do no
// harm. They must stay separate objects: with a single key, MakeMeta would find the object
// metatable already there and arrays would share it.
const char kArrayMeta = 0;
}  // namespace json

namespace {

using json::DecodeTo;
using json::EncodeOptions;
using json::EncodeTo;
using json::kArrayMeta;
using json::kObjectMeta;

// The value of the metatable's __jsontype: 'o', 'a', or 0.
char JsonType(lua_State* L, int idx) {
  // lua_getmetatable pushes nothing when there is no metatable, so PopJsonType may run only on the
  // other branch.
  return lua_getmetatable(L, idx) ? json::PopJsonType(L) : 0;
}

int Encode(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  // Options are read before lua_settop drops their table from the stack.
  EncodeOptions o = json::ReadEncodeOptions(L, 2);
  lua_settop(L, 1);
  // A failed EncodeTo leaves its message on top, which is the value lua_error raises.
  if (!EncodeTo(L, 1, o)) return lua_error(L);
  return 1;
}

int Decode(lua_State* L) {
  size_t len;
  const char* text = luaL_checklstring(L, 1, &len);
  // Extra arguments go, but the string stays at index 1, which keeps text valid while it is
  // decoded.
  lua_settop(L, 1);
  if (DecodeTo(L, text, len)) return 1;
  lua_pushnil(L);
  // Slides nil under the message: text, message, nil becomes text, nil, message, and the top two
  // are returned.
  lua_insert(L, -2);
  return 2;
}

// Reads a whole file; pushes its contents (true) or a message (false).
bool ReadFile(lua_State* L, const char* path) {
  try {
    engine::Bytes bytes = engine::ReadFileBytes(path);
    std::string msg;
    if (!bytes) {
      std::error_code ec;
      // The overload with an error code does not throw. If the lookup itself fails it yields
      // false, and the message says "no such file".
      bool exists = std::filesystem::exists(path, ec);
      msg = std::string("cannot read '") + path + "': " + (exists ? "not readable" : "no such file");
      lua_pushlstring(L, msg.data(), msg.size());
      return false;
    }
    auto v = bytes->view();
    lua_pushlstring(L, v.data(), v.size());
    return true;
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    return false;
  }
}

// A failed read and a failed decode both leave a message on top, so they share the ending that
// puts nil below it.
int Load(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (ReadFile(L, path)) {
    size_t len;
    // Index 2 is what ReadFile pushed, since the stack was cut to the path alone.
    const char* text = lua_tolstring(L, 2, &len);
    if (DecodeTo(L, text, len)) return 1;
  }
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Writes beside the target and renames over it, so a failed write leaves the old file whole.
bool WriteFile(lua_State* L, const char* path, const std::string& text) {
  try {
    std::filesystem::path target(path);
    std::filesystem::path tmp = target;
    // "save.json" becomes "save.json.tmp" in the same directory, so the rename does not have to
    // cross file systems.
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error(std::string("cannot write '") + path + "'");
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      // Forces buffered bytes out now, so that a full disk shows in the check below; in the
      // destructor the failure would go unnoticed.
      out.flush();
      if (!out) {
        // Closed before removal because Windows does not delete a file that is still open this
        // way.
        out.close();
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error(std::string("cannot write '") + path + "'");
      }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
      std::filesystem::remove(tmp, ec);
      throw std::runtime_error(std::string("cannot replace '") + path + "': " + ec.message());
    }
    return true;
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    return false;
  }
}

int Dump(lua_State* L) {
  luaL_checkany(L, 1);
  const char* path = luaL_checkstring(L, 2);
  if (!lua_isnoneornil(L, 3)) luaL_checktype(L, 3, LUA_TTABLE);
  EncodeOptions o = json::ReadEncodeOptions(L, 3);
  lua_settop(L, 2);
  int status;  // -1 encoding failed (raises, as encode does), 0 writing failed, 1 written
  {
    // The inner scope destroys this string before lua_error, which may leave by longjmp and skip
    // destructors. That is why the outcome is carried out in status.
    std::string text;
    if (!EncodeTo(L, 1, o, &text))
      status = -1;
    else
      status = WriteFile(L, path, text) ? 1 : 0;
  }
  if (status < 0) return lua_error(L);
  if (status == 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// A given table is marked in place and returned, losing any metatable it had; nil or no argument
// gives a new one. metaIndex is an upvalue index, so lua_settop does not disturb it.
int MakeTyped(lua_State* L, int metaIndex) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  } else {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
  }
  lua_pushvalue(L, metaIndex);
  lua_setmetatable(L, 1);
  return 1;
}
int MakeObject(lua_State* L) {
  return MakeTyped(L, json::kObjectMetaIndex);
}
int MakeArray(lua_State* L) {
  return MakeTyped(L, json::kArrayMetaIndex);
}
// The type test comes first because strings have a metatable too. A missing argument gives false
// and no error.
int IsObject(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && JsonType(L, 1) == 'o');
  return 1;
}
int IsArray(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && JsonType(L, 1) == 'a');
  return 1;
}

void MakeMeta(lua_State* L, const void* key, const char* type) {
  // An existing metatable is kept, so opening the module again in the same state does not orphan
  // tables already marked.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, type);
  lua_setfield(L, -2, "__jsontype");
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

int OpenRapidJson(lua_State* L) {
  MakeMeta(L, &kObjectMeta, "object");
  MakeMeta(L, &kArrayMeta, "array");
  const luaL_Reg functions[] = {
      {"encode", &Encode},     {"decode", &Decode},     {"load", &Load},
      {"dump", &Dump},         {"object", &MakeObject}, {"array", &MakeArray},
      {"isobject", &IsObject}, {"isarray", &IsArray},   {nullptr, nullptr},
  };
  // Every function carries the two metatables as upvalues (json::kObjectMetaIndex and
  // kArrayMetaIndex), so the codec reaches them without a registry lookup per call.
  lua_createtable(L, 0, static_cast<int>(std::size(functions) - 1) + 4);
  // Object first, then array: the push order fixes the upvalue numbers. luaL_setfuncs copies both
  // into each function and pops them.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectMeta);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kArrayMeta);
  luaL_setfuncs(L, functions, 2);
  // A null light userdata stands for JSON null because a table field set to nil would vanish.
  // Light userdata compare by address, so scripts can test value == json.null.
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  lua_pushliteral(L, "rapidjson");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, RAPIDJSON_VERSION_STRING);
  lua_setfield(L, -2, "_VERSION");
  return 1;
}

void AddRapidJson(LuaEnv& env) {
  env.AddModule("rapidjson", &OpenRapidJson);
}

}  // namespace shoal::lua
