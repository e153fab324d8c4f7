// Grid graphs, A* and the scene's Pathfinder.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav/AStar.h"
#include "engine/nav/Pathfinder.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Builds a graph from text rows: the row index becomes z and the column x. The width comes from
// the first row, so there must be at least one. Size and cells are set before Scan, which reads
// them.
GridGraph FromRows(std::vector<std::string> rows) {
  GridGraph g;
  g.depth = int(rows.size());
  g.width = int(rows[0].size());
  g.cells = std::move(rows);
  g.Scan();
  return g;
}

// Adds up the steps in cell units, 1 for a straight step and about 1.414 for a diagonal one. A
// path of one cell or none has length 0.
float Length(const std::vector<GridCell>& path) {
  float total = 0;
  for (size_t i = 1; i < path.size(); ++i)
    total += std::hypot(float(path[i].x - path[i - 1].x), float(path[i].z - path[i - 1].z));
  return total;
}

TEST(AStarTest, ShortestPathsAroundWallsWithoutCuttingCorners) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // row 0 is z = 0; S start, G goal
    float length;                   // < 0: no path
  };
  const float d = std::sqrt(2.0f);
  // The lengths follow from the rule on corners. Round the wall diagonally, cutting both corners
  // would take four diagonal steps, 5.66; keeping clear of them takes four straight and two
  // diagonal ones, 6.83. In the last case the path goes down two cells and then right, 3, where a
  // cut would give 2.41.
  std::vector<Case> cases = {
      {"open diagonal", {"S...", "....", "....", "...G"}, 3 * d},
      {"straight line", {"S..G"}, 3},
      {"round a wall", {"S#G", ".#.", "..."}, 6},
      {"round a wall diagonally", {"S.#.G", "..#..", "....."}, 4 + 2 * d},
      {"diagonal gap between two blocks is closed", {"S#", "#G"}, -1},
      {"walled in", {"S#.", "##.", "..G"}, -1},
      {"corner of a block is not cut", {"S.", ".#", ".G"}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = c.rows;
    GridCell start{}, goal{};
    for (int z = 0; z < int(rows.size()); ++z)
      for (int x = 0; x < int(rows[z].size()); ++x) {
        if (rows[z][x] == 'S') start = {x, z};
        if (rows[z][x] == 'G') goal = {x, z};
        // S and G are marks of this test and not cell characters, which Scan would refuse, so both
        // become open cells once their places are noted.
        if (rows[z][x] != '#') rows[z][x] = '.';
      }
    GridGraph g = FromRows(rows);
    AStar search;
    std::vector<GridCell> path = search.Search(g, start, goal);
    // A goal that cannot be reached gives an empty path, not an error.
    if (c.length < 0) {
      EXPECT_TRUE(path.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(path.empty()) << c.what;
    EXPECT_EQ(path.front(), start) << c.what;
    EXPECT_EQ(path.back(), goal) << c.what;
    EXPECT_NEAR(Length(path), c.length, 1e-4) << c.what;
    for (size_t i = 0; i < path.size(); ++i) {
      EXPECT_TRUE(g.Walkable(path[i])) << c.what;
      if (i == 0) continue;
      int dx = path[i].x - path[i - 1].x, dz = path[i].z - path[i - 1].z;
      EXPECT_LE(std::abs(dx) + std::abs(dz), 2) << c.what;
      if (dx && dz) {  // a diagonal step: both cells beside it are open
        EXPECT_TRUE(g.Walkable({path[i - 1].x + dx, path[i - 1].z})) << c.what;
        EXPECT_TRUE(g.Walkable({path[i - 1].x, path[i - 1].z + dz})) << c.what;
      }
    }
    // The same search object again gives the same answer (stamps, not stale state).
    EXPECT_EQ(search.Search(g, start, goal).size(), path.size()) << c.what;
  }
}

TEST(GridGraphTest, CellsPositionsAndBadRows) {
  GridGraph g;
  g.width = 4;
  g.depth = 2;
  g.nodeSize = 2;
  g.center = {10, 5, 0};
  g.plane = GridPlane::XY;
  g.Scan();
  // The grid lies around its centre: four cells of size 2 reach from x 6 to 14 and two from y 3 to
  // 7, so the first cell has its middle at (7, 4). The third coordinate is that of the centre.
  EXPECT_EQ(g.Position({0, 0}), glm::vec3(7, 4, 0));
  // (12.5 - 6) / 2 is 3.25, column 3, and (6 - 3) / 2 is 1.5, row 1. In the XY plane z plays no
  // part.
  EXPECT_EQ(g.Cell({12.5f, 6, 3}), (GridCell{3, 1}));
  EXPECT_EQ(g.Cell({-100, -100, 0}), (GridCell{0, 0}));  // clamped
  // The lower edge belongs to the grid. Unlike Cell, Contains does not clamp, so a point half a
  // unit outside is refused.
  EXPECT_TRUE(g.Contains({6, 3, 0}));
  EXPECT_FALSE(g.Contains({5.5f, 3, 0}));

  // The rows fit the 4 by 2 size, so the x is what Scan objects to; rows and columns in the
  // message count from 0.
  g.cells = {"..#.", "..x."};
  try {
    g.Scan();
    FAIL() << "a bad cell character must be refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("row 1 column 2"), std::string::npos) << e.what();
  }
  g.width = 0;
  EXPECT_THROW(g.Scan(), std::invalid_argument);
}

class PathfinderTest : public shoal::test::AppTest {};

TEST_F(PathfinderTest, DocumentGraphsCollidersAndPathsEndingAtTheGoal) {
  // A wall of box colliders on layer 8 splits the "ground" graph; "open" ignores them.
  SceneFormat::LoadScene(*app, R"({"objects": [
    {"name": "Nav", "components": [{"type": "Pathfinder", "fields": {"graphs": [
      {"name": "ground", "center": [0, 0, 0], "width": 10, "depth": 10, "nodeSize": 1, "plane": "xz",
       "obstacleLayers": 256},
      {"name": "open", "center": [0, 0, 0], "width": 10, "depth": 10, "nodeSize": 1}]}}]},
    {"name": "Wall", "layer": 8, "position": [0, 0, -1],
     "components": [{"type": "BoxCollider", "fields": {"size": [0.4, 1, 8]}}]}]})",
                         "nav.json");
  Pathfinder* finder = Pathfinder::active();
  ASSERT_NE(finder, nullptr);
  app->Step();  // scans on the first frame
  // The wall blocks x cells 4 and 5 (x -1..1 touches them) from z -5 to 3.
  const GridGraph& ground = finder->graphs[0];
  // The document's mask 256 is bit 8, the wall's layer. With ten cells around 0, x 0.2 lies in
  // cell 5, which the wall touches; z 4.5 in the next check is past its end at 3.
  EXPECT_FALSE(ground.Walkable(ground.Cell({0.2f, 0, 0})));
  EXPECT_TRUE(ground.Walkable(ground.Cell({0.2f, 0, 4.5f})));
  EXPECT_TRUE(finder->graphs[1].Walkable(finder->graphs[1].Cell({0.2f, 0, 0})));
  // The mask of a graph is the bit of its index: "open" is graph 1, so 1 << 1. An unknown name
  // gives 0, which allows no graph, as the search with mask 0 below shows.
  EXPECT_EQ(finder->MaskOf("open"), 2u);
  EXPECT_EQ(finder->MaskOf("none"), 0u);

  glm::vec3 from{-3, 0, -3}, to{3.2f, 0, -3.1f};
  NavPath round = finder->FindPath(from, to, finder->MaskOf("ground"));
  ASSERT_TRUE(round.found());
  EXPECT_EQ(round.graphIndex, 0);
  // The path ends at the exact point asked for, not at (3.5, -3.5), the middle of its cell.
  EXPECT_EQ(round.points.back(), to);
  // Starts below the graph's lowest z of -5, so the first point replaces it.
  float maxZ = -100;
  for (auto& p : round.points) maxZ = std::max(maxZ, p.z);
  EXPECT_GT(maxZ, 3);  // went round the wall's end
  NavPath straight = finder->FindPath(from, to, finder->MaskOf("open"));
  ASSERT_TRUE(straight.found());
  // Without the wall there is no detour, so the path needs fewer points.
  EXPECT_LT(straight.points.size(), round.points.size());
  EXPECT_FALSE(finder->FindPath(from, to, 0).found());

  // A misspelt field is an error; otherwise the graph would quietly keep its default width.
  EXPECT_THROW(SceneFormat::LoadScene(*app, R"({"objects": [{"name": "N", "components": [
    {"type": "Pathfinder", "fields": {"graphs": [{"name": "g", "widht": 4}]}}]}]})",
                                      "typo.json"),
               SceneFormatError);
}

}  // namespace
