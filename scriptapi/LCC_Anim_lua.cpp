/*
 * Registers the curve and skeleton operations on the LCC table builder. Most go in as plain
 * function pointers; PlayTarvoAnimation needs a lambda because Lua hands over a LuaFunction where
 * the C++ side takes a shared ScriptFunction.
 */
#include "scriptapi/LCC_Anim_lua.h"

#include "core/ScriptFunction_lua.h"
#include "engine/scene/Node.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scriptapi/LCC.h"

namespace shoal {

void BindLCC_Anim(lua::StaticTableBuilder& lcc) {
  lcc.Function("GetAnimationCurve", &LCC::GetAnimationCurve, "curObj, precent",
               "The curve of the object's AnimationCurveUtil at precent")
      .Function("GetAnimationKeyValue", &LCC::GetAnimationKeyValue, "curObj, index, time, value",
                "Time and value of key index of that curve (as the two extra results)")
      .Function(
          "PlayTarvoAnimation",
          [](engine::Node* tran, const std::string& ani, bool loop, float timeScale,
             lua::LuaFunction<void()> function) {
            // The Lua function's reference is wrapped in a ScriptFunction that the completion
            // callback can share, since that callback may run long after this binding has
            // returned.
            LCC::PlayTarvoAnimation(tran, ani, loop, timeScale,
                                    MakeScriptFunction(lua::LuaValue(function.ref())));
          },
          "tran, ani, loop, timeScale, function",
          "Plays ani on track 0 of tran's skeleton; function (optional) runs once at the next completion")
      .Function("AddTarvoAnimation", &LCC::AddTarvoAnimation, "tran, ani, loop, delay",
                "Queues ani on track 0 of tran's user-interface skeleton");
}

}  // namespace shoal
