/*
 * Walks an agent along a path over the scene's grid graphs. Setting a destination or the permitted
 * graph only raises a flag; the next Update that may move runs the search, then spends the frame's
 * travel distance along the waypoints and turns the object towards the way it moved. The path is
 * kept between frames and searched again at intervals until the end is reached. Movement and
 * distances are measured in the plane of the path's graph.
 */
#include "scriptapi/EntityAI.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "scriptapi/PathSeeker.h"

namespace shoal {

namespace {
// The plane the path lies in: xz for 3D graphs, xy for 2D ones (no graph yet: xz).
engine::GridPlane PlaneOf(const engine::NavPath& path) {
  // The path outlives the frame that found it, so its graph index is checked against the current
  // list before use.
  engine::Pathfinder* finder = engine::Pathfinder::active();
  if (finder && path.graphIndex >= 0 && path.graphIndex < int(finder->graphs.size()))
    return finder->graphs[path.graphIndex].plane;
  return engine::GridPlane::XZ;
}

// Drops the axis across the plane, so an agent keeps its own height (or depth) while it walks.
engine::Vector3 Flatten(engine::Vector3 v, engine::GridPlane plane) {
  if (plane == engine::GridPlane::XZ)
    v.y = 0;
  else
    v.z = 0;
  return v;
}
}  // namespace

EntityAI* EntityAI::GetEntityAI(engine::SceneObject* go) {
  if (!go) return nullptr;
  if (EntityAI* ai = go->GetComponent<EntityAI>()) return ai;
  return go->AddComponent<EntityAI>();
}

void EntityAI::Awake() {
  Seeker();
}

// Looked up on each call rather than cached, and added when the object has none; Awake calls it
// just for that effect.
PathSeeker* EntityAI::Seeker() {
  PathSeeker* seeker = GetComponent<PathSeeker>();
  if (!seeker && gameObject()) seeker = gameObject()->AddComponent<PathSeeker>();
  return seeker;
}

// Several calls before the next Update cost one search, since only the last position is kept.
void EntityAI::SetDestination(const engine::Vector3& pos) {
  m_Destination = pos;
  m_HasDestination = true;
  m_NeedsPath = true;
  m_Reached = false;
}

void EntityAI::SetTraversableGraphs(const std::string& layerName) {
  PathSeeker* seeker = Seeker();
  engine::Pathfinder* finder = engine::Pathfinder::active();
  // A missing Pathfinder gives mask 0 as well, so it ends in the same error line as an unknown
  // name.
  uint32_t mask = finder ? finder->MaskOf(layerName) : 0u;
  if (mask == 0) app().log().Error("EntityAI: no graph named \"" + layerName + "\"; the agent can use none");
  seeker->graphMask = int32_t(mask);
  m_NeedsPath = m_HasDestination;
}

void EntityAI::SearchPath() {
  // Time and flag are set whatever the outcome, so a failed search is retried after `repathRate`
  // seconds, not every frame.
  m_LastSearch = app().time().time;
  m_NeedsPath = false;
  m_Path = Seeker()->StartPath(node()->position(), m_Destination);
  m_Waypoint = 0;
  // The first point is the centre of the agent's own cell: skip it when the next one leads on.
  if (m_Path.points.size() > 1) m_Waypoint = 1;
}

void EntityAI::Turn(const engine::Vector3& heading, float dt) {
  // A heading shorter than a millionth of a unit has no usable direction; atan2 would yield 0 and
  // swing a standing agent round to yaw 0.
  if (!enableRotation || glm::dot(heading, heading) < 1e-12f) return;
  engine::GridPlane plane = PlaneOf(m_Path);
  engine::Quaternion target;
  if (plane == engine::GridPlane::XZ) {
    // Yaw is measured from +z: heading (1, 0, 0) gives atan2(1, 0) = 90 degrees.
    float yaw = glm::degrees(std::atan2(heading.x, heading.z));
    target = engine::QuaternionFromEuler({0, yaw, 0});
  } else {
    // 2D: the object's up axis points along the heading.
    float roll = glm::degrees(std::atan2(-heading.x, heading.y));
    target = engine::QuaternionFromEuler({0, 0, roll});
  }
  engine::Quaternion current = node()->rotation();
  float angle = glm::degrees(glm::angle(glm::normalize(glm::inverse(current) * target)));
  // A quaternion and its negative are the same rotation, so 270 degrees one way counts as 90 the
  // other. At 360 degrees a second and a 0.02 s frame the step is 7.2, and slerp gets 7.2 / 90 =
  // 0.08.
  if (angle > 180) angle = 360 - angle;
  float step = rotationSpeed * dt;
  if (angle <= step || angle < 1e-3f)
    node()->SetRotation(target);
  else
    node()->SetRotation(glm::slerp(current, target, step / angle));
}

void EntityAI::Update() {
  // Cleared before the early returns, so an agent that stands still reports no movement.
  m_LastDeltaPos = {0, 0};
  if (!m_HasDestination || !canMove) return;
  double now = app().time().time;
  if (m_NeedsPath || (!m_Reached && now - m_LastSearch >= repathRate)) SearchPath();
  if (m_Reached || !m_Path.found()) return;

  engine::GridPlane plane = PlaneOf(m_Path);
  float dt = float(app().time().deltaTime);
  engine::Vector3 start = node()->position();
  engine::Vector3 pos = start;
  engine::Vector3 goal = m_Path.points.back();
  float budget = maxSpeed * dt;
  // Distance left over at a waypoint goes to the next one: with a budget of 0.1 and a point 0.04
  // away, 0.06 remains for the following leg. The else branch cannot divide by zero, as `dist`
  // exceeds a positive budget there.
  while (budget > 0 && m_Waypoint < m_Path.points.size()) {
    engine::Vector3 to = Flatten(m_Path.points[m_Waypoint] - pos, plane);
    float dist = glm::length(to);
    if (dist <= budget) {
      pos += to;
      budget -= dist;
      ++m_Waypoint;
    } else {
      pos += to * (budget / dist);
      budget = 0;
    }
    if (glm::length(Flatten(goal - pos, plane)) <= endReachedDistance) {
      m_Reached = true;
      break;
    }
  }
  // Using up the last waypoint also ends the walk, even if `endReachedDistance` is negative and
  // the test in the loop never holds.
  if (m_Waypoint >= m_Path.points.size()) m_Reached = true;
  node()->SetPosition(pos);
  engine::Vector3 moved = pos - start;
  m_LastDeltaPos = {moved.x, moved.y};
  Turn(Flatten(moved, plane), dt);
}

}  // namespace shoal
