// A* from one corner of a grid to the other with 30% of the cells blocked at random, on 256 x 256
// and 1024 x 1024 cells: the cost for 16 times the cells may grow at most 25 times.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/nav/AStar.h"
#include "engine/nav/GridGraph.h"

namespace {

using engine::AStar;
using engine::GridCell;
using engine::GridGraph;

struct Maze {
  explicit Maze(int n) {
    graph.width = graph.depth = n;
    graph.Scan();
    std::mt19937 rng(20261224);
    std::bernoulli_distribution blocked(0.3);
    for (uint8_t& cell : graph.walkable()) cell = blocked(rng) ? 0 : 1;
    // Ends on the big open cluster: walk inwards from each corner until a search succeeds.
    for (int k = 0; k < n / 4; ++k) {
      start = {k, k};
      goal = {n - 1 - k, n - 1 - k};
      graph.SetWalkable(start, true);
      graph.SetWalkable(goal, true);
      if (!search.Search(graph, start, goal).empty()) break;
    }
  }
  GridGraph graph;
  AStar search;
  GridCell start, goal;
};

void BM_AStarCornerToCorner(benchmark::State& state) {
  Maze maze(int(state.range(0)));
  int64_t expanded = 0;
  size_t length = 0;
  for (auto _ : state) {
    auto path = maze.search.Search(maze.graph, maze.start, maze.goal, &expanded);
    length = path.size();
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["cells"] = double(maze.graph.cellCount());
  state.counters["expanded"] = double(expanded);
  state.counters["pathCells"] = double(length);
}
BENCHMARK(BM_AStarCornerToCorner)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
