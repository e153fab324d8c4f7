#pragma once
// Script callbacks held by the scene components: plain std::function values that the bindings fill
// from script functions. A failing callback is logged and the frame goes on.
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "engine/core/App.h"
#include "engine/scene/Component.h"

namespace shoal {

template <class... A>
using SceneCallback = std::function<void(A...)>;

// Calls `fn` when set; an exception is logged as "<component>.<what>: <message>".
template <class... A, class... Args>
bool CallLogged(const engine::Component& owner, const char* what, const SceneCallback<A...>& fn,
                Args&&... args) {
  if (!fn) return false;
  try {
    fn(std::forward<Args>(args)...);
  } catch (const std::exception& e) {
    owner.app().log().Error(std::string(owner.TypeName()) + "." + what + ": " + e.what());
  }
  return true;
}

}  // namespace shoal
