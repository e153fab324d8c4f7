#pragma once
// The path viewer: on its first frame it turns the path it points at into a record (path ID 11, the
// designer's times from each waypoint's PathEditorPoint, total 0) and hands the record's JSON, with its
// own node, to the path-editor scripts' "fishGoPathEditor", which swim the node along it.
#include <functional>
#include <stdexcept>
#include <string>

#include "editors/PathData.h"
#include "editors/PathEditor.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace engine {
class Node;
}

namespace shoal {

// The path-editor start-up's script entry, as the editors reach it: set by the start-up component
// (a floor above) when its scripts run, cleared when it goes.
struct PathEditorScripts {
  bool running = false;
  std::function<void(engine::Node*, const std::string&)> fishGoPath;  // empty when unbound
  static PathEditorScripts& Current();
};

// Something the viewer needs is not there (a waypoint's PathEditorPoint, the start-up, its entry).
class MissingObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PathShowEditor : public engine::Component {
 public:
  const char* TypeName() const override { return "PathShowEditor"; }

  engine::Ref<PathEdiorInfo> info;

  // The viewer's record of `info`; throws MissingObjectError for a waypoint without PathEditorPoint.
  PathData BuildRecord() const;
  // Sends the record (the first frame's work); nothing without `info`.
  void Show();
  void Start() override;
  bool WantsFrameCalls() const override { return true; }
};

}  // namespace shoal
