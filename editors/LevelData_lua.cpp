// The level data as scripts see it: each record's JSON (decoded with rapidjson) and its key fields.
#include "editors/LevelData.h"
#include "editors/LevelData_lua.h"
#include "lua/LuaEnv.h"

namespace shoal {

// Registers three component classes with the script environment, each on top of engine::Component
// and each in its own chain of calls, so none depends on another being bound first. The quoted
// names are what scripts use, while the member pointers tie them to the C++ side; a changed string
// therefore breaks scripts even though this code still compiles. A volley's bullets or a map's
// cells are not bound as fields here, so scripts reach them through the text GetJson returns.
void BindLevelDataForScripts(lua::LuaEnv& env) {
  env.Class<EditorBullet>("EditorBullet")
      .Base<engine::Component>()
      .Doc("A bullet's data on its template, as the level tools keep it.")
      .Method("GetJson", &EditorBullet::GetJson, "", "Every field as compact JSON, in the tools' order.")
      .Field("ID", &EditorBullet::ID)
      .Field("name", &EditorBullet::name)
      .Field("speed", &EditorBullet::speed, "Flight speed, units per second.")
      .Field("harm", &EditorBullet::harm)
      .Field("lifetime", &EditorBullet::lifetime, "Seconds of flight.");
  env.Class<EditorBulletGroup>("EditorBulletGroup")
      .Base<engine::Component>()
      .Doc("A volley's data on its template: the bullets it fires and its sub-volleys.")
      .Method("GetJson", &EditorBulletGroup::GetJson, "", "Every field as compact JSON, in the tools' order.")
      .Field("mID", &EditorBulletGroup::mID)
      .Field("name", &EditorBulletGroup::name);
  env.Class<EditorMap>("EditorMap")
      .Base<engine::Component>()
      .Doc("A level map's data on its template: its cells' monster waves, obstacles and gears.")
      .Method("GetJson", &EditorMap::GetJson, "", "Every field as compact JSON, in the tools' order.")
      .Field("mapID", &EditorMap::mapID)
      .Field("name", &EditorMap::name)
      .Field("defaultWave", &EditorMap::defaultWave);
}

}  // namespace shoal
