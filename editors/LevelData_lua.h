#pragma once
namespace shoal {
namespace lua {
class LuaEnv;
}
// EditorBullet, EditorBulletGroup and EditorMap for scripts.
void BindLevelDataForScripts(lua::LuaEnv& env);
}  // namespace shoal
