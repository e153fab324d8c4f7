#pragma once
// Script bindings of the curve and skeletal-animation LCC operations, PlayAnimation and
// AnimationCurveUtil.
#include "lua/Binding.h"

namespace shoal {
namespace lua {
class LuaEnv;
}

// Adds GetAnimationCurve, GetAnimationKeyValue, PlayTarvoAnimation and AddTarvoAnimation to "LCC".
void BindLCC_Anim(lua::StaticTableBuilder& lcc);
// The classes "PlayAnimation" and "AnimationCurveUtil".
void BindAnimationForScripts(lua::LuaEnv& env);

}  // namespace shoal
