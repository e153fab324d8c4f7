// VelaUtils' id form against plain node properties, side by side in one run: a script loop of
// 100 000 `VelaUtils.SetPosition(id, x, y, z)` calls and the same loop through
// `node.position = Vector3(x, y, z)`, both on one registered object among 2 000. Also the getter
// with three results against reading `node.position`. Prints the ratios of the best of five
// repetitions (target: the id form no slower, ratio <= 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scene/Scene_lua.h"
#include "scene/VelaUtils.h"

namespace {

using shoal::lua::LuaEnv;

constexpr int kCalls = 100000;

struct Fixture {
  engine::App app;
  LuaEnv env;
  Fixture() {
    shoal::BindSceneForScripts(env);
    // A registry of a realistic size: the battle's fish and bullets.
    engine::SceneObject* target = nullptr;
    for (int i = 0; i < 2000; ++i) {
      engine::SceneObject* o = app.scene().CreateObject("fish_" + std::to_string(i));
      shoal::VelaUtils::GetGameObjectID(o);
      if (i == 1000) target = o;
    }
    env.SetGlobal("obj", target);
    env.DoString(R"(
      id = VelaUtils.GetGameObjectID(obj)
      node = obj.transform
      function byId(n) for i = 1, n do VelaUtils.SetPosition(id, i, 2.5, 3.5) end end
      function byNode(n) for i = 1, n do node.position = Vector3(i, 2.5, 3.5) end end
      function getById(n) local s = 0 for i = 1, n do local x, y, z = VelaUtils.GetPosition(id) s = s + x end return s end
      function getByNode(n) local s = 0 for i = 1, n do local p = node.position s = s + p.x end return s end
    )",
                 "bench");
  }
};

void RunLoop(benchmark::State& state, Fixture& f, const char* fn) {
  lua_State* L = f.env.state();
  for (auto _ : state) {
    lua_getglobal(L, fn);
    lua_pushinteger(L, kCalls);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void PrintRatio(const shoal::bench::RatioReporter& r, const char* label, const char* a, const char* b,
                double target) {
  std::optional<double> found = r.Ratio(a, b);
  if (!found) return;
  double ratio = *found;
  std::printf("%-48s %6.2f  (%.1f ms vs %.1f ms per 100 000; target <= %.1f: %s)\n", label, ratio,
              r.times.at(a), r.times.at(b), target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Fixture f;
  auto reg = [&f](const char* name, const char* fn) {
    return benchmark::RegisterBenchmark(name, [&f, fn](benchmark::State& s) { RunLoop(s, f, fn); })
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
  };
  reg("BM_SetPosition_Id", "byId");
  reg("BM_SetPosition_NodeProperty", "byNode");
  reg("BM_GetPosition_Id", "getById");
  reg("BM_GetPosition_NodeProperty", "getByNode");
  shoal::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nid form / node property\n");
  PrintRatio(reporter, "VelaUtils.SetPosition(id, x, y, z)", "BM_SetPosition_Id",
             "BM_SetPosition_NodeProperty", 1.0);
  PrintRatio(reporter, "VelaUtils.GetPosition(id)", "BM_GetPosition_Id", "BM_GetPosition_NodeProperty", 1.0);
  return 0;
}
