/*
 * Lets composite C++ types cross the Lua stack by passing each part to the Stack of its own type,
 * so nested types such as a vector of optional numbers need no further code. Elements of vectors
 * and maps go one at a time through the top of the stack, and the first that cannot be converted
 * ends the whole conversion with its exception. Is stays cheaper than Get and promises less: for
 * vectors and maps it tests the outer table alone.
 */
#pragma once
// Conversions of optional values (nil for none), vectors (sequences), tables keyed by text and
// variants (the first alternative whose test passes).
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lua/StackCore.h"

namespace shoal::lua {

// ---- optional, vectors, variants ----

template <class T>
struct Stack<std::optional<T>> {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Stack<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
  static std::string Name(const Registry& r) { return Stack<T>::Name(r) + "?"; }
};

template <class T>
struct Stack<std::vector<T>> {
  // Elements are not looked at, so in a variant of two vector types the first one listed takes
  // every table, and a wrong element shows up as an error from Get.
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::vector<T> Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, Name(RegistryOf(L)));
    // A relative index such as -1 would name the pushed element instead of the table once the loop
    // has pushed one.
    i = lua_absindex(L, i);
    std::vector<T> out;
    lua_Unsigned n = lua_rawlen(L, i);
    out.reserve(n);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<lua_Integer>(k));
      // The guard pops the element at the end of each pass and also when Stack<T>::Get throws.
      struct Pop {
        lua_State* L;
        ~Pop() { lua_pop(L, 1); }
      } pop{L};
      out.push_back(Stack<T>::Get(L, -1));
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
      Stack<T>::Push(L, v[k]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
    }
  }
  static std::string Name(const Registry& r) { return Stack<T>::Name(r) + "[]"; }
};

// Tables keyed by text (name -> value), as a Lua table with string keys.
template <class T>
struct Stack<std::map<std::string, T>> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::map<std::string, T> Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, Name(RegistryOf(L)));
    i = lua_absindex(L, i);
    std::map<std::string, T> out;
    lua_pushnil(L);
    while (lua_next(L, i)) {
      struct Pop {
        lua_State* L;
        ~Pop() { lua_pop(L, 1); }
      } pop{L};
      // Tested before lua_tostring, which would turn a number key into a string in place and
      // confuse lua_next. The guard pops the value alone, since lua_next needs the key to go on.
      if (lua_type(L, -2) != LUA_TSTRING) throw ScriptError("table keys must be strings");
      out.emplace(lua_tostring(L, -2), Stack<T>::Get(L, -1));
    }
    return out;
  }
  static void Push(lua_State* L, const std::map<std::string, T>& v) {
    lua_createtable(L, 0, static_cast<int>(v.size()));
    for (const auto& [key, value] : v) {
      Stack<T>::Push(L, value);
      lua_setfield(L, -2, key.c_str());
    }
  }
  static std::string Name(const Registry& r) { return "{string: " + Stack<T>::Name(r) + "}"; }
};

template <>
struct Stack<std::monostate> {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
  static std::monostate Get(lua_State*, int) { return {}; }
  static void Push(lua_State* L, std::monostate) { lua_pushnil(L); }
  static std::string Name(const Registry&) { return "nil"; }
};

template <class... T>
struct Stack<std::variant<T...>> {
  static bool Is(lua_State* L, int i) { return (Stack<T>::Is(L, i) || ...); }
  static std::variant<T...> Get(lua_State* L, int i) {
    // The fold stops at the first match, so the order of alternatives matters: variant<int, float>
    // reads 3 and 3.0 as int and 2.5 as float, while with float first all three are floats. List
    // std::monostate before a T*, whose test accepts nil too.
    std::optional<std::variant<T...>> out;
    ((!out && Stack<T>::Is(L, i) ? (out.emplace(Stack<T>::Get(L, i)), true) : false) || ...);
    if (!out) ThrowTypeError(L, i, Name(RegistryOf(L)));
    return *out;
  }
  static void Push(lua_State* L, const std::variant<T...>& v) {
    std::visit([L](const auto& x) { StackOf<decltype(x)>::Push(L, x); }, v);
  }
  static std::string Name(const Registry& r) {
    std::string s;
    ((s += (s.empty() ? "" : "|") + Stack<T>::Name(r)), ...);
    return s;
  }
};

}  // namespace shoal::lua
