// bulletcontrol as scripts see it: SetParmas, SetDelegate and the flight state.
#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scene/Scene_lua.h"
#include "scene/bulletcontrol.h"

namespace shoal {

// The pool name, the near line and the two callbacks are not fields here; scripts set the name
// through SetParmas and the callbacks through SetDelegate.
void BindBulletControlForScripts(lua::LuaEnv& env) {
  using B = bulletcontrol;
  // Fields act on the next Update. TriggerDir keeps a bullet from bouncing twice running off the
  // same wall, so writing -1 allows that wall again. ExitTime counts down only while `pass` is
  // true and returns to 3 on release; SetParmas does not reset it.
  env.Class<bulletcontrol>("bulletcontrol")
      .Base<engine::Component>()
      .Doc(
          "A bullet: flies forward at speed, bounces off the field's walls (x = +-3.5, the near and far "
          "lines), homes on enemytrans while targetId is not 0, and as a piercing bullet (pass) returns "
          "to the pool under its name after ExitTime seconds. Contacts with layer-9 objects call the "
          "TriggerEnter function of SetDelegate.")
      .Method("SetParmas", &B::SetParmas, "targetId, name, pass, enemytrans",
              "Stores the four values and forgets the last wall (TriggerDir = -1).")
      .Method(
          "SetDelegate",
          [](B& b, lua::LuaFunction<void()> update,
             lua::LuaFunction<void(engine::SceneObject*)> triggerEnter) {
            // Both callbacks are replaced together, so changing one means passing the other again.
            // Without a trigger function, each layer-9 contact only logs an error.
            b.SetDelegate(ToCallback(std::move(update)), ToCallback(std::move(triggerEnter)));
          },
          "updateDelegate, triggerEnterDelegate",
          "updateDelegate runs first every frame; triggerEnterDelegate gets the layer-9 object touched.")
      .Field("targetId", &B::targetId)
      .Field("pass", &B::pass)
      .Field("reflect", &B::reflect, "Direction after the last bounce.")
      .Field("TriggerDir", &B::TriggerDir, "Last wall: -1 none, 1 right, 2 left, 3 far, 4 near.")
      .Field("ExitTime", &B::ExitTime, "Seconds left of a piercing bullet.")
      .Field("enemytrans", &B::enemytrans)
      .Field("speed", &B::speed, "Units per second.");
}

}  // namespace shoal
