/*
 * Reads grid graphs from scene documents, tracks which Pathfinder an app uses and answers path
 * requests. The codec only fills in a graph's settings; Start, Scan or the first search that meets
 * an unscanned graph turns them into walkable cells. A search settles on one graph, snaps both
 * ends to walkable cells, runs A* between them and converts the cells to world points.
 */
#include "engine/nav/Pathfinder.h"

#include "engine/core/App.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

namespace {
// OnEnable overwrites this single slot, so the Pathfinder enabled last wins.
struct PathfinderState {
  Ref<Pathfinder> active;
};

struct NoReferences final : ReferenceResolver {
  SceneObject* ResolvePath(std::string_view) const override { return nullptr; }
};
}  // namespace

// One graph of a document: an object of optional members; unknown members are an error so a typo
// does not silently leave a default in place.
template <>
struct FieldCodec<GridGraph> {
  static void Read(const FieldReader& r, GridGraph& g) {
    const rapidjson::Value& v = r.json();
    if (!v.IsObject()) r.Fail("a grid graph is an object");
    static const NoReferences none;
    // Starts from the defaults, so members absent from the document do not keep values of an
    // earlier read.
    g = GridGraph{};
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
      std::string key = it->name.GetString();
      FieldReader m(it->value, r.where() + "." + key, none);
      if (key == "name")
        g.name = m.String();
      else if (key == "center")
        g.center = m.Vec3();
      else if (key == "width")
        g.width = m.Int();
      else if (key == "depth")
        g.depth = m.Int();
      else if (key == "nodeSize")
        g.nodeSize = m.Float();
      else if (key == "obstacleLayers")
        g.obstacleLayers = m.Int();
      else if (key == "collisionDiameter")
        g.collisionDiameter = m.Float();
      else if (key == "plane") {
        std::string p = m.String();
        if (p == "xz")
          g.plane = GridPlane::XZ;
        else if (p == "xy")
          g.plane = GridPlane::XY;
        else
          m.Fail("plane is \"xz\" or \"xy\", not \"" + p + "\"");
      } else if (key == "cells")
        FieldCodec<std::vector<std::string>>::Read(m, g.cells);
      else
        m.Fail("unknown grid graph member");
    }
    // Checked after the loop because members may come in any order. The negated comparison also
    // rejects a NaN nodeSize.
    if (g.width <= 0 || g.depth <= 0 || !(g.nodeSize > 0))
      r.Fail("width, depth and nodeSize must be positive");
  }
  static void Remap(GridGraph&, const ReferenceResolver&) {}
};

void RegisterNavComponents(ComponentRegistry& registry) {
  registry.Register<Pathfinder>("Pathfinder")
      .Field("graphs", &Pathfinder::graphs)
      .Field("scanOnStart", &Pathfinder::scanOnStart);
}

void Pathfinder::Start() {
  if (!scanOnStart) return;
  // A graph that an earlier FindPath scanned keeps its cells, including later SetWalkable changes.
  for (GridGraph& g : graphs)
    if (!g.scanned()) g.Scan();
}

void Pathfinder::OnEnable() {
  app().Get<PathfinderState>().active = Ref<Pathfinder>(this);
}

void Pathfinder::OnDestroy() {
  auto& state = app().Get<PathfinderState>();
  // A Pathfinder enabled later may own the slot by now; it must stay active.
  if (state.active.get() == this) state.active = {};
}

Pathfinder* Pathfinder::active() {
  App* app = App::Current();
  if (!app) return nullptr;
  auto* state = app->Find<PathfinderState>();
  return state ? state->active.get() : nullptr;
}

void Pathfinder::Scan() {
  for (GridGraph& g : graphs) g.Scan();
}

int Pathfinder::FindGraph(std::string_view name) const {
  for (size_t i = 0; i < graphs.size(); ++i)
    if (graphs[i].name == name) return int(i);
  return -1;
}

uint32_t Pathfinder::MaskOf(std::string_view name) const {
  int i = FindGraph(name);
  // Masks cover graphs 0..31: index 3 gives 8, while index 32 gives 0 because shifting by 32 is
  // undefined.
  return i < 0 || i >= 32 ? 0u : 1u << i;
}

NavPath Pathfinder::FindPath(const glm::vec3& from, const glm::vec3& to, uint32_t graphMask) {
  NavPath path;
  int chosen = -1;
  for (size_t i = 0; i < graphs.size() && i < 32; ++i) {
    if (!((graphMask >> i) & 1u)) continue;
    if (!graphs[i].scanned() && scanOnStart) graphs[i].Scan();
    if (!graphs[i].scanned()) continue;
    // The first allowed graph is only a fallback. With mask 6, graph 0 is skipped, graph 1 is
    // kept, and graph 2 replaces it if it alone contains `from`.
    if (chosen < 0) chosen = int(i);
    if (graphs[i].Contains(from)) {
      chosen = int(i);
      break;
    }
  }
  if (chosen < 0) return path;
  const GridGraph& g = graphs[chosen];
  GridCell start, goal;
  // graphIndex is still -1 here, so found() is false for the returned path.
  if (!g.NearestWalkable(from, start) || !g.NearestWalkable(to, goal)) return path;
  std::vector<GridCell> cells = m_Search.Search(g, start, goal);
  if (cells.empty()) return path;
  path.graphIndex = chosen;
  path.points.reserve(cells.size() + 1);
  for (GridCell c : cells) path.points.push_back(g.Position(c));
  // Keep the height of the destination plane's own axis: end exactly at `to` when it is reachable.
  if (g.Contains(to) && g.Walkable(g.Cell(to))) path.points.back() = to;
  return path;
}

}  // namespace engine
