/*
 * Turns the referenced path into a record and passes its JSON to the script callback when the
 * viewer starts. Start calls Show, which builds the whole record before it looks at the shared
 * script state, so a broken waypoint is reported ahead of a missing start-up. Failures travel as
 * exceptions up to Start, which logs them.
 */
#include "editors/PathShowEditor.h"

#include <exception>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

PathEditorScripts& PathEditorScripts::Current() {
  return engine::CurrentState<PathEditorScripts>("PathEditorScripts::Current");
}

PathData PathShowEditor::BuildRecord() const {
  PathData data;
  data.pathID = 11;
  const PathEdiorInfo* path = info.get();
  // Without a path the record holds the ID alone and no waypoints.
  if (!path) return data;
  for (size_t i = 0; i < path->wayPointList.size(); ++i) {
    engine::Node* point = path->wayPointList[i].get();
    if (!point)
      throw MissingObjectError("path viewer: waypoint " + std::to_string(i) + " of \"" + path->name() +
                               "\" is empty or destroyed");
    auto* time = point->gameObject()->GetComponent<PathEditorPoint>();
    if (!time)
      throw MissingObjectError("path viewer: the waypoint \"" + point->gameObject()->name() + "\" of \"" +
                               path->name() + "\" carries no PathEditorPoint");
    // Time and position are pushed together, so index i means the same waypoint in both lists.
    data.pointInfo.push_back({time->Arrivetime});
    engine::Vector3 p = point->position();
    data.wayPos.push_back({static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)});
  }
  return data;
}

void PathShowEditor::Show() {
  if (!info) return;
  std::string json = ToRecordJson(BuildRecord());
  PathEditorScripts& scripts = PathEditorScripts::Current();
  if (!scripts.running) throw MissingObjectError("path viewer: no path-editor start-up is running");
  if (!scripts.fishGoPath) throw MissingObjectError("path viewer: the scripts define no fishGoPathEditor");
  scripts.fishGoPath(node(), json);
}

void PathShowEditor::Start() {
  try {
    Show();
  } catch (const std::exception& e) {
    engine::LogError(e.what());
  }
}

}  // namespace shoal
