/*
 * Finds a cheapest path between two cells, with steps costing 1 straight and about 1.414
 * diagonally. Search takes the entry with the lowest estimated total from the heap, closes its
 * cell and pushes each neighbour it can reach more cheaply, until the goal is closed. Parent links
 * then give the path backwards. The node array and heap persist between calls, so one AStar object
 * must not run two searches at once.
 */
#include "engine/nav/AStar.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kDiagonal = 1.41421356f;

// Octile distance: exact on an empty 8-neighbour grid, so the heuristic is admissible and consistent.
float Octile(GridCell a, GridCell b) {
  // For offsets 5 and 2 the path takes 2 diagonal and 3 straight steps: 3 + 2 * 1.414 = 5.83.
  int dx = std::abs(a.x - b.x), dz = std::abs(a.z - b.z);
  int lo = std::min(dx, dz), hi = std::max(dx, dz);
  return float(hi - lo) + kDiagonal * float(lo);
}
}  // namespace

void AStar::Push(HeapItem item) {
  m_Heap.push_back(item);
  size_t i = m_Heap.size() - 1;
  // Parents move down into the gap until the new item's place is found, and the item is stored
  // once at the end.
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!Before(item, m_Heap[parent])) break;
    m_Heap[i] = m_Heap[parent];
    i = parent;
  }
  m_Heap[i] = item;
}

AStar::HeapItem AStar::Pop() {
  HeapItem top = m_Heap.front();
  HeapItem last = m_Heap.back();
  m_Heap.pop_back();
  size_t n = m_Heap.size();
  if (n == 0) return top;
  size_t i = 0;
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    // Picks the better of the two children, then moves it up while it beats the former last item,
    // which fills the gap left by the top.
    if (child + 1 < n && Before(m_Heap[child + 1], m_Heap[child])) ++child;
    if (!Before(m_Heap[child], last)) break;
    m_Heap[i] = m_Heap[child];
    i = child;
  }
  m_Heap[i] = last;
  return top;
}

std::vector<GridCell> AStar::Search(const GridGraph& graph, GridCell start, GridCell goal,
                                    int64_t* expanded) {
  if (expanded) *expanded = 0;
  if (!graph.scanned() || !graph.Walkable(start) || !graph.Walkable(goal)) return {};
  size_t n = size_t(graph.cellCount());
  // Stamps from another grid with the same cell count do no harm, because each search uses a new
  // generation.
  if (m_Nodes.size() != n) {
    m_Nodes.assign(n, NodeState{0, -1, 0, 0});
    m_Generation = 0;
  }
  // Stamp 0 means "no search yet", so the counter skips it when it wraps.
  if (++m_Generation == 0) {  // wrapped: clear the stamps once
    for (NodeState& node : m_Nodes) node.seen = node.closed = 0;
    m_Generation = 1;
  }
  const uint32_t gen = m_Generation;
  const int w = graph.width;
  const int s = graph.Index(start), t = graph.Index(goal);
  NodeState* nodes = m_Nodes.data();
  m_Heap.clear();
  nodes[s] = {0, -1, gen, 0};
  Push({Octile(start, goal), 0, s});
  // The first four directions are straight and the last four diagonal; the k >= 4 tests below rely
  // on this order.
  static constexpr int kDx[8] = {1, -1, 0, 0, 1, 1, -1, -1};
  static constexpr int kDz[8] = {0, 0, 1, -1, 1, -1, 1, -1};
  int64_t count = 0;
  bool found = false;
  while (!m_Heap.empty()) {
    HeapItem item = Pop();
    int cur = item.cell;
    if (nodes[cur].closed == gen) continue;  // a stale entry: the cell was reached more cheaply
    nodes[cur].closed = gen;
    ++count;
    if (cur == t) {
      found = true;
      break;
    }
    GridCell c{cur % w, cur / w};
    float g = nodes[cur].g;
    for (int k = 0; k < 8; ++k) {
      GridCell nb{c.x + kDx[k], c.z + kDz[k]};
      // Must precede the index: x = w in row z would otherwise become x = 0 of row z + 1.
      if (!graph.Inside(nb)) continue;
      int ni = nb.z * w + nb.x;
      NodeState& node = nodes[ni];
      if (!graph.Walkable(ni) || node.closed == gen) continue;
      if (k >= 4 && (!graph.Walkable(c.z * w + nb.x) || !graph.Walkable(nb.z * w + c.x))) continue;
      float ng = g + (k >= 4 ? kDiagonal : 1.0f);
      if (node.seen == gen && node.g <= ng) continue;
      node.seen = gen;
      node.g = ng;
      node.parent = cur;
      // The heap cannot change an entry in place, so a cheaper route adds a second one; the
      // costlier one is skipped later by its closed stamp.
      Push({ng + Octile(nb, goal), ng, ni});
    }
  }
  if (expanded) *expanded = count;
  if (!found) return {};
  std::vector<GridCell> path;
  for (int i = t; i != -1; i = nodes[i].parent) path.push_back(graph.CellOf(i));
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace engine
