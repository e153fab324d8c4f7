#pragma once
// A grid graph: width x depth square cells of `nodeSize` around a centre, lying in the xz plane (3D
// scenes) or the xy plane (2D scenes). Cells are walkable or not; the walkable set comes from the
// scene document (rows of '.' and '#') or from colliders on the obstacle layers when scanned.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class GridPlane { XZ, XY };

struct GridCell {
  int x = 0, z = 0;
  bool operator==(const GridCell&) const = default;
};

class GridGraph {
 public:
  std::string name;
  glm::vec3 center{0, 0, 0};
  int width = 10;  // cells along x
  int depth = 10;  // cells along z (xz plane) or y (xy plane)
  float nodeSize = 1;
  GridPlane plane = GridPlane::XZ;
  // Colliders on these layers block the cells they overlap when the graph is scanned (0: none).
  int32_t obstacleLayers = 0;
  // Diameter of the obstacle test at each cell, in cells.
  float collisionDiameter = 1;
  // Rows of the document ('.' walkable, '#' blocked), row 0 at the lowest z (or y); used by Scan when
  // they fit the dimensions.
  std::vector<std::string> cells;

  // Rebuilds the walkable set: the document's rows when they fit, else everything walkable; then the
  // obstacle layers' colliders block what they overlap. Throws std::invalid_argument for a bad size
  // or a row character other than '.' and '#'.
  void Scan();
  bool scanned() const { return !m_Walkable.empty(); }

  int cellCount() const { return width * depth; }
  bool Inside(GridCell c) const { return c.x >= 0 && c.z >= 0 && c.x < width && c.z < depth; }
  int Index(GridCell c) const { return c.z * width + c.x; }
  GridCell CellOf(int index) const { return {index % width, index / width}; }
  bool Walkable(GridCell c) const { return scanned() && Inside(c) && m_Walkable[Index(c)] != 0; }
  bool Walkable(int index) const { return m_Walkable[index] != 0; }
  void SetWalkable(GridCell c, bool walkable);
  // Direct access for bulk set-up (benchmarks, tools): one byte per cell, row-major.
  std::vector<uint8_t>& walkable() { return m_Walkable; }

  // World position of a cell's centre, and the cell under a world position (clamped to the grid).
  glm::vec3 Position(GridCell c) const;
  GridCell Cell(const glm::vec3& world) const;
  // Whether a world position lies over the grid's rectangle.
  bool Contains(const glm::vec3& world) const;
  // The walkable cell nearest to `world` (the cell under it when walkable); false when none is.
  bool NearestWalkable(const glm::vec3& world, GridCell& out) const;

 private:
  glm::vec2 PlaneCoords(const glm::vec3& world) const;
  std::vector<uint8_t> m_Walkable;
};

}  // namespace engine
