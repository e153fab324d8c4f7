#pragma once
// Listener lists (engine::Event) of components as scripts hold them: `obj.onClick:AddListener(f)`.
#include <exception>
#include <functional>
#include <string>

#include "engine/core/Log.h"
#include "engine/ui/Event.h"
#include "lua/LuaEnv.h"

namespace shoal::lua {

// A widget's listener list as scripts hold it: the widget by weak reference and which list, so a
// handle kept past the widget's destruction reports it instead of reaching freed memory.
template <class W, class... A>
struct EventRef {
  engine::Ref<W> owner;
  engine::Event<A...> W::*member = nullptr;

  engine::Event<A...>& Get() const {
    W* w = owner.get();
    if (!w) throw ScriptError("the widget of this event has been destroyed");
    return w->*member;
  }
};

// A script listener: a failing one is logged and the others still run, as for any widget callback.
// One whose environment has been closed (scripts reloaded with --watch) is skipped: the scripts that
// added it are gone, and the new ones add their own.
template <class... A>
std::function<void(A...)> Listener(LuaFunction<void(A...)> fn) {
  return [fn](A... args) {
    if (LuaCore* core = fn.ref().core(); core && !core->L) return;
    try {
      fn(args...);
    } catch (const std::exception& e) {
      engine::LogError(e.what());
    }
  };
}

template <class W, class... A>
void BindEvent(LuaEnv& env, const std::string& name, const char* doc) {
  using E = EventRef<W, A...>;
  env.Class<E>(name)
      .Doc(doc)
      .Method(
          "AddListener",
          [](E& e, LuaFunction<void(A...)> fn) -> int64_t {
            if (!fn) throw ScriptError("AddListener needs a function");
            return static_cast<int64_t>(e.Get().AddListener(Listener<A...>(std::move(fn))));
          },
          "func",
          "Returns an id for RemoveListener. A listener that raises an error is logged; the others still "
          "run.")
      .Method(
          "RemoveListener", [](E& e, int64_t id) { e.Get().RemoveListener(static_cast<uint64_t>(id)); }, "id")
      .Method("RemoveAllListeners", [](E& e) { e.Get().RemoveAllListeners(); })
      .Property("listenerCount", [](E& e) { return static_cast<int64_t>(e.Get().listenerCount()); })
      .Method(
          "Invoke", [](E& e, A... args) { e.Get().Invoke(args...); }, "", "Runs the listeners now.");
}

template <class W, class... A>
auto EventOf(engine::Event<A...> W::*member) {
  return [member](W* w) { return EventRef<W, A...>{engine::Ref<W>(w), member}; };
}

}  // namespace shoal::lua
