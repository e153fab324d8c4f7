#pragma once
// Script functions held by the shell's C++ classes (FunctionWrapper, LuaEntity, LuaUIEventListener).
#include <memory>

#include "core/FunctionWrapper.h"
#include "lua/LuaRef.h"

namespace shoal {

// A ScriptFunction over a script value; null when the value is nil. The argument handed to Call
// reaches the script as nil (empty), a boolean, a number, a text or an engine object.
std::shared_ptr<ScriptFunction> MakeScriptFunction(const lua::LuaValue& value);

}  // namespace shoal
