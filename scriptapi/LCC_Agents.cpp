/*
 * Gives agents their targets and rebuilds the grids they walk on, checking arguments before
 * anything changes.
 */
#include <stdexcept>

#include "engine/nav/Pathfinder.h"
#include "engine/scene/Node.h"
#include "scriptapi/EntityAI.h"
#include "scriptapi/LCC.h"

namespace shoal {

void LCC::SetAITarget(engine::Node* tran, engine::Node* tar) {
  if (!tran) throw std::runtime_error("SetAITarget: tran is nil");
  if (!tar) throw std::runtime_error("SetAITarget: tar is nil");
  // The position is copied once, so an agent following a moving `tar` needs this call again
  // whenever it has moved.
  if (EntityAI* ai = tran->GetComponent<EntityAI>()) ai->SetDestination(tar->position());
}

void LCC::ScanNavMesh(float x, float y, float z, float nodeSize, int32_t width, int32_t depth) {
  engine::Pathfinder* finder = engine::Pathfinder::active();
  if (!finder) throw std::runtime_error("ScanNavMesh: the scene has no Pathfinder");
  // Written as !(nodeSize > 0) so that NaN is refused too; nodeSize <= 0 would let it through.
  if (width <= 0 || depth <= 0 || !(nodeSize > 0))
    throw std::invalid_argument("ScanNavMesh: width, depth and nodeSize must be positive (got " +
                                std::to_string(width) + ", " + std::to_string(depth) + ", " +
                                std::to_string(nodeSize) + ")");
  // Every graph here is a grid graph; the graphs stay as they were when a scan throws.
  std::vector<engine::GridGraph> graphs = finder->graphs;
  for (engine::GridGraph& g : graphs) {
    g.center = {x, y, z};
    g.width = width;
    g.depth = depth;
    g.nodeSize = nodeSize;
    g.Scan();
  }
  // Reached only after every scan succeeded. Agents are not told: they keep their present path
  // until their next search.
  finder->graphs = std::move(graphs);
}

}  // namespace shoal
