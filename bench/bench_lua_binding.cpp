// Cost of the binding layer against the raw Lua C API, side by side in one run:
//   - an entry-point call (a typed callable of a script function) vs lua_rawgeti + lua_pcall;
//   - a bound static call with three float arguments vs a hand-written lua_CFunction;
//   - rapidjson.decode of a 1 MB document vs RapidJSON's own DOM parse of it.
// Prints the ratios of the best CPU times of five repetitions, run interleaved in random order, at
// the end, with the ratio of the medians beside (targets: 1.1, 1.3 and 3).
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/core/App.h"
#include "lua/LuaEnv.h"
#include "lua/modules/RapidJson.h"

namespace {

using shoal::lua::LuaEnv;

// Each timed iteration makes this many calls inside one Lua loop, so the cost of entering the
// script is spread over 1000 calls and hardly shows in the per-call figure.
constexpr int kCallsPerLoop = 1000;

// Both setters store their sum here, 1.5 + 2.5 + 3.5 = 7.5 for the benchmark's arguments, so the
// bound and raw paths do the same work beyond argument passing.
struct Sink {
  float value = 0;
};

// Members are destroyed in reverse order, so the callable goes before the environment it came
// from, and the environment before the app. The bound lambda keeps this and the raw closure keeps
// the address of sink, so a Fixture must stay where it was constructed.
struct Fixture {
  engine::App app;
  LuaEnv env;
  Sink sink;
  int rawUpdate = LUA_NOREF;
  int decodeFn = LUA_NOREF;
  int docRef = LUA_NOREF;
  std::string doc = shoal::bench::MakeRecordsDocument();
  shoal::lua::LuaAction update;

  // Finds its target through upvalue 1, the light userdata attached in the constructor.
  // luaL_checknumber raises a Lua error on a non-numeric argument, so sink is written only after
  // all three have been converted.
  static int RawSetPos(lua_State* L) {
    auto* sink = static_cast<Sink*>(lua_touserdata(L, lua_upvalueindex(1)));
    float x = static_cast<float>(luaL_checknumber(L, 1));
    float y = static_cast<float>(luaL_checknumber(L, 2));
    float z = static_cast<float>(luaL_checknumber(L, 3));
    sink->value = x + y + z;
    return 0;
  }

  Fixture() {
    shoal::lua::AddRapidJson(env);
    env.StaticTable("Bound").Function("SetPos",
                                      [this](float x, float y, float z) { sink.value = x + y + z; });
    lua_State* L = env.state();
    lua_newtable(L);
    lua_pushlightuserdata(L, &sink);
    lua_pushcclosure(L, &RawSetPos, 1);
    lua_setfield(L, -2, "SetPos");
    lua_setglobal(L, "Raw");
    // Runs after Bound, Raw and the rapidjson module are set up, and before the lookups below,
    // which need update and json as globals. The two loops differ only in the table they call
    // through.
    env.DoString(R"(
      frames = 0
      function update() frames = frames + 1 end
      function boundLoop(n) for i = 1, n do Bound.SetPos(1.5, 2.5, 3.5) end end
      function rawLoop(n) for i = 1, n do Raw.SetPos(1.5, 2.5, 3.5) end end
      json = require 'rapidjson'
    )",
                 "bench");
    update = env.GetFunction<void()>("update");
    lua_getglobal(L, "update");
    // luaL_ref pops the function and keeps it alive in the registry. It is the same script
    // function that the typed callable was made from, so both entry-point runs execute the same
    // body.
    rawUpdate = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "json");
    lua_getfield(L, -1, "decode");
    decodeFn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    // The Lua string is made once here, so the timed decode does not pay for copying the document
    // into Lua.
    lua_pushlstring(L, doc.data(), doc.size());
    docRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

void BM_EntryPoint_Bound(benchmark::State& state, Fixture& f) {
  for (auto _ : state) f.update();
}
void BM_EntryPoint_Raw(benchmark::State& state, Fixture& f) {
  lua_State* L = f.env.state();
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.rawUpdate);
    // Success leaves nothing on the stack because no results were requested; a failure leaves one
    // message, popped here to keep the stack level.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
  }
}

void RunLoop(benchmark::State& state, Fixture& f, const char* fn) {
  lua_State* L = f.env.state();
  for (auto _ : state) {
    lua_getglobal(L, fn);
    lua_pushinteger(L, kCallsPerLoop);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      // The message is read before the pop, since Lua guarantees the pointer only while the string
      // is on the stack.
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  // Counts script-level calls: 50 iterations are reported as 50 000 items.
  state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
void BM_StaticCall3f_Bound(benchmark::State& state, Fixture& f) {
  RunLoop(state, f, "boundLoop");
}
void BM_StaticCall3f_Raw(benchmark::State& state, Fixture& f) {
  RunLoop(state, f, "rawLoop");
}

void BM_Decode1MB_Script(benchmark::State& state, Fixture& f) {
  lua_State* L = f.env.state();
  lua_gc(L, LUA_GCCOLLECT);  // the garbage of earlier runs is not charged to this one
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.decodeFn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.docRef);
    // A nil result counts as failure as well as a raised error. Either way exactly one value is
    // left, which the pop below removes.
    if (lua_pcall(L, 1, 1, 0) != LUA_OK || lua_isnil(L, -1)) state.SkipWithError("decode failed");
    lua_pop(L, 1);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.doc.size()));
}
void BM_Decode1MB_DomDefault(benchmark::State& state, Fixture& f) {
  for (auto _ : state) {
    // The document is built and destroyed inside the loop, so allocating and freeing the tree are
    // part of the measured time.
    rapidjson::Document d;
    d.Parse(f.doc.data(), f.doc.size());
    benchmark::DoNotOptimize(d.IsArray());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.doc.size()));
}
void BM_Decode1MB_DomSameFlags(benchmark::State& state, Fixture& f) {
  // Full precision and encoding validation are extra work that the default parse skips, which
  // makes this the stricter baseline.
  constexpr unsigned flags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag;
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<flags>(f.doc.data(), f.doc.size());
    benchmark::DoNotOptimize(d.IsArray());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.doc.size()));
}

// Divides a's time by b's. The verdict uses the best times, unrounded: 1.104 against 1.1 prints as
// 1.10 but reads MISSED. The median is only informative. Nothing is printed when either ratio is
// unavailable.
void PrintRatio(const shoal::bench::RatioReporter& r, const char* label, const char* a, const char* b,
                double target) {
  std::optional<double> found = r.Ratio(a, b), median = r.MedianRatio(a, b);
  if (!found || !median) return;
  double ratio = *found;
  std::printf("%-44s %6.2f  median %5.2f  (target <= %.1f: %s)\n", label, ratio, *median, target,
              ratio <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (!shoal::bench::InitializeInterleaved(argc, argv)) return 1;
  Fixture f;  // one environment for the whole run
  using Fn = void (*)(benchmark::State&, Fixture&);
  // Returns the registered benchmark so that a caller can chain a unit onto it. The lambda holds f
  // by reference, so the fixture has to outlive the run.
  auto reg = [&f](const char* name, Fn fn) {
    return benchmark::RegisterBenchmark(name, [&f, fn](benchmark::State& s) { fn(s, f); })->Repetitions(5);
  };
  reg("BM_EntryPoint_Bound", &BM_EntryPoint_Bound);
  reg("BM_EntryPoint_Raw", &BM_EntryPoint_Raw);
  reg("BM_StaticCall3f_Bound", &BM_StaticCall3f_Bound);
  reg("BM_StaticCall3f_Raw", &BM_StaticCall3f_Raw);
  reg("BM_Decode1MB_Script", &BM_Decode1MB_Script)->Unit(benchmark::kMillisecond);
  reg("BM_Decode1MB_DomDefault", &BM_Decode1MB_DomDefault)->Unit(benchmark::kMillisecond);
  reg("BM_Decode1MB_DomSameFlags", &BM_Decode1MB_DomSameFlags)->Unit(benchmark::kMillisecond);
  // CPU time: other work on a shared machine inflates wall time.
  shoal::bench::RatioReporter reporter(shoal::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nbound / raw ratios\n");
  // The names must match the registered ones exactly, because the reporter looks the results up by
  // them.
  PrintRatio(reporter, "entry-point call", "BM_EntryPoint_Bound", "BM_EntryPoint_Raw", 1.1);
  PrintRatio(reporter, "static call, three floats", "BM_StaticCall3f_Bound", "BM_StaticCall3f_Raw", 1.3);
  PrintRatio(reporter, "rapidjson.decode 1 MB vs DOM parse", "BM_Decode1MB_Script", "BM_Decode1MB_DomDefault",
             3.0);
  PrintRatio(reporter, "rapidjson.decode 1 MB vs DOM (same flags)", "BM_Decode1MB_Script",
             "BM_Decode1MB_DomSameFlags", 3.0);
  benchmark::Shutdown();
  return 0;
}
