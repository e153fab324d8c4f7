#pragma once
// What scripts see of the scene subsystem: VelaUtils and the scene components.
#include <functional>

#include "lua/LuaRef.h"

namespace shoal {
namespace lua {
class LuaEnv;
}

// Everything below, in one call.
void BindSceneForScripts(lua::LuaEnv& env);
void BindVelaUtilsForScripts(lua::LuaEnv& env);
void BindSceneComponentsForScripts(lua::LuaEnv& env);
void BindBulletControlForScripts(lua::LuaEnv& env);

// A script function kept in a component's std::function callback, so scripts can read it back.
template <class... A>
struct ScriptCallback {
  lua::LuaFunction<void(A...)> fn;
  void operator()(A... a) const { fn(a...); }
};

template <class... A>
std::function<void(A...)> ToCallback(lua::LuaFunction<void(A...)> fn) {
  if (!fn) return {};
  return ScriptCallback<A...>{std::move(fn)};
}

template <class... A>
lua::LuaFunction<void(A...)> FromCallback(const std::function<void(A...)>& cb) {
  if (auto* s = cb.template target<ScriptCallback<A...>>()) return s->fn;
  return {};
}

}  // namespace shoal
