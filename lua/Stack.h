#pragma once
// Conversions between C++ values and the Lua stack, and the references C++ holds to script values
// (LuaRef, LuaValue, typed LuaFunction callables).
//
// Stack<T>::Is tests a value without converting (overload resolution); Get converts or throws
// ScriptError; Push never throws for bound types. Nothing here raises a Lua error, so no longjmp
// crosses a live C++ object.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

// ---- engine objects: weak references in userdata ----

template <class T>
struct Stack<T*, std::enable_if_t<std::is_base_of_v<engine::Object, T>>> {
  static bool Is(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return true;
    ObjectBox* box = ToObjectBox(L, i);
    if (!box) return false;
    engine::Object* o = box->ref.get();
    return !o || dynamic_cast<T*>(o) != nullptr;  // a destroyed object matches, and fails on use
  }
  static T* Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    ObjectBox* box = ToObjectBox(L, i);
    if (!box) ThrowTypeError(L, i, Name(RegistryOf(L)));
    engine::Object* o = box->ref.get();
    if (!o)
      throw ScriptError("the " + box->cls->name + " (id " + std::to_string(box->instanceId) +
                        ") has been destroyed but is still used");
    T* t = dynamic_cast<T*>(o);
    if (!t) ThrowTypeError(L, i, Name(RegistryOf(L)));
    return t;
  }
  static void Push(lua_State* L, T* v) { PushObject(L, v, typeid(T)); }
  static std::string Name(const Registry& r) { return r.NameOf(typeid(T), typeid(T).name()); }
};

template <class T>
struct Stack<engine::Ref<T>> {
  static bool Is(lua_State* L, int i) { return Stack<T*>::Is(L, i); }
  static engine::Ref<T> Get(lua_State* L, int i) { return engine::Ref<T>(Stack<T*>::Get(L, i)); }
  static void Push(lua_State* L, const engine::Ref<T>& v) { Stack<T*>::Push(L, v.get()); }
  static std::string Name(const Registry& r) { return Stack<T*>::Name(r); }
};

// Objects owned by shared pointers (assets): pushed as the same handle as a raw pointer, and the
// handle shares the ownership, so an object made for a script lives as long as the script keeps it.
// Read back, the pointer shares the handle's ownership when it has one, else it owns nothing.
template <class T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<engine::Object, T>>> {
  static bool Is(lua_State* L, int i) { return Stack<T*>::Is(L, i); }
  static std::shared_ptr<T> Get(lua_State* L, int i) {
    T* t = Stack<T*>::Get(L, i);
    if (!t) return nullptr;
    ObjectBox* box = ToObjectBox(L, i);
    if (box && box->keep) return std::shared_ptr<T>(box->keep, t);
    return std::shared_ptr<T>(std::shared_ptr<void>(), t);
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& v) {
    PushObject(L, v.get(), typeid(T));
    if (!v) return;
    ObjectBox* box = ToObjectBox(L, -1);
    if (box && !box->keep) box->keep = v;
  }
  static std::string Name(const Registry& r) { return Stack<T*>::Name(r); }
};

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
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::vector<T> Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowTypeError(L, i, Name(RegistryOf(L)));
    i = lua_absindex(L, i);
    std::vector<T> out;
    lua_Unsigned n = lua_rawlen(L, i);
    out.reserve(n);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<lua_Integer>(k));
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

// ---- references held from C++ ----

// A registry reference to one script value; copies share it, and the last copy releases it (under
// the environment's lock, and only while the environment is open).
class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `idx` (nil gives an empty reference).
  static LuaRef FromStack(lua_State* L, int idx);
  // Pushes the value (nil when empty or when the environment is closed or another one).
  void Push(lua_State* L) const;
  bool empty() const { return !m_Cell; }
  explicit operator bool() const { return m_Cell != nullptr; }
  LuaCore* core() const { return m_Cell ? m_Cell->core.get() : nullptr; }
  int ref() const { return m_Cell ? m_Cell->ref : LUA_NOREF; }
  // Same script value (raw equality).
  bool SameValue(const LuaRef& other) const;

 private:
  struct Cell {
    std::shared_ptr<LuaCore> core;
    int ref = LUA_NOREF;
    ~Cell();
  };
  std::shared_ptr<Cell> m_Cell;
};

// Any script value held from C++ ("object" in the API's types).
class LuaValue {
 public:
  LuaValue() = default;
  explicit LuaValue(LuaRef ref) : m_Ref(std::move(ref)) {}
  bool isNil() const { return m_Ref.empty(); }
  const LuaRef& ref() const { return m_Ref; }
  // Lua type of the value (LUA_TNIL when empty or the environment is closed).
  int type() const;
  // The value as `tostring` shows it.
  std::string ToString() const;
  template <class T>
  std::optional<T> As() const;

 private:
  LuaRef m_Ref;
};

template <>
struct Stack<LuaValue> {
  static bool Is(lua_State*, int) { return true; }
  static LuaValue Get(lua_State* L, int i) { return LuaValue(LuaRef::FromStack(L, i)); }
  static void Push(lua_State* L, const LuaValue& v) { v.ref().Push(L); }
  static std::string Name(const Registry&) { return "any"; }
};

// Runs the function referenced by `fn` with `nargs` arguments already pushed above it and leaves
// `nresults` results; on a script error throws LuaError (message and traceback). The caller holds
// the lock and restores the stack top.
void ProtectedCall(lua_State* L, int nargs, int nresults);
// The message handler: the error message, then the traceback of where it was raised.
int TracebackHandler(lua_State* L);
// Stack slot of a message handler for a call made now: the one resident in slot 1 of the main stack
// for the outermost call, or a new one pushed on top.
// Code that uses the raw state must leave that slot alone.
inline int HandlerSlot(lua_State* L, const LuaCore* core) {
  if (core->lock.depth() == 1 && core->residentHandler) return 1;
  lua_pushcfunction(L, &TracebackHandler);
  return lua_gettop(L);
}
// Turns the error on top of the stack into LuaError, after restoring the top to `base`.
[[noreturn]] void ThrowCallError(lua_State* L, int base);
[[noreturn]] void ThrowClosed();
// The core's state, or throws LuaError when the environment is closed.
inline lua_State* OpenState(LuaCore* core) {
  if (!core || !core->L) ThrowClosed();
  return core->L;
}

// Whether pushing a value of T can throw (objects and value types of unbound classes).
template <class T>
constexpr bool PushCanThrow() {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  return !(std::is_arithmetic_v<U> || std::is_enum_v<U> || std::is_same_v<U, std::string> ||
           std::is_same_v<U, std::string_view> || std::is_same_v<U, const char*> ||
           std::is_same_v<U, LuaValue>);
}
template <class... A>
constexpr bool PushesCanThrow() {
  return (false || ... || PushCanThrow<A>());
}

// A script function held from C++ as a typed callable. Empty when the script gave nil. Calling it
// takes the environment's lock, runs the function to completion and returns its first result
// converted to R; a script error comes back as LuaError.
template <class Sig>
class LuaFunction;

template <class R, class... A>
class LuaFunction<R(A...)> {
 public:
  LuaFunction() = default;
  explicit LuaFunction(LuaRef ref) : m_Ref(std::move(ref)) {}
  explicit operator bool() const { return !m_Ref.empty(); }
  bool empty() const { return m_Ref.empty(); }
  const LuaRef& ref() const { return m_Ref; }
  bool operator==(const LuaFunction& other) const { return m_Ref.SameValue(other.m_Ref); }

  R operator()(A... args) const {
    if (m_Ref.empty()) throw LuaError("attempt to call an empty script function", "");
    LuaCore* core = m_Ref.core();
    std::lock_guard<EnvLock> guard(core->lock);
    lua_State* L = OpenState(core);
    constexpr int n = static_cast<int>(sizeof...(A));
    // The outermost call has the stack's guaranteed free slots; nested ones check.
    if ((n > 8 || core->lock.depth() > 1) && !lua_checkstack(L, n + 4))
      throw LuaError("script stack overflow", "");
    const int handler = HandlerSlot(L, core);
    const bool pushed = handler != 1;  // else the resident handler, and nothing to pop after
    // The top before the call; only needed when pushing an argument can fail.
    const int base = pushed ? handler - 1 : (PushesCanThrow<A...>() ? lua_gettop(L) : -1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_Ref.ref());
    try {
      (StackOf<A>::Push(L, args), ...);
    } catch (...) {
      lua_settop(L, base);
      throw;
    }
    if constexpr (std::is_void_v<R>) {
      if (lua_pcall(L, n, 0, handler) != LUA_OK) ThrowCallError(L, base < 0 ? lua_gettop(L) - 1 : base);
      if (pushed) lua_settop(L, base);
    } else {
      if (lua_pcall(L, n, 1, handler) != LUA_OK) ThrowCallError(L, base < 0 ? lua_gettop(L) - 1 : base);
      struct Restore {
        lua_State* L;
        int top;
        ~Restore() { lua_settop(L, top); }
      } restore{L, base < 0 ? lua_gettop(L) - 1 : base};
      try {
        return StackOf<R>::Get(L, -1);
      } catch (const ScriptError& e) {
        throw LuaError(std::string("bad result of script function: ") + e.what(), "");
      }
    }
  }

  static std::string Name(const Registry&) { return "function"; }

 private:
  LuaRef m_Ref;
};

template <class Sig>
struct Stack<LuaFunction<Sig>> {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsCallable(L, i); }
  static LuaFunction<Sig> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!IsCallable(L, i)) ThrowTypeError(L, i, "function");
    return LuaFunction<Sig>(LuaRef::FromStack(L, i));
  }
  static void Push(lua_State* L, const LuaFunction<Sig>& v) { v.ref().Push(L); }
  static std::string Name(const Registry&) { return "function"; }
  static bool IsCallable(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TFUNCTION) return true;
    if (!lua_getmetatable(L, i)) return false;
    bool callable = lua_getfield(L, -1, "__call") == LUA_TFUNCTION;
    lua_pop(L, 2);
    return callable;
  }
};

template <class T>
std::optional<T> LuaValue::As() const {
  if (m_Ref.empty()) return std::nullopt;
  LuaCore* core = m_Ref.core();
  std::lock_guard<EnvLock> guard(core->lock);
  lua_State* L = OpenState(core);
  m_Ref.Push(L);
  struct Pop {
    lua_State* L;
    ~Pop() { lua_pop(L, 1); }
  } pop{L};
  if (!StackOf<T>::Is(L, -1)) return std::nullopt;
  return StackOf<T>::Get(L, -1);
}

// The five call shapes of the scripts' entry points.
using LuaAction = LuaFunction<void()>;
using LuaTextAction = LuaFunction<void(const std::string&)>;
using LuaBoolAction = LuaFunction<void(bool)>;
using LuaInt64Action = LuaFunction<void(int64_t)>;

}  // namespace shoal::lua
