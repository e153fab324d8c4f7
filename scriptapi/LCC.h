#pragma once
// LCC: the scripts' static service API. No state of its own; every operation forwards to the
// subsystem that owns the state. Bound for scripts as the global table "LCC".
//
// The operations are grouped by area; each area's definitions live in LCC_<Area>.cpp and its script
// bindings in LCC_<Area>_lua.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace shoal {

// A value that an Android command returns: nothing, a text or a 32-bit integer.
using NativeResult = std::variant<std::monostate, std::string, int32_t>;

class LCC {
 public:
  // ---- build configuration and device (LCC_Config.cpp) ----

  // ---- game-server session; text, time and encryption (LCC_Net.cpp) ----

  // ---- hot update and on-demand files (LCC_HotUpdate.cpp) ----

  // ---- template objects, assets and loading (LCC_Loading.cpp) ----

  // ---- Android side (LCC_Native.cpp) ----
};

}  // namespace shoal
