/*
 * Maps a rectangular grid centred on a point in the world to walkable flags, and converts between
 * cells and positions. Scan builds the flags from the text rows and then from physics overlaps,
 * while SetWalkable changes single cells afterwards. Cell and Position are inverse up to rounding
 * to a cell's centre, and NearestWalkable builds on both. Flags are stored row by row, at z *
 * width + x.
 */
#include "engine/nav/GridGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/physics/Physics.h"

namespace engine {

void GridGraph::Scan() {
  // Written as !(nodeSize > 0) so that NaN is refused too. The product is taken in 64 bits because
  // 70000 x 70000 would overflow an int before the comparison.
  if (width <= 0 || depth <= 0 || !(nodeSize > 0) || int64_t(width) * depth > (int64_t(1) << 26))
    throw std::invalid_argument("grid graph \"" + name + "\": bad size " + std::to_string(width) + "x" +
                                std::to_string(depth) + " of node size " + std::to_string(nodeSize));
  std::vector<uint8_t> walkable(size_t(width) * depth, 1);
  // The rows count only if there are exactly depth of them, each width characters long; otherwise
  // they are ignored and the cells start out walkable.
  bool rowsFit = int(cells.size()) == depth;
  for (const std::string& row : cells)
    if (int(row.size()) != width) rowsFit = false;
  if (rowsFit) {
    for (int z = 0; z < depth; ++z)
      for (int x = 0; x < width; ++x) {
        char ch = cells[z][x];
        if (ch != '.' && ch != '#')
          throw std::invalid_argument("grid graph \"" + name + "\": row " + std::to_string(z) + " column " +
                                      std::to_string(x) + " holds '" + std::string(1, ch) +
                                      "' (expected '.' or '#')");
        walkable[size_t(z) * width + x] = ch == '.';
      }
  }
  if (obstacleLayers != 0) {
    // A diameter of 1 with nodes of size 2 gives a radius of 1, a sphere that touches the cell's
    // edges. This pass can only block cells, never open ones that the rows closed.
    float radius = collisionDiameter * nodeSize * 0.5f;
    for (int z = 0; z < depth; ++z)
      for (int x = 0; x < width; ++x) {
        size_t i = size_t(z) * width + x;
        if (walkable[i] && !Physics::OverlapSphere(Position({x, z}), radius, obstacleLayers).empty())
          walkable[i] = 0;
      }
  }
  // The flags are replaced only at the end, so a Scan that throws keeps the previous ones.
  m_Walkable = std::move(walkable);
}

void GridGraph::SetWalkable(GridCell c, bool walkable) {
  // Before any scan the grid starts fully walkable. A later Scan discards changes made here.
  if (!scanned()) m_Walkable.assign(size_t(width) * depth, 1);
  if (Inside(c)) m_Walkable[Index(c)] = walkable;
}

glm::vec2 GridGraph::PlaneCoords(const glm::vec3& world) const {
  glm::vec3 d = world - center;
  return plane == GridPlane::XZ ? glm::vec2(d.x, d.z) : glm::vec2(d.x, d.y);
}

glm::vec3 GridGraph::Position(GridCell c) const {
  // The half added puts the result at the cell's centre. With width 4 and node size 2, x = 0 gives
  // (0.5 - 2) * 2 = -3 and x = 3 gives 3.
  float u = (c.x + 0.5f - width * 0.5f) * nodeSize;
  float v = (c.z + 0.5f - depth * 0.5f) * nodeSize;
  return plane == GridPlane::XZ ? center + glm::vec3(u, 0, v) : center + glm::vec3(u, v, 0);
}

GridCell GridGraph::Cell(const glm::vec3& world) const {
  glm::vec2 p = PlaneCoords(world) / nodeSize + glm::vec2(width * 0.5f, depth * 0.5f);
  int x = int(std::floor(p.x)), z = int(std::floor(p.y));
  // Points off the grid go to the nearest border cell. The upper edge needs this as well: with
  // width 4 and node size 2, an offset of 4 gives x = 4, which becomes 3.
  return {std::clamp(x, 0, width - 1), std::clamp(z, 0, depth - 1)};
}

bool GridGraph::Contains(const glm::vec3& world) const {
  glm::vec2 p = PlaneCoords(world);
  return std::abs(p.x) <= width * nodeSize * 0.5f && std::abs(p.y) <= depth * nodeSize * 0.5f;
}

bool GridGraph::NearestWalkable(const glm::vec3& world, GridCell& out) const {
  if (!scanned()) return false;
  GridCell c = Cell(world);
  if (Walkable(c)) {
    out = c;
    return true;
  }
  // Rings of growing radius; the first ring holding a walkable cell holds the nearest candidates.
  int maxRing = std::max(width, depth);
  for (int r = 1; r <= maxRing; ++r) {
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (int dz = -r; dz <= r; ++dz)
      for (int dx = -r; dx <= r; ++dx) {
        // Skips cells inside the ring, which earlier rounds have covered: for r = 2, 16 of the 25
        // cells are looked at.
        if (std::abs(dx) != r && std::abs(dz) != r) continue;
        GridCell n{c.x + dx, c.z + dz};
        if (!Walkable(n)) continue;
        glm::vec3 d = Position(n) - world;
        // Squared distance is enough for ordering. It is measured from the point itself, so its
        // place within the cell decides between neighbours.
        float dist = glm::dot(d, d);
        if (dist < best) {
          best = dist;
          out = n;
          found = true;
        }
      }
    if (found) return true;
  }
  // out keeps its old value when nothing is found.
  return false;
}

}  // namespace engine
