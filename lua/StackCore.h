#pragma once
// Conversions between C++ values and the Lua stack: the ground every conversion stands on
// (Stack<T>, StackOf<T>), with booleans, numbers, enums, strings and the value types bound with
// Class<T>. The others are in the header that names them, so a binding file includes only what it
// converts: engine objects (lua/StackObjects.h), optional/vector/map/variant (lua/StackContainers.h),
// script references and functions (lua/LuaRef.h); lua/Stack.h has them all.
//
// Stack<T>::Is tests a value without converting (overload resolution); Get converts or throws
// ScriptError; Push never throws for bound types. Nothing here raises a Lua error, so no longjmp
// crosses a live C++ object.
#include <lua.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "engine/core/Object.h"
#include "lua/LuaCore.h"
#include "lua/LuaError.h"

namespace shoal::lua {

// Class types without a specialisation below are value types bound with Class<T>: copies in
// userdata (the primary template).
template <class T, class Enable = void>
struct Stack;

template <class T>
using StackOf = Stack<std::remove_cv_t<std::remove_reference_t<T>>>;

[[noreturn]] void ThrowTypeError(lua_State* L, int idx, const std::string& expected);

template <class T>
std::string TypeName(const Registry& r) {
  return StackOf<T>::Name(r);
}

// The conversions defined in the other headers, declared here so that a file converting one of these
// types without including its header fails to compile ("incomplete type") rather than taking it for
// a value type bound with Class<T>.
// lua/StackObjects.h
template <class T>
struct Stack<T*, std::enable_if_t<std::is_base_of_v<engine::Object, T>>>;
template <class T>
struct Stack<engine::Ref<T>>;
template <class T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<engine::Object, T>>>;
// lua/StackContainers.h
template <class T>
struct Stack<std::optional<T>>;
template <class T>
struct Stack<std::vector<T>>;
template <class T>
struct Stack<std::map<std::string, T>>;
template <>
struct Stack<std::monostate>;
template <class... T>
struct Stack<std::variant<T...>>;

// ---- value types bound with Class<T>: copies in userdata ----

template <class T, class Enable>
struct Stack {
  static_assert(std::is_class_v<T> && !std::is_base_of_v<engine::Object, T>,
                "no conversion for this type (engine objects are passed by pointer)");
  static const ClassInfo* Info(lua_State* L) { return RegistryOf(L).Find(typeid(T)); }
  static T* Ptr(lua_State* L, int i) {
    BoxHeader* h = ToBox(L, i);
    if (!h) return nullptr;
    const ClassInfo* want = Info(L);
    if (!want || !h->cls->IsA(want)) return nullptr;
    return &reinterpret_cast<ValueBox<T>*>(h)->value;
  }
  static bool Is(lua_State* L, int i) { return Ptr(L, i) != nullptr; }
  static T Get(lua_State* L, int i) {
    T* p = Ptr(L, i);
    if (!p) ThrowTypeError(L, i, Name(RegistryOf(L)));
    return *p;
  }
  static void Push(lua_State* L, const T& v) {
    const ClassInfo* cls = Info(L);
    if (!cls) throw ScriptError(std::string("type ") + typeid(T).name() + " is not bound for scripts");
    auto* box = static_cast<ValueBox<T>*>(lua_newuserdatauv(L, sizeof(ValueBox<T>), 0));
    new (&box->value) T(v);
    box->cls = cls;
    SetBoxMetatable(L, cls);
  }
  static std::string Name(const Registry& r) { return r.NameOf(typeid(T), typeid(T).name()); }
};

// ---- scalars ----

template <>
struct Stack<bool> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "boolean");
    return lua_toboolean(L, i) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static std::string Name(const Registry&) { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Is(lua_State* L, int i) {
    if (lua_isinteger(L, i)) return InRange(lua_tointeger(L, i));
    if (lua_type(L, i) != LUA_TNUMBER) return false;
    lua_Number d = lua_tonumber(L, i);
    lua_Integer n;
    return lua_numbertointeger(d, &n) && static_cast<lua_Number>(n) == d && InRange(n);
  }
  static T Get(lua_State* L, int i) {
    int exact = 0;
    lua_Integer n = lua_tointegerx(L, i, &exact);
    if (!exact || lua_type(L, i) != LUA_TNUMBER) {
      if (lua_type(L, i) == LUA_TNUMBER)
        ThrowTypeError(L, i, "integer (number has no integer representation)");
      ThrowTypeError(L, i, "integer");
    }
    if (!InRange(n)) ThrowTypeError(L, i, "integer in range of " + Name(Registry()));
    return static_cast<T>(n);
  }
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static std::string Name(const Registry&) {
    if constexpr (sizeof(T) == 8)
      return "integer";
    else if constexpr (std::is_signed_v<T>)
      return "int" + std::to_string(sizeof(T) * 8);
    else
      return "uint" + std::to_string(sizeof(T) * 8);
  }
  static bool InRange(lua_Integer n) {
    if constexpr (sizeof(T) >= sizeof(lua_Integer)) {
      (void)n;
      return true;  // 64-bit values pass unchanged (unsigned ones as their bit pattern)
    } else {
      return n >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
             n <= static_cast<lua_Integer>(std::numeric_limits<T>::max());
    }
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) ThrowTypeError(L, i, "number");
    return static_cast<T>(lua_tonumber(L, i));
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static std::string Name(const Registry&) { return "number"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static bool Is(lua_State* L, int i) { return Stack<U>::Is(L, i); }
  static T Get(lua_State* L, int i) { return static_cast<T>(Stack<U>::Get(L, i)); }
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static std::string Name(const Registry& r) { return r.NameOf(typeid(T), "integer"); }
};

template <>
struct Stack<std::string> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "string");
    size_t n;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Name(const Registry&) { return "string"; }
};

// Views point into the Lua string, which stays on the stack for the whole call.
template <>
struct Stack<std::string_view> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, "string");
    size_t n;
    const char* s = lua_tolstring(L, i, &n);
    return std::string_view(s, n);
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Name(const Registry&) { return "string"; }
};

template <>
struct Stack<const char*> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
  static const char* Get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return nullptr;
    if (lua_type(L, i) != LUA_TSTRING) ThrowTypeError(L, i, "string");
    return lua_tostring(L, i);
  }
  static void Push(lua_State* L, const char* v) {
    if (v)
      lua_pushstring(L, v);
    else
      lua_pushnil(L);
  }
  static std::string Name(const Registry&) { return "string"; }
};

}  // namespace shoal::lua
