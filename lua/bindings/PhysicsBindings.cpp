// Physics results for scripts: the hit of a ray or sphere cast, a value copied into the script.
#include "engine/physics/Physics.h"
#include "lua/LuaEnv.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

void BindPhysics(LuaEnv& env) {
  env.Class<engine::RaycastHit>("RaycastHit")
      .Doc("A hit of a ray or sphere cast. Read its objects in the frame of the cast.")
      .Constructor<>("", "An empty hit, to pass to a cast that fills it.")
      .Field("point", &engine::RaycastHit::point, "World point of the hit.")
      .Field("normal", &engine::RaycastHit::normal, "Surface normal at the hit.")
      .Field("distance", &engine::RaycastHit::distance, "Distance from the ray's origin.")
      .Property("collider", [](const engine::RaycastHit& h) { return h.collider; })
      .Property("transform", [](const engine::RaycastHit& h) { return h.transform(); })
      .Property("gameObject", [](const engine::RaycastHit& h) { return h.gameObject(); });
}

}  // namespace shoal::lua
