#include "core/ScriptEvents.h"

#include <exception>

#include "engine/core/FrameProfiler.h"
#include "engine/core/Log.h"

namespace shoal {

void ScriptFunctionMap::Fire(const std::string& name, const std::any& arg) const {
  auto it = m_Functions.find(name);
  if (it == m_Functions.end() || !it->second) return;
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
