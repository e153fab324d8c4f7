#pragma once
// The references C++ holds to script values (LuaRef, LuaValue) and typed script functions
// (LuaFunction), with their conversions and the protected call they run through.
#include <lua.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "lua/LuaCore.h"
#include "lua/LuaError.h"
#include "lua/StackCore.h"

namespace shoal::lua {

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
