/*
 * Exposes the path-following agent to Lua as a class derived from the engine's component class.
 * Scripts obtain an agent through the static GetEntityAI, steer it with SetDestination and read
 * its progress through two getter-only properties. The tuning values registered as fields are the
 * C++ members themselves.
 */
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scriptapi/EntityAI.h"
#include "scriptapi/LCC_Agents_lua.h"

namespace shoal {

void BindEntityAIForScripts(lua::LuaEnv& env) {
  // The two SetDestination entries go through lambdas because &EntityAI::SetDestination alone
  // would be ambiguous between the C++ overloads.
  env.Class<EntityAI>("EntityAI")
      .Base<engine::Component>()
      .Doc("A path-following agent: walks round obstacles to its destination on the scene's grid graphs.")
      .Static(
          "GetEntityAI", [](engine::SceneObject* go) { return EntityAI::GetEntityAI(go); }, "go",
          "The object's EntityAI, added when it has none")
      .Method(
          "SetDestination", [](EntityAI& ai, const engine::Vector3& pos) { ai.SetDestination(pos); }, "pos")
      .Method(
          "SetDestination", [](EntityAI& ai, float x, float y, float z) { ai.SetDestination(x, y, z); },
          "x, y, z")
      .Method("SetTraversableGraphs", &EntityAI::SetTraversableGraphs, "layerName",
              "Only the graph named layerName may be used")
      .Property("lastDeltaPos", [](EntityAI& ai) { return ai.lastDeltaPos(); })
      .Property("reachedEndOfPath", [](EntityAI& ai) { return ai.reachedEndOfPath(); })
      .Field("maxSpeed", &EntityAI::maxSpeed)
      .Field("rotationSpeed", &EntityAI::rotationSpeed)
      .Field("endReachedDistance", &EntityAI::endReachedDistance)
      .Field("canMove", &EntityAI::canMove);
}

}  // namespace shoal
