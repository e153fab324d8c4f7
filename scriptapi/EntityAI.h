#pragma once
// EntityAI: the scripts' path-following agent. It asks the PathSeeker on its object for a path to its
// destination (again whenever the destination changes and every `repathRate` seconds), walks the
// path at `maxSpeed`, turns towards its heading at `rotationSpeed` degrees a second and stops within
// `endReachedDistance` of the destination.
#include <limits>
#include <string>

#include "engine/nav/Pathfinder.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace shoal {

class PathSeeker;

class EntityAI final : public engine::Component {
 public:
  const char* TypeName() const override { return "EntityAI"; }
  void Awake() override;
  void Update() override;

  // The object's EntityAI, added when it has none; null for no object.
  static EntityAI* GetEntityAI(engine::SceneObject* go);

  void SetDestination(const engine::Vector3& pos);
  void SetDestination(float x, float y, float z) { SetDestination(engine::Vector3(x, y, z)); }
  // Restricts the path searcher to the graph named `layerName` (no graph at all for an unknown name,
  // with an error line).
  void SetTraversableGraphs(const std::string& layerName);
  engine::Vector2 lastDeltaPos() const { return m_LastDeltaPos; }

  bool hasDestination() const { return m_HasDestination; }
  engine::Vector3 destination() const { return m_Destination; }
  bool reachedEndOfPath() const { return m_Reached; }
  const engine::NavPath& path() const { return m_Path; }

  float maxSpeed = 5;
  float rotationSpeed = 360;  // degrees per second
  float endReachedDistance = 0.2f;
  float repathRate = 0.5f;  // seconds between searches while walking
  bool canMove = true;
  bool enableRotation = true;

 private:
  PathSeeker* Seeker();
  void SearchPath();
  void Turn(const engine::Vector3& heading, float dt);

  engine::Vector3 m_Destination{0, 0, 0};
  bool m_HasDestination = false;
  bool m_NeedsPath = false;
  bool m_Reached = false;
  double m_LastSearch = -std::numeric_limits<double>::infinity();
  engine::NavPath m_Path;
  size_t m_Waypoint = 0;
  engine::Vector2 m_LastDeltaPos{0, 0};
};

}  // namespace shoal
