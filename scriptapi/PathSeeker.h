#pragma once
// The path searcher of an agent: searches paths on the active Pathfinder's graphs that its graph
// mask allows (bit i: the scene's graph i).
#include <cstdint>

#include "engine/nav/Pathfinder.h"
#include "engine/scene/Component.h"

namespace shoal {

class PathSeeker final : public engine::Component {
 public:
  const char* TypeName() const override { return "PathSeeker"; }
  bool WantsFrameCalls() const override { return false; }

  int32_t graphMask = -1;  // bit i allows graph i; -1: every graph

  // Searches now; an empty path when there is no active Pathfinder or no way.
  engine::NavPath StartPath(const glm::vec3& from, const glm::vec3& to);
  const engine::NavPath& lastPath() const { return m_LastPath; }

 private:
  engine::NavPath m_LastPath;
};

}  // namespace shoal
