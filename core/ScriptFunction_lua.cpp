/*
 * Lets C++ code call a script function it holds, with one argument converted from a std::any.
 * MakeScriptFunction wraps a non-nil script value; a call then locks the Lua core of that value,
 * pushes the function and the converted argument, and runs a protected call that asks for no
 * results. PushAny picks the Lua form by the exact C++ type and leaves collisions and pointer
 * events to helpers that build tables from them.
 */
#include "core/ScriptFunction_lua.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"

namespace shoal {

namespace {

// The contact description as a table: the other side and the contact points.
void PushCollision(lua_State* L, const engine::Collision& c) {
  lua_createtable(L, 0, 6);
  auto object = [&](const char* name, engine::Object* o, std::type_index type) {
    // A missing object leaves its key out, so the script reads nil for it.
    if (!o) return;
    lua::PushObject(L, o, type);
    lua_setfield(L, -2, name);
  };
  object("collider", c.collider, typeid(engine::Component));
  object("rigidbody", c.rigidbody, typeid(engine::Component));
  object("gameObject", c.gameObject, typeid(engine::SceneObject));
  object("transform", c.transform, typeid(engine::Node));
  lua::StackOf<engine::Vector3>::Push(L, c.relativeVelocity);
  lua_setfield(L, -2, "relativeVelocity");
  lua_createtable(L, static_cast<int>(c.contacts.size()), 0);
  for (size_t i = 0; i < c.contacts.size(); ++i) {
    lua_createtable(L, 0, 2);
    lua::StackOf<engine::Vector3>::Push(L, c.contacts[i].point);
    lua_setfield(L, -2, "point");
    lua::StackOf<engine::Vector3>::Push(L, c.contacts[i].normal);
    lua_setfield(L, -2, "normal");
    // Lua arrays count from 1, so contact 0 is stored at index 1. The call also pops the contact's
    // table, which leaves the contacts list on top for the next round.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setfield(L, -2, "contacts");
}

// The event description as a table of its plain fields.
void PushPointerEvent(lua_State* L, const engine::PointerEventData& d) {
  lua_createtable(L, 0, 8);
  lua_pushinteger(L, d.pointerId);
  lua_setfield(L, -2, "pointerId");
  // Builds an {x, y} table above the event table; the last lua_setfield stores it under `name` and
  // pops it, so the event table is on top again.
  auto vec = [&](const char* name, engine::Vector2 p) {
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, p.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, p.y);
    lua_setfield(L, -2, "y");
    lua_setfield(L, -2, name);
  };
  vec("position", d.position);
  vec("delta", d.delta);
  vec("pressPosition", d.pressPosition);
  lua_pushinteger(L, d.button);
  lua_setfield(L, -2, "button");
  lua_pushinteger(L, d.clickCount);
  lua_setfield(L, -2, "clickCount");
  lua_pushboolean(L, d.dragging);
  lua_setfield(L, -2, "dragging");
  if (engine::SceneObject* o = d.pointerEnter.get()) {
    lua::PushObject(L, o, typeid(engine::SceneObject));
    lua_setfield(L, -2, "pointerEnter");
  }
  if (engine::SceneObject* o = d.pointerPress.get()) {
    lua::PushObject(L, o, typeid(engine::SceneObject));
    lua_setfield(L, -2, "pointerPress");
  }
}

// Call passes a fixed argument count of 1, so each branch has to leave one value on the stack; an
// empty value counts too, as nil. A std::any matches only the exact type stored in it: an unsigned
// or a const char* ends at the last line as nil.
void PushAny(lua_State* L, const std::any& v) {
  if (!v.has_value()) return lua_pushnil(L);
  const std::type_info& t = v.type();
  if (t == typeid(bool)) return lua_pushboolean(L, std::any_cast<bool>(v));
  if (t == typeid(int)) return lua_pushinteger(L, std::any_cast<int>(v));
  if (t == typeid(int64_t)) return lua_pushinteger(L, std::any_cast<int64_t>(v));
  if (t == typeid(float)) return lua_pushnumber(L, std::any_cast<float>(v));
  if (t == typeid(double)) return lua_pushnumber(L, std::any_cast<double>(v));
  if (t == typeid(std::string)) {
    const auto& s = std::any_cast<const std::string&>(v);
    return static_cast<void>(lua_pushlstring(L, s.data(), s.size()));
  }
  if (t == typeid(engine::Object*))
    return lua::PushObject(L, std::any_cast<engine::Object*>(v), typeid(engine::Object));
  if (t == typeid(engine::SceneObject*))
    return lua::PushObject(L, std::any_cast<engine::SceneObject*>(v), typeid(engine::SceneObject));
  if (t == typeid(engine::Component*))
    return lua::PushObject(L, std::any_cast<engine::Component*>(v), typeid(engine::Component));
  // Needs its own case although a component case stands above: a std::any holding a Collider* does
  // not match Component*.
  if (t == typeid(engine::Collider*))
    return lua::PushObject(L, std::any_cast<engine::Collider*>(v), typeid(engine::Component));
  if (t == typeid(const engine::Collision*))
    return PushCollision(L, *std::any_cast<const engine::Collision*>(v));
  if (t == typeid(engine::PointerEventData*))
    return PushPointerEvent(L, *std::any_cast<engine::PointerEventData*>(v));
  lua_pushnil(L);  // a value scripts have no form for
}

class LuaScriptFunction final : public ScriptFunction {
 public:
  explicit LuaScriptFunction(lua::LuaRef ref) : m_Ref(std::move(ref)) {}

  void Call(const std::any& arg) override {
    lua::LuaCore* core = m_Ref.core();
    if (!core) throw lua::LuaError("attempt to call an empty script function", "");
    // Taken before the Lua state is touched. Being declared before `restore`, it is released after
    // the stack top has been put back.
    std::lock_guard<lua::EnvLock> guard(core->lock);
    lua_State* L = lua::OpenState(core);
    // Puts the stack top back on return and on a throw alike, so a failing call leaves no values
    // behind.
    struct Restore {
      lua_State* L;
      int top;
      ~Restore() { lua_settop(L, top); }
    } restore{L, lua_gettop(L)};
    // C code must reserve its stack slots itself. A collision needs at least five at its deepest:
    // the function, the collision table, the contacts list, one contact and the vector being
    // pushed.
    if (!lua_checkstack(L, 8)) throw lua::LuaError("script stack overflow", "");
    m_Ref.Push(L);
    PushAny(L, arg);
    lua::ProtectedCall(L, 1, 0);
  }

  // Another implementation of ScriptFunction makes the cast null and so compares as different.
  bool SameFunction(const ScriptFunction& other) const override {
    auto* o = dynamic_cast<const LuaScriptFunction*>(&other);
    return o && m_Ref.SameValue(o->m_Ref);
  }

 private:
  lua::LuaRef m_Ref;
};

}  // namespace

std::shared_ptr<ScriptFunction> MakeScriptFunction(const lua::LuaValue& value) {
  if (value.isNil()) return nullptr;
  return std::make_shared<LuaScriptFunction>(value.ref());
}

}  // namespace shoal
