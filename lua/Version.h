#pragma once
namespace shoal::lua {
// Version of the embedded Lua virtual machine ("Lua 5.4").
const char* LuaVersionText();
}  // namespace shoal::lua
