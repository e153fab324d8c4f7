// rapidjson.decode and rapidjson.encode against lua-cjson, the usual JSON module of Lua games, in one
// Lua state: "[1]", a 200-byte message with Chinese text, and a 1 MB document of records.
// Prints the ratios of the best CPU times of five repetitions at the end (targets: decode <= 1.0, encode <=
// 0.8 of cjson's time on every size).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "lua/modules/RapidJson.h"

namespace {

constexpr const char* kCjsonPath = "/usr/lib/x86_64-linux-gnu/lua/5.4/cjson.so";

// A message of the size the game server sends most: a reply with a player's name and a notice.
const std::string kSmall =
    R"({"cmd":"hall.enter","code":0,"uid":1048576,"nick":"渔夫小王","gold":123456,"vip":3,)"
    R"("notice":"欢迎来到深海捕鱼，今日活动：黄金鲨鱼双倍奖励！","rooms":[1,2,3],"ok":true})";

struct Fixture {
  lua_State* L = luaL_newstate();
  bool haveCjson = false;
  std::string docs[3] = {"[1]", kSmall, shoal::bench::MakeRecordsDocument()};
  int docRefs[3] = {};
  int valueRefs[3] = {LUA_NOREF, LUA_NOREF, LUA_NOREF};
  int fns[2][2] = {};  // [rapidjson, cjson][decode, encode]

  Fixture() {
    luaL_openlibs(L);
    luaL_requiref(L, "rapidjson", shoal::lua::OpenRapidJson, 0);
    lua_getfield(L, -1, "decode");
    fns[0][0] = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "encode");
    fns[0][1] = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    // The peer, loaded into the same state from Debian's lua-cjson.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loadlib");
    lua_pushstring(L, kCjsonPath);
    lua_pushstring(L, "luaopen_cjson");
    if (lua_pcall(L, 2, 1, 0) == LUA_OK && lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == LUA_OK &&
        lua_istable(L, -1)) {
      haveCjson = true;
      lua_getfield(L, -1, "decode");
      fns[1][0] = luaL_ref(L, LUA_REGISTRYINDEX);
      lua_getfield(L, -1, "encode");
      fns[1][1] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_settop(L, 0);
    for (int i = 0; i < 3; ++i) {
      lua_pushlstring(L, docs[i].data(), docs[i].size());
      docRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
  }
  // The value to encode: the document as rapidjson decodes it, made when the encoding runs start, so
  // that no large value is alive while the decoders run (every collection would walk it).
  int Value(int doc) {
    if (valueRefs[doc] == LUA_NOREF) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fns[0][0]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, docRefs[doc]);
      lua_call(L, 1, 1);
      valueRefs[doc] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return valueRefs[doc];
  }
  ~Fixture() { lua_close(L); }
};

// lib: 0 rapidjson, 1 cjson; op: 0 decode, 1 encode; doc: 0 tiny, 1 small, 2 large.
void Run(benchmark::State& state, Fixture& f, int lib, int op, int doc) {
  if (lib == 1 && !f.haveCjson) {
    state.SkipWithError("lua-cjson is not installed (apt-get install lua-cjson)");
    return;
  }
  lua_State* L = f.L;
  const int fn = f.fns[lib][op], arg = op == 0 ? f.docRefs[doc] : f.Value(doc);
  // Each run starts from a collected heap, handed back to the system: the garbage of the previous run
  // (a 1 MB document's is tens of megabytes) is not charged to this one.
  lua_gc(L, LUA_GCCOLLECT);
  malloc_trim(0);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, arg);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK || lua_isnil(L, -1)) {
      state.SkipWithError(lua_isstring(L, -1) ? lua_tostring(L, -1) : "failed");
      lua_settop(L, 0);
      break;
    }
    lua_settop(L, 0);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.docs[doc].size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (!shoal::bench::InitializeInterleaved(argc, argv)) return 1;
  Fixture f;
  const char* libs[] = {"rapidjson", "cjson"};
  const char* ops[] = {"decode", "encode"};
  const char* sizes[] = {"tiny", "200B", "1MB"};
  for (int op = 0; op < 2; ++op)
    for (int doc = 0; doc < 3; ++doc)
      for (int lib = 0; lib < 2; ++lib) {
        std::string name = std::string("BM_") + libs[lib] + "_" + ops[op] + "_" + sizes[doc];
        auto* b = benchmark::RegisterBenchmark(
            name.c_str(), [&f, lib, op, doc](benchmark::State& s) { Run(s, f, lib, op, doc); });
        b->Repetitions(5);
        if (doc == 2) b->Unit(benchmark::kMillisecond);
      }
  // CPU time: other work on a shared machine inflates wall time.
  shoal::bench::RatioReporter reporter(shoal::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nrapidjson / cjson time ratios (best of the repetitions)\n");
  for (int op = 0; op < 2; ++op)
    for (int doc = 0; doc < 3; ++doc) {
      std::string a = std::string("BM_rapidjson_") + ops[op] + "_" + sizes[doc];
      std::string b = std::string("BM_cjson_") + ops[op] + "_" + sizes[doc];
      std::optional<double> found = reporter.Ratio(a, b);
      if (!found) continue;
      double ratio = *found, target = op == 0 ? 1.0 : 0.8;
      std::printf("%-8s %-5s %6.2f  (target <= %.1f: %s)\n", ops[op], sizes[doc], ratio, target,
                  ratio <= target ? "met" : "MISSED");
    }
  benchmark::Shutdown();
  return 0;
}
