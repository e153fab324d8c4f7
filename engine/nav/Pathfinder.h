#pragma once
// The scene's path-finding instance: its named grid graphs, scanned on the first frame (or by the
// first search before it, so colliders made later in the same document count), and path searches
// over them. The newest enabled Pathfinder of an app is the active one (Pathfinder::active()).
//
// Scene document: {"type": "Pathfinder", "fields": {"graphs": [{"name": "ground", "center": [0, 0, 0],
// "width": 20, "depth": 20, "nodeSize": 1, "plane": "xz", "obstacleLayers": 256, "cells": [...]}]}}
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nav/AStar.h"
#include "engine/nav/GridGraph.h"
#include "engine/scene/Component.h"

namespace engine {

class ComponentRegistry;

struct NavPath {
  std::vector<glm::vec3> points;  // cell centres from the start's cell to the goal, then the goal
  int graphIndex = -1;
  bool found() const { return graphIndex >= 0 && !points.empty(); }
};

class Pathfinder final : public Component {
 public:
  const char* TypeName() const override { return "Pathfinder"; }
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

  std::vector<GridGraph> graphs;
  bool scanOnStart = true;

  // The current app's active instance, or null.
  static Pathfinder* active();

  // Scans every graph (their walkable cells are rebuilt).
  void Scan();
  int FindGraph(std::string_view name) const;  // -1 when none has the name
  // The graph mask that allows only the named graph (0 when none has the name).
  uint32_t MaskOf(std::string_view name) const;

  // A path from `from` to `to` on the first graph allowed by `graphMask` (bit i: graph i) that holds
  // `from` (else the first allowed one). Both ends snap to their nearest walkable cell; when the goal
  // lies on a walkable cell the path ends exactly at `to`. Not found: an empty path.
  NavPath FindPath(const glm::vec3& from, const glm::vec3& to, uint32_t graphMask = ~0u);

 private:
  AStar m_Search;
};

// Registers Pathfinder and its document fields.
void RegisterNavComponents(ComponentRegistry& registry);

}  // namespace engine
