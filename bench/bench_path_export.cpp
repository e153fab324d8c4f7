// The fish-path exports of a large path-editing scene (1 000 paths of 100 waypoints): the three
// exports' texts (allJson.json with the general writer's numbers, Paths.lua, every per-path JSON)
// against RapidJSON's writer alone writing the same records, in the same run; then the exports with
// their files. Target: the texts cost at most 1.5 times RapidJSON's writer.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editors/EditorComponents.h"
#include "editors/PathEditor.h"
#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"

namespace {

using namespace shoal;
namespace fs = std::filesystem;

constexpr int kPaths = 1000;
constexpr int kPoints = 100;

struct World {
  fs::path dir = fs::temp_directory_path() / ("shoal-bench-paths-" + std::to_string(::getpid()));
  std::unique_ptr<engine::App> app;
  PathAllJsonExport* exporter = nullptr;
  std::vector<PathEdiorInfo*> paths;

  World() {
    engine::AppOptions o;
    o.manualClock = true;
    o.dataDir = dir / "data";
    o.packagePath = dir / "package";
    fs::create_directories(dir / "Assets" / "PathJson");
    fs::create_directories(dir / "Assets" / "Lua" / "Data");
    app = std::make_unique<engine::App>(o);
    engine::App::Scope scope(*app);
    RegisterEditorComponents(app->Get<engine::ComponentRegistry>());
    EditorFolders::Current().dataPath = dir / "Assets";
    engine::SceneObject* root = app->scene().CreateObject("Paths");
    exporter = root->AddComponent<PathAllJsonExport>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-12.0f, 12.0f);
    for (int p = 0; p < kPaths; ++p) {
      engine::SceneObject* path = app->scene().CreateObject(std::to_string(1000 + p), root->node());
      auto* info = path->AddComponent<PathEdiorInfo>();
      for (int k = 0; k < kPoints; ++k) {
        engine::SceneObject* w = app->scene().CreateObject(std::to_string(k), path->node());
        w->node()->SetLocalPosition({pos(rng), pos(rng), pos(rng) * 0.1f});
        info->wayPointList.emplace_back(w->node());
      }
      paths.push_back(info);
    }
  }
  ~World() {
    app.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

World& TheWorld() {
  static World* w = new World();
  return *w;
}

void WriteRecord(rapidjson::Writer<rapidjson::StringBuffer>& w, const PathData& d) {
  w.StartObject();
  w.Key("pathID");
  w.Int(d.pathID);
  w.Key("pointInfo");
  w.StartArray();
  for (const auto& p : d.pointInfo) {
    w.StartObject();
    w.Key("Arrivetime");
    w.Double(p.Arrivetime);
    w.EndObject();
  }
  w.EndArray();
  w.Key("totalTime");
  w.Double(d.totalTime);
  w.Key("aboutBoss");
  w.Bool(d.aboutBoss);
  w.Key("wayPos");
  w.StartArray();
  for (const auto& p : d.wayPos) {
    w.StartObject();
    w.Key("x");
    w.Double(p.x);
    w.Key("y");
    w.Double(p.y);
    w.Key("z");
    w.Double(p.z);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// The exports' three texts: all-paths JSON, the Lua module, every per-path JSON.
void BM_ExportTexts(benchmark::State& state) {
  World& world = TheWorld();
  engine::App::Scope scope(*world.app);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string all = world.exporter->AllJsonText();
    std::string lua = world.exporter->LuaText();
    size_t per = 0;
    for (PathEdiorInfo* info : world.paths) per += ToRecordJson(info->GetPathObject()).size();
    bytes = all.size() + lua.size() + per;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportTexts)->Unit(benchmark::kMillisecond);

// RapidJSON's writer alone over the same records, converted the same way: the all-paths object, each
// record once more for the module, and each record for its own file.
void BM_RapidJsonWriterAlone(benchmark::State& state) {
  World& world = TheWorld();
  engine::App::Scope scope(*world.app);
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("allJsonMap");
    w.StartObject();
    for (PathEdiorInfo* info : world.paths) {
      w.Key(info->name().c_str());
      WriteRecord(w, info->GetPathObject());
    }
    w.EndObject();
    w.EndObject();
    bytes = sb.GetSize();
    for (int pass = 0; pass < 2; ++pass) {
      for (PathEdiorInfo* info : world.paths) {
        rapidjson::StringBuffer one;
        rapidjson::Writer<rapidjson::StringBuffer> ow(one);
        WriteRecord(ow, info->GetPathObject());
        bytes += one.GetSize();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_RapidJsonWriterAlone)->Unit(benchmark::kMillisecond);

// The three exports with their 1 002 files as one batch (replacing the files of the previous round),
// as `shoal export-paths` and the path editor's Ctrl+E write them. Wall time ("Time", and the counter
// wall_ms) beside the process's processor time ("CPU", cpu_ms): target wall <= 1.5 x CPU, reported
// as wall_over_cpu.
void BM_ExportFiles(benchmark::State& state) {
  World& world = TheWorld();
  engine::App::Scope scope(*world.app);
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    auto w0 = std::chrono::steady_clock::now();
    std::clock_t c0 = std::clock();
    PathExportBatch batch;
    batch.AddAllJson(*world.exporter);
    batch.AddLua(*world.exporter);
    for (PathEdiorInfo* info : world.paths) batch.AddPath(info->GetPathObject(), true);
    batch.Write();
    cpu += double(std::clock() - c0) / CLOCKS_PER_SEC;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  const double n = double(state.iterations());
  state.counters["wall_ms"] = wall / n * 1e3;
  state.counters["cpu_ms"] = cpu / n * 1e3;
  state.counters["wall_over_cpu"] = cpu > 0 ? wall / cpu : 0;
}
BENCHMARK(BM_ExportFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

// Where the texts' time goes: the all-paths text, the module, the conversion alone.
namespace {
void BM_PieceAll(benchmark::State& state) {
  World& world = TheWorld();
  engine::App::Scope scope(*world.app);
  for (auto _ : state) benchmark::DoNotOptimize(world.exporter->AllJsonText());
}
BENCHMARK(BM_PieceAll)->Unit(benchmark::kMillisecond);
void BM_PieceLua(benchmark::State& state) {
  World& world = TheWorld();
  engine::App::Scope scope(*world.app);
  for (auto _ : state) benchmark::DoNotOptimize(world.exporter->LuaText());
}
BENCHMARK(BM_PieceLua)->Unit(benchmark::kMillisecond);
void BM_PieceConvert(benchmark::State& state) {
  World& world = TheWorld();
  engine::App::Scope scope(*world.app);
  for (auto _ : state)
    for (PathEdiorInfo* info : world.paths) benchmark::DoNotOptimize(info->GetPathObject());
}
BENCHMARK(BM_PieceConvert)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
