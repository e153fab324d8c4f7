#pragma once
// One Lua 5.4 environment: standard libraries, `print` into the engine log, `require` served by a
// loader hook and by built-in modules, chunks run under a name, globals read as typed callables,
// bindings of C++ classes, and a periodic maintenance step. Every call into the environment holds
// its lock (recursive: bound calls may call back into scripts).
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/io/Bytes.h"
#include "engine/scene/Node.h"
#include "lua/Binding.h"
#include "lua/LuaCore.h"
#include "lua/LuaError.h"
#include "lua/LuaRef.h"
#include "lua/StackCore.h"
#include "lua/StackObjects.h"

namespace shoal::lua {

// The entry-point shape "a node, then a text".
using LuaNodeTextAction = LuaFunction<void(engine::Node*, const std::string&)>;

class LuaEnv {
 public:
  // Given the name passed to `require` (unchanged), the chunk's bytes, or null for "not found".
  using Loader = std::function<engine::Bytes(const std::string& moduleName)>;

  struct Options {
    // Binds the engine's types (scene objects, nodes, vectors, time, log, ...); see lua/bindings.
    bool bindEngineTypes = true;
    // Registers the built-in modules ("rapidjson") for `require`.
    bool builtinModules = false;
  };

  LuaEnv();
  explicit LuaEnv(Options options);
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // `require` asks built-in modules first, then this loader. Chunks it returns run exactly as stored
  // (Lua source text; precompiled chunks are refused, since the scripts come from the network), named after
  // the module's file (ScriptFile: "ui/login.lua:3:" in messages and tracebacks).
  void SetLoader(Loader loader);
  // The file a module comes from, below the scripts' folder: its dots are folders ("ui.login" ->
  // "ui/login.lua"), as the script table's keys were made from the files.
  static std::string ScriptFile(const std::string& moduleName);
  // Compiles `code` as the script `file` without running it: true, or false with the syntax error
  // ("ui/login.lua:3: ...") in `error`.
  static bool CheckSyntax(std::string_view code, const std::string& file, std::string* error);
  // A module that `require(name)` opens with `open` (which leaves the module's value on the stack).
  void AddModule(const std::string& name, lua_CFunction open);

  // Compiles and runs `code` as a chunk named `chunkName`; a syntax or run-time error throws LuaError.
  void DoString(std::string_view code, const std::string& chunkName);

  // A global as a typed callable: empty when the global is nil; LuaError when it is not callable.
  template <class Sig>
  LuaFunction<Sig> GetFunction(const std::string& name) {
    std::lock_guard<EnvLock> guard(m_Core->lock);
    lua_State* L = m_Core->L;
    lua_getglobal(L, name.c_str());
    struct Pop {
      lua_State* L;
      ~Pop() { lua_pop(L, 1); }
    } pop{L};
    if (lua_isnil(L, -1)) return {};
    if (!Stack<LuaFunction<Sig>>::IsCallable(L, -1))
      throw LuaError("global '" + name + "' is a " + TypeNameAt(L, -1) + ", not a function", "");
    return LuaFunction<Sig>(LuaRef::FromStack(L, -1));
  }
  // A global converted to T (ScriptError when it has another type).
  template <class T>
  T GetGlobal(const std::string& name) {
    std::lock_guard<EnvLock> guard(m_Core->lock);
    lua_State* L = m_Core->L;
    lua_getglobal(L, name.c_str());
    struct Pop {
      lua_State* L;
      ~Pop() { lua_pop(L, 1); }
    } pop{L};
    return StackOf<T>::Get(L, -1);
  }
  template <class T>
  void SetGlobal(const std::string& name, const T& value) {
    std::lock_guard<EnvLock> guard(m_Core->lock);
    StackOf<T>::Push(m_Core->L, value);
    lua_setglobal(m_Core->L, name.c_str());
  }

  // Bindings. Each name becomes a global table of that name.
  template <class T>
  ClassBuilder<T> Class(const std::string& name) {
    std::lock_guard<EnvLock> guard(m_Core->lock);
    void (*destroy)(void*) = nullptr;
    if constexpr (std::is_base_of_v<engine::Object, T>)
      destroy = [](void* p) { static_cast<ObjectBox*>(p)->~ObjectBox(); };
    else if constexpr (!std::is_trivially_destructible_v<T>)
      destroy = [](void* p) { static_cast<ValueBox<T>*>(p)->value.~T(); };
    ClassInfo& info = OpenTable(m_Core->L, TableKind::Class, name, typeid(T),
                                std::is_base_of_v<engine::Object, T>, destroy);
    return ClassBuilder<T>(*m_Core, info);
  }
  StaticTableBuilder StaticTable(const std::string& name);
  // Named integer constants; `type` (optional) lets C++ enum parameters show the name in the reference.
  void Enum(const std::string& name, std::initializer_list<std::pair<const char*, int64_t>> values,
            std::type_index type = typeid(void));
  template <class E>
  void Enum(const std::string& name, std::initializer_list<std::pair<const char*, E>> values) {
    static_assert(std::is_enum_v<E>);
    std::vector<std::pair<const char*, int64_t>> v;
    for (auto& [n, e] : values) v.emplace_back(n, static_cast<int64_t>(e));
    EnumFrom(name, v, typeid(E));
  }

  // The periodic maintenance: one incremental collection step, and the handles of destroyed objects
  // released. Returns the number of handles released.
  int Maintain();
  // A full collection (tests, scene changes).
  void CollectGarbage();
  // Bytes in use by the environment.
  size_t MemoryInUse();

  EnvLock& lock() { return m_Core->lock; }
  // The raw state, for code that speaks the C API; hold lock() while using it.
  lua_State* state() const { return m_Core->L; }
  const Registry& registry() const { return m_Core->registry; }
  const std::shared_ptr<LuaCore>& core() const { return m_Core; }

 private:
  static int Searcher(lua_State* L);
  void EnumFrom(const std::string& name, const std::vector<std::pair<const char*, int64_t>>& values,
                std::type_index type);

  std::shared_ptr<LuaCore> m_Core;
  Loader m_Loader;
};

}  // namespace shoal::lua
