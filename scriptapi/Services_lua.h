#pragma once
// Script bindings of the script services: the object pool, sound and vibration.
namespace shoal {
namespace lua {
class LuaEnv;
}

void BindPoolCacheForScripts(lua::LuaEnv& env);
void BindSoundForScripts(lua::LuaEnv& env);

}  // namespace shoal
