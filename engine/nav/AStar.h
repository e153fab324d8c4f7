#pragma once
// 8-neighbour A* over a grid graph with a binary heap. A diagonal step needs both orthogonal cells
// beside it walkable, so paths never cut an obstacle's corner. The search keeps its arrays between
// searches (stamped by generation), so repeated searches on one grid allocate nothing.
#include <cstdint>
#include <vector>

#include "engine/nav/GridGraph.h"

namespace engine {

class AStar {
 public:
  // The cells from `start` to `goal`, both included; empty when the goal cannot be reached or either
  // end is blocked. `expanded` (when given) receives the number of cells taken off the heap.
  std::vector<GridCell> Search(const GridGraph& graph, GridCell start, GridCell goal,
                               int64_t* expanded = nullptr);

 private:
  struct HeapItem {
    float f;
    float g;  // ties on f go to the larger g: the entry nearer the goal
    int32_t cell;
  };
  // One cell's search state in one place, so a step touches one cache line per neighbour.
  struct NodeState {
    float g;
    int32_t parent;
    uint32_t seen;    // generation when g was set
    uint32_t closed;  // generation when expanded
  };
  static bool Before(const HeapItem& a, const HeapItem& b) { return a.f < b.f || (a.f == b.f && a.g > b.g); }
  void Push(HeapItem item);
  HeapItem Pop();

  std::vector<NodeState> m_Nodes;
  std::vector<HeapItem> m_Heap;
  uint32_t m_Generation = 0;
};

}  // namespace engine
