/*
 * Searches synchronously on the active Pathfinder and keeps a copy of the result for lastPath().
 */
#include "scriptapi/PathSeeker.h"

namespace shoal {

engine::NavPath PathSeeker::StartPath(const glm::vec3& from, const glm::vec3& to) {
  engine::Pathfinder* finder = engine::Pathfinder::active();
  // Without a finder the previous path is replaced by an empty one. The cast turns -1 into
  // 0xFFFFFFFF, all bits set.
  m_LastPath = finder ? finder->FindPath(from, to, uint32_t(graphMask)) : engine::NavPath{};
  return m_LastPath;
}

}  // namespace shoal
