#pragma once
namespace lua {
class LuaEnv;
}

namespace shoal {
// TextSpacing, UICircleText and ImageGradient for scripts.
void BindMeshEffectsForScripts(lua::LuaEnv& env);
}  // namespace shoal
