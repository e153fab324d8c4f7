#include "core/ScriptEvents.h"

#include <exception>

#include "engine/core/FrameProfiler.h"
#include "engine/core/Log.h"

namespace shoal {

void FireScriptEvent(const ScriptFunctionMap& table, const std::string& name, const std::any& arg) {
  auto it = table.find(name);
  if (it == table.end() || !it->second) return;
  // Keep the function alive: the script may remove its own entry while it runs.
  std::shared_ptr<ScriptFunction> f = it->second;
  engine::ProfileScope profile(name.c_str(), "script event");
  try {
    f->Call(arg);
  } catch (const std::exception& e) {
    engine::LogError(e.what());
  }
}

}  // namespace shoal
