#pragma once
// Conversions of engine objects: weak references in userdata (T*, Ref<T>), and objects owned by
// shared pointers (assets).
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "lua/StackCore.h"

namespace shoal::lua {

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

}  // namespace shoal::lua
