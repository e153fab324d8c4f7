#include "lua/LuaEnv.h"

#include <algorithm>

#include "engine/core/FrameProfiler.h"
#include "engine/core/Log.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

namespace {

// print(...): the arguments as `tostring` shows them, joined by tabs, as one info line.
int Print(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len;
  const char* text = lua_tolstring(L, -1, &len);
  bool failed = false;
  try {
    engine::LogInfo(std::string_view(text, len));
  } catch (...) {
    failed = true;
  }
  if (failed) return luaL_error(L, "print: the log could not be written");
  return 0;
}

// Fetches and compiles the chunk for `name`; pushes the chunk (returns 1), a "not found" message
// (returns 0) or a load error (returns -1). C++ objects live only inside this frame.
int FetchChunk(lua_State* L, const LuaEnv::Loader& loader, const char* name, size_t nameLen) {
  try {
    std::string module(name, nameLen);
    engine::Bytes bytes = loader ? loader(module) : nullptr;
    std::string key = module + ".lua";
    if (!bytes) {
      std::string msg = "no script '" + key + "' in the script table";
      lua_pushlstring(L, msg.data(), msg.size());
      return 0;
    }
    // Messages and tracebacks name the script's file as the source folder holds it: the module's dots
    // are the folders ("ui.login" is ui/login.lua), not the table's key (ui.login.lua).
    std::string file = LuaEnv::ScriptFile(module);
    std::string chunkName = "@" + file;
    auto view = bytes->view();
    if (luaL_loadbufferx(L, view.data(), view.size(), chunkName.c_str(), "t") != LUA_OK) {
      std::string msg = "error loading module '" + module + "' from script '" + file + "':\n\t" +
                        (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
      lua_pushlstring(L, msg.data(), msg.size());
      return -1;
    }
    lua_pushlstring(L, key.data(), key.size());
    return 1;
  } catch (const std::exception& e) {
    std::string msg = std::string("the script loader failed for '") + name + "': " + e.what();
    lua_pushlstring(L, msg.data(), msg.size());
    return -1;
  }
}

}  // namespace

int LuaEnv::Searcher(lua_State* L) {
  auto* env = static_cast<LuaEnv*>(lua_touserdata(L, lua_upvalueindex(1)));
  size_t len;
  const char* name = luaL_checklstring(L, 1, &len);
  int r = FetchChunk(L, env->m_Loader, name, len);
  if (r < 0) return lua_error(L);
  return r == 0 ? 1 : 2;
}

LuaEnv::LuaEnv() : LuaEnv(Options{}) {}

LuaEnv::LuaEnv(Options options) : m_Core(std::make_shared<LuaCore>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw LuaError("cannot create the script environment (out of memory)", "");
  m_Core->L = L;
  *static_cast<LuaCore**>(lua_getextraspace(L)) = m_Core.get();
  std::lock_guard<EnvLock> guard(m_Core->lock);
  luaL_openlibs(L);

  lua_pushcfunction(L, &Print);
  lua_setglobal(L, "print");

  // require: built-in modules (package.preload), then the loader hook. The file-system searchers go:
  // scripts come from the script table only.
  lua_getglobal(L, "package");
  lua_createtable(L, 2, 0);
  lua_getfield(L, -2, "searchers");
  lua_rawgeti(L, -1, 1);  // the preload searcher
  lua_rawseti(L, -3, 1);
  lua_pop(L, 1);
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &LuaEnv::Searcher, 1);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -2, "searchers");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  // No native libraries: package.loadlib would run any shared object's code.
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pop(L, 1);

  // Scripts reach files, processes and the shell's own data only through the shell's API: the io
  // library, the operating-system calls that run commands or change files, and the loaders of files
  // from disk are gone. os keeps its clock, time, date and environment reads.
  lua_pushnil(L);
  lua_setglobal(L, "io");
  for (const char* global : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, global);
  }
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushnil(L);
  lua_setfield(L, -2, "io");
  lua_pop(L, 1);
  lua_getglobal(L, "os");
  for (const char* call : {"execute", "remove", "rename", "tmpname", "exit", "setlocale"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, call);
  }
  lua_pop(L, 1);

  // Object handles, one per object, dropped by the collector once no script holds them.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  m_Core->registry.objectCache = luaL_ref(L, LUA_REGISTRYINDEX);

  // What else the environment opens is listed in one place, lua/bindings/Libraries.cpp.
  if (options.bindEngineTypes) BindEngineTypes(*this);
  if (options.builtinModules) AddBuiltinModules(*this);

  // The message handler stays in the main stack's first slot for the outermost calls.
  lua_settop(L, 0);
  lua_pushcfunction(L, &TracebackHandler);
  m_Core->residentHandler = true;
}

LuaEnv::~LuaEnv() {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  lua_State* L = m_Core->L;
  lua_close(L);  // runs the boxes' finalisers, which need the registry
  m_Core->L = nullptr;
}

std::string LuaEnv::ScriptFile(const std::string& moduleName) {
  std::string file = moduleName;
  std::replace(file.begin(), file.end(), '.', '/');
  return file + ".lua";
}

bool LuaEnv::CheckSyntax(std::string_view code, const std::string& file, std::string* error) {
  lua_State* L = luaL_newstate();
  if (!L) {
    if (error) *error = file + ": cannot compile (out of memory)";
    return false;
  }
  const std::string name = "@" + file;
  const bool ok = luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t") == LUA_OK;
  if (!ok && error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : file + ": cannot compile";
  lua_close(L);
  return ok;
}

void LuaEnv::SetLoader(Loader loader) {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  m_Loader = std::move(loader);
}

void LuaEnv::AddModule(const std::string& name, lua_CFunction open) {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  lua_State* L = m_Core->L;
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, open);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 1);
}

void LuaEnv::DoString(std::string_view code, const std::string& chunkName) {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  lua_State* L = m_Core->L;
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{L, lua_gettop(L)};
  int handler = HandlerSlot(L, m_Core.get());
  // Messages name the chunk as given ("chunk:1: ..."), unless the name already says how.
  std::string name =
      !chunkName.empty() && (chunkName[0] == '=' || chunkName[0] == '@') ? chunkName : "=" + chunkName;
  if (luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t") != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    throw LuaError(msg ? msg : "cannot load chunk " + chunkName, "");
  }
  if (lua_pcall(L, 0, 0, handler) != LUA_OK) ThrowCallError(L, restore.top);
}

StaticTableBuilder LuaEnv::StaticTable(const std::string& name) {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  ClassInfo& info = OpenTable(m_Core->L, TableKind::StaticTable, name, typeid(void), false, nullptr);
  return StaticTableBuilder(*m_Core, info);
}

void LuaEnv::Enum(const std::string& name, std::initializer_list<std::pair<const char*, int64_t>> values,
                  std::type_index type) {
  EnumFrom(name, std::vector<std::pair<const char*, int64_t>>(values), type);
}

void LuaEnv::EnumFrom(const std::string& name, const std::vector<std::pair<const char*, int64_t>>& values,
                      std::type_index type) {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  ClassInfo& info = OpenTable(m_Core->L, TableKind::Enum, name, type, false, nullptr);
  StaticTableBuilder b(*m_Core, info);
  for (auto& [n, v] : values) b.Constant(n, v);
}

int LuaEnv::Maintain() {
  engine::ProfileScope profile("GC step", "gc");
  std::lock_guard<EnvLock> guard(m_Core->lock);
  lua_gc(m_Core->L, LUA_GCSTEP, 0);
  return ReleaseDestroyedObjects(m_Core->L);
}

void LuaEnv::CollectGarbage() {
  engine::ProfileScope profile("full GC", "gc");
  std::lock_guard<EnvLock> guard(m_Core->lock);
  lua_gc(m_Core->L, LUA_GCCOLLECT);
}

size_t LuaEnv::MemoryInUse() {
  std::lock_guard<EnvLock> guard(m_Core->lock);
  return static_cast<size_t>(lua_gc(m_Core->L, LUA_GCCOUNT)) * 1024 +
         static_cast<size_t>(lua_gc(m_Core->L, LUA_GCCOUNTB));
}

}  // namespace shoal::lua
