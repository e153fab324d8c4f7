#pragma once
// The shared core of one Lua environment: the state, its lock, and the registry of everything bound
// (classes, static tables, enumerations), which the conversions and the reference generator read.
//
// Script-held references to engine objects are weak: a userdata box holds an engine::Ref, so a
// destroyed object reads as destroyed instead of dangling.
#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace shoal::lua {

class Registry;

// The environment's lock: recursive, since a bound call may call back into scripts. Uncontended
// locking is one inline compare-and-swap; waiters sleep on the futex behind std::atomic::wait.
class EnvLock {
 public:
  void lock() {
    const void* self = ThreadTag();
    if (m_Owner.load(std::memory_order_relaxed) == self) {
      ++m_Depth;
      return;
    }
    uint32_t expected = 0;
    if (!m_State.compare_exchange_strong(expected, 1, std::memory_order_acquire)) LockSlow();
    m_Owner.store(self, std::memory_order_relaxed);
    m_Depth = 1;
  }
  void unlock() {
    if (--m_Depth > 0) return;
    m_Owner.store(nullptr, std::memory_order_relaxed);
    if (m_State.exchange(0, std::memory_order_release) == 2) m_State.notify_one();
  }
  bool try_lock() {
    const void* self = ThreadTag();
    if (m_Owner.load(std::memory_order_relaxed) == self) {
      ++m_Depth;
      return true;
    }
    uint32_t expected = 0;
    if (!m_State.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
    m_Owner.store(self, std::memory_order_relaxed);
    m_Depth = 1;
    return true;
  }
  // Nesting depth of the owning thread (meaningful to the owner only).
  int depth() const { return m_Depth; }
  bool HeldByThisThread() const { return m_Owner.load(std::memory_order_relaxed) == ThreadTag(); }

 private:
  // A per-thread address that identifies the calling thread.
  static const void* ThreadTag() {
    static thread_local const char tag = 0;
    return &tag;
  }
  void LockSlow() {
    // 0 free, 1 locked, 2 locked with sleepers.
    uint32_t c = m_State.exchange(2, std::memory_order_acquire);
    while (c != 0) {
      m_State.wait(2, std::memory_order_relaxed);
      c = m_State.exchange(2, std::memory_order_acquire);
    }
  }

  std::atomic<uint32_t> m_State{0};
  std::atomic<const void*> m_Owner{nullptr};
  int m_Depth = 0;
};

// What kind of thing a bound name is, for the reference.
enum class MemberKind { Constructor, Method, StaticFunction, Property, StaticProperty, Metamethod, Constant };

// Names a type as scripts see it; resolved when the reference is written so classes registered
// later still get their script names.
using TypeNamer = std::string (*)(const Registry&);

struct SignatureRecord {
  std::vector<TypeNamer> params;
  std::vector<std::string> paramNames;
  std::vector<bool> inOut;  // parameter comes back as an extra result
  std::vector<TypeNamer> results;
  std::string doc;
};

struct MemberRecord {
  MemberKind kind;
  std::string name;
  std::vector<SignatureRecord> signatures;  // functions: one per overload
  TypeNamer valueType = nullptr;            // properties
  bool readOnly = false;
  int64_t constant = 0;      // enumeration values
  std::string rawSignature;  // plain C functions: as written at registration
  std::string doc;
};

enum class TableKind { Class, StaticTable, Enum };

// The bound overloads of one name; closures reach it through a light userdata upvalue.
class Overload;
struct FunctionSet {
  std::string name;  // "LCC.Send", "Node:SetParent"
  std::vector<std::unique_ptr<Overload>> overloads;
  ~FunctionSet();
};

// One global table scripts see (a class, a static table or an enumeration) and its metatables.
struct ClassInfo {
  TableKind kind = TableKind::Class;
  std::string name;
  std::string doc;
  std::type_index type = typeid(void);
  const ClassInfo* base = nullptr;
  bool isObject = false;  // engine::Object subclass: boxed as a weak reference
  // Registry references (LUA_NOREF when absent).
  int metatable = LUA_NOREF;  // instances' metatable
  int methods = LUA_NOREF;    // instance methods by name
  int getters = LUA_NOREF;    // instance property getters by name
  int setters = LUA_NOREF;
  int table = LUA_NOREF;          // the global table (static functions, constructors, constants)
  int staticGetters = LUA_NOREF;  // static properties of the global table
  int staticSetters = LUA_NOREF;
  std::vector<MemberRecord> members;
  std::unordered_map<std::string, FunctionSet*> sets;  // "i:name", "s:name", "m:name", "g:name", ...
  void (*destroy)(void* box) = nullptr;                // __gc of the instances' boxes

  bool IsA(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
  MemberRecord& Record(MemberKind kind, const std::string& name);
};

// Userdata layouts. Every box starts with its class so checks need no metatable walk.
struct BoxHeader {
  const ClassInfo* cls;
};
struct ObjectBox {
  const ClassInfo* cls;
  engine::Ref<engine::Object> ref;
  int32_t instanceId;
  // A shared owner, for objects handed to scripts as std::shared_ptr (a texture made for the script):
  // the object then lives while the script holds its handle.
  std::shared_ptr<void> keep;
};
template <class T>
struct ValueBox {
  const ClassInfo* cls;
  T value;
};

class Registry {
 public:
  ClassInfo* Find(std::type_index type) const {
    auto it = m_ByType.find(type);
    return it == m_ByType.end() ? nullptr : it->second;
  }
  ClassInfo* FindByName(const std::string& name) const {
    auto it = m_ByName.find(name);
    return it == m_ByName.end() ? nullptr : it->second;
  }
  // Made on first use; a second registration under the same name extends the first.
  ClassInfo& Add(TableKind kind, const std::string& name, std::type_index type);
  FunctionSet* AddFunctionSet(std::string name);
  const std::vector<std::unique_ptr<ClassInfo>>& tables() const { return m_Tables; }

  // Script name of a C++ type, or its C++ name when it was never bound.
  std::string NameOf(std::type_index type, const char* fallback) const;

  int objectCache = LUA_NOREF;  // weak-valued table: object cell -> its userdata
  int nullSentinel = LUA_NOREF;

 private:
  std::vector<std::unique_ptr<ClassInfo>> m_Tables;
  std::unordered_map<std::type_index, ClassInfo*> m_ByType;
  std::unordered_map<std::string, ClassInfo*> m_ByName;
  std::vector<std::unique_ptr<FunctionSet>> m_Functions;
};

// Shared by the environment and every reference held from C++, so a reference that outlives the
// environment only finds it closed.
struct LuaCore : std::enable_shared_from_this<LuaCore> {
  EnvLock lock;
  lua_State* L = nullptr;
  // Slot 1 of the main stack holds the message handler (set once the environment is built).
  bool residentHandler = false;
  Registry registry;
};

// The core of the environment a state (or one of its threads) belongs to.
inline LuaCore* CoreOf(lua_State* L) {
  return *static_cast<LuaCore**>(lua_getextraspace(L));
}
inline Registry& RegistryOf(lua_State* L) {
  return CoreOf(L)->registry;
}

// Object boxes: one userdata per object (pushing the same object twice gives the same userdata).
void PushObject(lua_State* L, engine::Object* object, std::type_index staticType);
// The box at `idx`, or null when the value is not an object box.
ObjectBox* ToObjectBox(lua_State* L, int idx);
// Value boxes: the box at `idx` when it holds exactly `cls` or a subclass, else null.
BoxHeader* ToBox(lua_State* L, int idx);
// Gives the userdata on top of the stack the instances' metatable of `cls` (once its value is built).
void SetBoxMetatable(lua_State* L, const ClassInfo* cls);
// Script-facing type name of the value at `idx` (class name for boxes).
std::string TypeNameAt(lua_State* L, int idx);
// Releases the boxes of destroyed objects; returns how many.
int ReleaseDestroyedObjects(lua_State* L);

}  // namespace shoal::lua
