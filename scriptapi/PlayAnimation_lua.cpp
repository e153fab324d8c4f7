/*
 * Makes the frame-animation player and the designer's curve available to scripts as component
 * classes. Scripts start a selection with SetAnimation and steer it through the pause, speed and
 * time fields, which act directly on the C++ object. The form with a callback wraps the Lua
 * function so that the component can hold and call it later.
 */
#include "core/ScriptFunction_lua.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scriptapi/AnimationCurveUtil.h"
#include "scriptapi/LCC_Anim_lua.h"
#include "scriptapi/PlayAnimation.h"

namespace shoal {

void BindAnimationForScripts(lua::LuaEnv& env) {
  env.Class<PlayAnimation>("PlayAnimation")
      .Base<engine::Component>()
      .Doc("Named frame-animation clips of the first child, and the selection that plays.")
      .Method(
          "SetAnimation", [](PlayAnimation& p, const std::string& name) { p.SetAnimation(name); }, "name",
          "Selects the clips under name from their start; an unknown name logs 动画不存在 and changes "
          "nothing")
      .Method(
          "SetAnimation",
          [](PlayAnimation& p, const std::string& name, lua::LuaFunction<void()> action) {
            // Held by a shared pointer that the lambda below copies, so the script function lives
            // as long as the action stored in the component.
            std::shared_ptr<ScriptFunction> f = MakeScriptFunction(lua::LuaValue(action.ref()));
            std::function<void()> call;
            // When no script function results, call stays empty and the selection gets an empty
            // action instead of a wrapper around null.
            if (f) call = [f] { f->Call({}); };
            p.SetAnimation(name, std::move(call));
          },
          "name, action", "The same, with the function called once when a non-looping selection ends")
      .Method("SetPause", &PlayAnimation::SetPause, "pause")
      .Method("GetAnimationFrameCount", &PlayAnimation::GetAnimationFrameCount, "name",
              "The number of clips under name; 0 with an error line for an unknown name")
      .Field("speed", &PlayAnimation::speed)
      .Field("time", &PlayAnimation::time)
      .Field("pause", &PlayAnimation::pause);

  // Only the data fields are bound; the evaluation is reached through the LCC table.
  env.Class<AnimationCurveUtil>("AnimationCurveUtil")
      .Base<engine::Component>()
      .Doc("A designer's curve, evaluated by LCC.GetAnimationCurve.")
      .Field("mCurve", &AnimationCurveUtil::mCurve)
      .Field("maxRidus", &AnimationCurveUtil::maxRidus)
      .Field("loopCount", &AnimationCurveUtil::loopCount);
}

}  // namespace shoal
