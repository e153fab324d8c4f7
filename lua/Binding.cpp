/*
 * Connects C++ classes and functions to Lua tables and userdata. OpenTable creates a class's
 * global table, its member tables and its box metatable, and must run before TableBuilder adds
 * members, which go into those tables as closures over overload sets. When a script touches a box
 * or a class table, the index handlers search the member tables, and Trampoline runs the chosen
 * overload and turns C++ exceptions into script errors. In the other direction, LuaRef and
 * LuaValue keep script values in the Lua registry, and ProtectedCall turns script errors into
 * LuaError. Closures hold raw pointers to registry entries, so the Registry must live as long as
 * scripts can run.
 */
#include "lua/Binding.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

namespace shoal::lua {

namespace {

// Key (by address) under which a metatable names the class whose boxes it serves.
const char kBoxMarker = 0;

// Position of the nearest script frame ("main.lua:12: "), for errors raised by bound calls.
std::string ScriptPosition(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the bound function itself. C functions have no current line and are stepped over:
  // for a property getter level 1 is InstanceIndex and level 2 the script. With no script line
  // within three levels the prefix stays empty.
  for (int level = 1; level <= 3 && lua_getstack(L, level, &ar); ++level) {
    if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
      return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
  }
  return {};
}

std::string SignatureText(const Registry& r, const SignatureRecord& s, size_t skip = 0) {
  std::string out = "(";
  for (size_t i = skip; i < s.params.size(); ++i) {
    if (i > skip) out += ", ";
    out += s.params[i](r);
  }
  return out + ")";
}

// For a method both lists include the receiver: it is on the stack as the first argument, and the
// overload's own signature still has it, since AddInstance strips just the recorded copy.
std::string NoMatchMessage(lua_State* L, const FunctionSet& set) {
  const Registry& r = RegistryOf(L);
  std::string got = "(";
  for (int i = 1; i <= lua_gettop(L); ++i) got += (i > 1 ? ", " : "") + TypeNameAt(L, i);
  got += ")";
  std::string msg = "no overload takes " + got + "; candidates:";
  for (size_t k = 0; k < set.overloads.size(); ++k)
    msg += (k ? ", " : " ") + SignatureText(r, set.overloads[k]->signature);
  return msg;
}

// Runs the set with every C++ object inside this frame; returns -1 with the message pushed on error.
int CallSet(lua_State* L, FunctionSet* set) {
  try {
    auto& ovs = set->overloads;
    // A lone overload is called without Matches, so a wrong argument is reported by the call
    // itself instead of by the general no-match message.
    if (ovs.size() == 1) return ovs[0]->Call(L);
    int n = lua_gettop(L);
    // The first match in registration order wins; there is no ranking, so a narrower overload has
    // to be registered before a broader one that takes the same arguments.
    for (auto& o : ovs)
      if (o->Matches(L, n)) return o->Call(L);
    throw ScriptError(NoMatchMessage(L, *set));
  } catch (const LuaError& e) {
    std::string msg = ScriptPosition(L) + set->name + ": " + e.message();
    lua_pushlstring(L, msg.data(), msg.size());
  } catch (const std::exception& e) {
    std::string msg = ScriptPosition(L) + set->name + ": " + e.what();
    lua_pushlstring(L, msg.data(), msg.size());
  } catch (...) {
    std::string msg = ScriptPosition(L) + set->name + ": unknown C++ exception";
    lua_pushlstring(L, msg.data(), msg.size());
  }
  return -1;
}

// lua_error may leave by longjmp, which runs no destructors. CallSet therefore returns first,
// which destroys its strings and the caught exception, and the error is raised from a frame that
// holds plain pointers and an int. Result counts are never below zero, which leaves -1 free as the
// error sign.
int Trampoline(lua_State* L) {
  auto* set = static_cast<FunctionSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = CallSet(L, set);
  if (n < 0) return lua_error(L);  // no C++ object is alive in this frame
  return n;
}

const ClassInfo* UpInfo(lua_State* L) {
  return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Looks `key` (slot 2) up in the table referenced by `ref`; leaves the value on top.
int RawLookup(lua_State* L, int ref) {
  // A table the class does not have counts as empty. The nil is pushed all the same, so callers
  // have one value to pop on either path.
  if (ref == LUA_NOREF) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushvalue(L, 2);
  int t = lua_rawget(L, -2);
  lua_remove(L, -2);
  return t;
}

// Searches from the class itself towards its bases, getter before method at each step, so a
// derived member hides an inherited one of the same name. A getter is called with the box as its
// argument, while a method is returned uncalled. An unknown name reads as nil and raises no error.
int InstanceIndex(lua_State* L) {
  for (const ClassInfo* c = UpInfo(L); c; c = c->base) {
    if (RawLookup(L, c->getters) != LUA_TNIL) {
      lua_pushvalue(L, 1);
      lua_call(L, 1, 1);
      return 1;
    }
    lua_pop(L, 1);
    if (RawLookup(L, c->methods) != LUA_TNIL) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int InstanceNewIndex(lua_State* L) {
  const ClassInfo* cls = UpInfo(L);
  // The whole base chain is searched for a setter before read-only is considered, so a class that
  // redefines just the getter still writes through an inherited setter.
  for (const ClassInfo* c = cls; c; c = c->base) {
    if (RawLookup(L, c->setters) != LUA_TNIL) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 0);
      return 0;
    }
    lua_pop(L, 1);
  }
  // Reached when no setter exists. This second pass does no writing; it picks between the
  // read-only message and the unknown-property message.
  for (const ClassInfo* c = cls; c; c = c->base) {
    bool readOnly = RawLookup(L, c->getters) != LUA_TNIL;
    lua_pop(L, 1);
    if (readOnly)
      return luaL_error(L, "property '%s' of %s is read-only", luaL_tolstring(L, 2, nullptr),
                        cls->name.c_str());
  }
  return luaL_error(L, "%s has no property '%s'", cls->name.c_str(), luaL_tolstring(L, 2, nullptr));
}

// Lua calls this when the key is absent from the class table itself, so functions and constants
// stored there are found before a getter of the same name. Bases are not searched for static
// properties.
int StaticIndex(lua_State* L) {
  const ClassInfo* cls = UpInfo(L);
  if (RawLookup(L, cls->staticGetters) != LUA_TNIL) {
    lua_call(L, 0, 1);
    return 1;
  }
  return 0;
}

int StaticNewIndex(lua_State* L) {
  const ClassInfo* cls = UpInfo(L);
  if (RawLookup(L, cls->staticSetters) != LUA_TNIL) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_pop(L, 1);
  if (RawLookup(L, cls->staticGetters) != LUA_TNIL)
    return luaL_error(L, "property '%s' of %s is read-only", luaL_tolstring(L, 2, nullptr),
                      cls->name.c_str());
  lua_pop(L, 1);
  // The two pops above matter: rawset takes the key and value from the top, and the stack is back
  // to table, key, value. Once stored, the field no longer reaches this handler on later writes.
  lua_rawset(L, 1);  // scripts may add their own fields
  return 0;
}

// Name(...) is Name.New(...).
int ClassCall(lua_State* L) {
  // Lua passes the called table as argument 1. For Name(5, 6) the stack goes from [Name, 5, 6] to
  // [Name, 5, 6, table, New]; the replace puts New into slot 1, the pop drops the table, and [New,
  // 5, 6] is called with 3 - 1 = 2 arguments.
  const ClassInfo* cls = UpInfo(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->table);
  lua_pushliteral(L, "New");
  if (lua_rawget(L, -2) != LUA_TFUNCTION) return luaL_error(L, "%s has no constructor", cls->name.c_str());
  lua_replace(L, 1);
  lua_pop(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int BoxGc(lua_State* L) {
  const ClassInfo* cls = UpInfo(L);
  auto* h = static_cast<BoxHeader*>(lua_touserdata(L, 1));
  if (h && h->cls && cls->destroy) {
    cls->destroy(h);
    // A cleared class pointer marks the box as destroyed: a second run does nothing, and ToBox
    // refuses the box because the marker no longer equals it.
    h->cls = nullptr;
  }
  return 0;
}

int BoxToString(lua_State* L) {
  const ClassInfo* cls = UpInfo(L);
  if (cls->isObject) {
    // The id comes from the box and not from the object, so a handle can still be identified after
    // its object is gone.
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
    engine::Object* o = box->ref.get();
    if (o)
      lua_pushfstring(L, "%s: %s (id %d)", cls->name.c_str(), o->name().c_str(),
                      static_cast<int>(box->instanceId));
    else
      lua_pushfstring(L, "%s: destroyed (id %d)", cls->name.c_str(), static_cast<int>(box->instanceId));
  } else {
    lua_pushfstring(L, "%s: %p", cls->name.c_str(), lua_touserdata(L, 1));
  }
  return 1;
}

int NewTableRef(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Empty names between commas are kept so that later names stay in line with their parameters: "a,
// b" gives two names and "a,,c" gives three, the middle one empty. Empty text gives none, and a
// trailing comma adds none.
void SplitNames(std::string_view text, std::vector<std::string>& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    out.emplace_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

}  // namespace

FunctionSet::~FunctionSet() = default;

// Kind and name together form the key, so overloads collect in one record while a method and a
// property of the same name get separate ones.
MemberRecord& ClassInfo::Record(MemberKind kind, const std::string& name) {
  for (auto& m : members)
    if (m.kind == kind && m.name == name) return m;
  members.push_back(MemberRecord{kind, name, {}, nullptr, false, 0, {}, {}});
  return members.back();
}

// Finds or creates an entry, by C++ type first and then by name; typeid(void) stands for no C++
// type. A match by type returns the existing entry even if `name` differs.
ClassInfo& Registry::Add(TableKind kind, const std::string& name, std::type_index type) {
  if (type != typeid(void))
    if (ClassInfo* c = Find(type)) return *c;
  if (ClassInfo* c = FindByName(name)) {
    // A table first opened without a type takes on the type given now, so that later lookups by
    // type find it.
    if (type != typeid(void) && c->type == typeid(void)) {
      c->type = type;
      m_ByType[type] = c;
    }
    return *c;
  }
  // Owned through a pointer so that the address stays fixed while m_Tables grows; the name and
  // type indexes and the closures made in OpenTable all keep it raw.
  auto info = std::make_unique<ClassInfo>();
  info->kind = kind;
  info->name = name;
  info->type = type;
  ClassInfo* raw = info.get();
  m_Tables.push_back(std::move(info));
  m_ByName[name] = raw;
  if (type != typeid(void)) m_ByType[type] = raw;
  return *raw;
}

// The registry owns the set. Lua sees its address as light userdata, which the collector does not
// manage.
FunctionSet* Registry::AddFunctionSet(std::string name) {
  auto set = std::make_unique<FunctionSet>();
  set->name = std::move(name);
  m_Functions.push_back(std::move(set));
  return m_Functions.back().get();
}

std::string Registry::NameOf(std::type_index type, const char* fallback) const {
  if (ClassInfo* c = Find(type)) return c->name;
  // Not bound: the C++ name, readable.
  int status = 0;
  // The returned buffer comes from malloc, hence the free below, which accepts null. If demangling
  // fails, the fallback text is used as it is.
  char* demangled = abi::__cxa_demangle(fallback, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : fallback;
  std::free(demangled);
  return name;
}

void ThrowTypeError(lua_State* L, int idx, const std::string& expected) {
  std::string got = lua_type(L, idx) == LUA_TNONE ? "no value" : TypeNameAt(L, idx);
  // A positive index is an argument position worth naming; a negative one counts from the stack
  // top and would mean nothing to a script author.
  if (idx > 0)
    throw ScriptError("bad argument #" + std::to_string(idx) + " (" + expected + " expected, got " + got +
                      ")");
  throw ScriptError("bad value (" + expected + " expected, got " + got + ")");
}

std::string TypeNameAt(lua_State* L, int idx) {
  if (BoxHeader* h = ToBox(L, idx)) return h->cls->name;
  // Lua's own type name is "number" for integers and floats alike, which would hide why an
  // overload did not match.
  if (lua_isinteger(L, idx)) return "integer";
  return luaL_typename(L, idx);
}

BoxHeader* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  auto* h = static_cast<BoxHeader*>(lua_touserdata(L, idx));
  if (!lua_getmetatable(L, idx)) return nullptr;
  lua_rawgetp(L, -1, &kBoxMarker);
  const void* marker = lua_touserdata(L, -1);
  lua_pop(L, 2);
  // The marker is tested before the header is read: userdata made by another library has no such
  // entry in its metatable, and its memory may not begin with a BoxHeader.
  return marker && marker == h->cls ? h : nullptr;
}

ObjectBox* ToObjectBox(lua_State* L, int idx) {
  BoxHeader* h = ToBox(L, idx);
  return h && h->cls->isObject ? reinterpret_cast<ObjectBox*>(h) : nullptr;
}

// Expects the new userdata on top of the stack and leaves it there.
void SetBoxMetatable(lua_State* L, const ClassInfo* cls) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);
}

// Pushes exactly one value. An object already in the cache gets its existing box back, so two
// pushes give scripts the same userdata, equal under == and usable as one table key. On the throw
// for an unbound type the cache table is popped first.
void PushObject(lua_State* L, engine::Object* object, std::type_index staticType) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  Registry& r = RegistryOf(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, r.objectCache);
  const void* key = object->cell().get();
  if (lua_rawgetp(L, -1, key) != LUA_TNIL) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  // The class is chosen from the most exact to the most general: the object's runtime type, its
  // TypeName, the type declared by the caller, then engine::Object. A derived type that was never
  // bound thus still gets the members of its declared type.
  const ClassInfo* cls = r.Find(typeid(*object));
  if (!cls || !cls->isObject) {
    cls = r.FindByName(object->TypeName());
    if (cls && !cls->isObject) cls = nullptr;
  }
  if (!cls) cls = r.Find(staticType);
  if (!cls) cls = r.Find(typeid(engine::Object));
  if (!cls || !cls->isObject) {
    lua_pop(L, 1);
    throw ScriptError(std::string("type ") + object->TypeName() + " is not bound for scripts");
  }
  auto* box = static_cast<ObjectBox*>(lua_newuserdatauv(L, sizeof(ObjectBox), 0));
  // Built before the metatable is set, because from then on the collector may run __gc on it and
  // needs a complete box.
  new (box) ObjectBox{cls, engine::Ref<engine::Object>(object), object->GetInstanceID(), nullptr};
  SetBoxMetatable(L, cls);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, key);
  lua_remove(L, -2);
}

// Sweeps the cache for boxes whose object is gone and returns how many it released. Before the
// cache exists there is nothing to do.
int ReleaseDestroyedObjects(lua_State* L) {
  Registry& r = RegistryOf(L);
  if (r.objectCache == LUA_NOREF) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, r.objectCache);
  int cache = lua_gettop(L);
  int released = 0;
  lua_pushnil(L);
  while (lua_next(L, cache)) {
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, -1));
    if (box && box->cls && !box->ref.get()) {
      box->ref.reset();  // the script's handle stays and reports the object as destroyed
      box->keep.reset();
      // Works on a copy of the key, since lua_next needs the original to go on. The entry has to
      // go because its key is a bare address: if a later object's cell came to lie there,
      // PushObject would hand out this old box.
      lua_pushvalue(L, -2);
      lua_pushnil(L);
      lua_rawset(L, cache);  // clearing an existing field is allowed during traversal
      ++released;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return released;
}

void PushFunctionSet(lua_State* L, FunctionSet* set) {
  lua_pushlightuserdata(L, set);
  lua_pushcclosure(L, &Trampoline, 1);
}

ClassInfo& OpenTable(lua_State* L, TableKind kind, const std::string& name, std::type_index type,
                     bool isObject, void (*destroy)(void*)) {
  Registry& r = RegistryOf(L);
  ClassInfo& info = r.Add(kind, name, type);
  // Opening a table again returns the existing one unchanged; isObject and destroy from the first
  // call stand.
  if (info.table != LUA_NOREF) return info;
  info.isObject = isObject;
  info.destroy = destroy;

  // The global table: reuse one that scripts or another binder already made under this name.
  if (lua_getglobal(L, name.c_str()) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name.c_str());
  }
  // Referenced in the registry as well, so members are still added to this table if a script
  // assigns something else to the global name.
  lua_pushvalue(L, -1);
  info.table = luaL_ref(L, LUA_REGISTRYINDEX);
  info.staticGetters = NewTableRef(L);
  info.staticSetters = NewTableRef(L);

  // Static properties and Name(...) through the global table's metatable.
  lua_newtable(L);
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, &StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, &StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  if (kind == TableKind::Class) {
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, &ClassCall, 1);
    lua_setfield(L, -2, "__call");
  }
  lua_setmetatable(L, -2);
  lua_pop(L, 1);

  if (kind == TableKind::Class) {
    info.methods = NewTableRef(L);
    info.getters = NewTableRef(L);
    info.setters = NewTableRef(L);
    lua_newtable(L);
    // ToBox compares this pointer with the class pointer in the box header, so both must be the
    // same ClassInfo.
    lua_pushlightuserdata(L, &info);
    lua_rawsetp(L, -2, &kBoxMarker);
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__name");
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, &InstanceIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, &InstanceNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, &BoxToString, 1);
    lua_setfield(L, -2, "__tostring");
    // Lua notes a finalizer when the metatable is set on a value, and one added afterwards is not
    // noticed, so __gc goes in before the first box exists.
    if (destroy) {
      lua_pushlightuserdata(L, &info);
      lua_pushcclosure(L, &BoxGc, 1);
      lua_setfield(L, -2, "__gc");
    }
    info.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return info;
}

void RecordSignature(ClassInfo& info, MemberKind kind, const std::string& name, const Overload& o,
                     std::string_view params, std::string_view doc) {
  // The signature is copied because the overload keeps its own for matching and error messages.
  MemberRecord& m = info.Record(kind, name);
  SignatureRecord s = o.signature;
  SplitNames(params, s.paramNames);
  s.doc = std::string(doc);
  m.signatures.push_back(std::move(s));
}

namespace {
// Adds an overload to the set stored under `key` in the table referenced by `tableRef`.
void AddToSet(LuaCore& core, ClassInfo& info, const std::string& setKey, int tableRef,
              const std::string& field, const std::string& qualified, std::unique_ptr<Overload> o) {
  lua_State* L = core.L;
  // Further overloads join the existing set without touching Lua: the stored closure holds the
  // set's address and sees them at its next call. The key's prefix keeps kinds apart, so "s:Get"
  // and "i:Get" are separate sets.
  auto it = info.sets.find(setKey);
  if (it != info.sets.end()) {
    it->second->overloads.push_back(std::move(o));
    return;
  }
  FunctionSet* set = core.registry.AddFunctionSet(qualified);
  set->overloads.push_back(std::move(o));
  info.sets[setKey] = set;
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushstring(L, field.c_str());
  PushFunctionSet(L, set);
  // A raw store, so that writing to a class table does not pass through StaticNewIndex.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}
}  // namespace

void TableBuilder::AddStatic(MemberKind kind, const std::string& name, std::unique_ptr<Overload> o,
                             std::string_view params, std::string_view doc) {
  std::lock_guard<EnvLock> guard(m_Core.lock);
  // Recorded first, because the next call moves the overload away.
  RecordSignature(m_Info, kind, name, *o, params, doc);
  AddToSet(m_Core, m_Info, "s:" + name, m_Info.table, name, m_Info.name + "." + name, std::move(o));
}

void TableBuilder::AddInstance(const std::string& name, std::unique_ptr<Overload> o, std::string_view params,
                               std::string_view doc) {
  std::lock_guard<EnvLock> guard(m_Core.lock);
  // The receiver is not a parameter the script writes between the parentheses.
  MemberRecord& m = m_Info.Record(MemberKind::Method, name);
  SignatureRecord s = o->signature;
  // The parameter and in-out lists run in parallel, so both lose their first entry. With (Box,
  // int) and the names "count", the name then belongs to the int.
  if (!s.params.empty()) {
    s.params.erase(s.params.begin());
    s.inOut.erase(s.inOut.begin());
  }
  SplitNames(params, s.paramNames);
  s.doc = std::string(doc);
  m.signatures.push_back(std::move(s));
  AddToSet(m_Core, m_Info, "i:" + name, m_Info.methods, name, m_Info.name + ":" + name, std::move(o));
}

// The refused names are the ones OpenTable fills for member lookup, destruction and type naming.
// "__tostring" is not among them, so a class can replace the default text.
void TableBuilder::AddMeta(const std::string& name, std::unique_ptr<Overload> o, std::string_view doc) {
  if (name == "__index" || name == "__newindex" || name == "__gc" || name == "__name")
    throw std::logic_error(name + " is managed by the binding layer");
  std::lock_guard<EnvLock> guard(m_Core.lock);
  RecordSignature(m_Info, MemberKind::Metamethod, name, *o, {}, doc);
  AddToSet(m_Core, m_Info, "m:" + name, m_Info.metatable, name, m_Info.name + "." + name, std::move(o));
}

void TableBuilder::AddProperty(bool isStatic, const std::string& name, std::unique_ptr<Overload> getter,
                               std::unique_ptr<Overload> setter, std::string_view doc) {
  std::lock_guard<EnvLock> guard(m_Core.lock);
  MemberRecord& m = m_Info.Record(isStatic ? MemberKind::StaticProperty : MemberKind::Property, name);
  m.valueType = getter->signature.results.empty() ? nullptr : getter->signature.results.front();
  // Scripts are stopped by the missing setter entry, which the index handlers look for, and not by
  // this flag.
  m.readOnly = !setter;
  if (!doc.empty()) m.doc = std::string(doc);
  std::string sep = isStatic ? "." : ".";
  AddToSet(m_Core, m_Info, (isStatic ? "sg:" : "g:") + name, isStatic ? m_Info.staticGetters : m_Info.getters,
           name, m_Info.name + sep + name, std::move(getter));
  if (setter)
    AddToSet(m_Core, m_Info, (isStatic ? "ss:" : "st:") + name,
             isStatic ? m_Info.staticSetters : m_Info.setters, name, m_Info.name + sep + name,
             std::move(setter));
}

void TableBuilder::AddConstant(const std::string& name, int64_t value, std::string_view doc) {
  std::lock_guard<EnvLock> guard(m_Core.lock);
  lua_State* L = m_Core.L;
  MemberRecord& m = m_Info.Record(MemberKind::Constant, name);
  m.constant = value;
  if (!doc.empty()) m.doc = std::string(doc);
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_Info.table);
  lua_pushinteger(L, value);
  // A new name passes through StaticNewIndex, which stores it raw when no static property has that
  // name. Later reads find the plain field without a handler.
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 1);
}

// The function is stored directly, without Trampoline, so nothing here turns its C++ exceptions
// into script errors; it has to deal with them itself. The signature text is just recorded.
void TableBuilder::AddRaw(const std::string& name, lua_CFunction fn, std::string_view signature,
                          std::string_view doc) {
  std::lock_guard<EnvLock> guard(m_Core.lock);
  lua_State* L = m_Core.L;
  MemberRecord& m = m_Info.Record(MemberKind::StaticFunction, name);
  m.rawSignature = std::string(signature);
  if (!doc.empty()) m.doc = std::string(doc);
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_Info.table);
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 1);
}

// ---- references ----

LuaRef LuaRef::FromStack(lua_State* L, int idx) {
  // Nil and a missing argument give an empty reference that takes no registry slot.
  LuaRef r;
  if (lua_isnoneornil(L, idx)) return r;
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  r.m_Cell = std::make_shared<Cell>();
  // The cell shares ownership of the core, so the lock still exists when a reference outlives the
  // script environment.
  r.m_Cell->core = CoreOf(L)->shared_from_this();
  r.m_Cell->ref = ref;
  return r;
}

// Runs once, when the last copy sharing the cell goes. A null L means the state is closed and the
// slot went with it. The guard unlocks at the end of this body, before the `core` member is
// released, so the lock is still there even if this was its last owner.
LuaRef::Cell::~Cell() {
  if (!core || ref == LUA_NOREF) return;
  std::lock_guard<EnvLock> guard(core->lock);
  if (core->L) luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
}

// Pushes one value in each case, so callers can count on the stack height. A slot number has
// meaning in its own environment alone; elsewhere it could name an unrelated value, so nil is
// pushed instead.
void LuaRef::Push(lua_State* L) const {
  if (!m_Cell || !m_Cell->core->L || CoreOf(L) != m_Cell->core.get()) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_Cell->ref);
}

bool LuaRef::SameValue(const LuaRef& other) const {
  // Also true for two empty references. Separate FromStack calls on one value make separate cells,
  // which is why the values themselves are compared further down, raw and without __eq.
  if (m_Cell == other.m_Cell) return true;
  if (!m_Cell || !other.m_Cell || m_Cell->core != other.m_Cell->core) return false;
  std::lock_guard<EnvLock> guard(m_Cell->core->lock);
  lua_State* L = m_Cell->core->L;
  if (!L) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_Cell->ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.m_Cell->ref);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

int LuaValue::type() const {
  LuaCore* core = m_Ref.core();
  if (!core) return LUA_TNIL;
  std::lock_guard<EnvLock> guard(core->lock);
  if (!core->L) return LUA_TNIL;
  m_Ref.Push(core->L);
  int t = lua_type(core->L, -1);
  lua_pop(core->L, 1);
  return t;
}

namespace {
// Conversion may run a script's __tostring, which can raise an error. Wrapped as a function, it
// can go through ProtectedCall and the error becomes a LuaError.
int ToStringHelper(lua_State* L) {
  luaL_tolstring(L, 1, nullptr);
  return 1;
}
}  // namespace

std::string LuaValue::ToString() const {
  LuaCore* core = m_Ref.core();
  if (!core) return "nil";
  std::lock_guard<EnvLock> guard(core->lock);
  lua_State* L = OpenState(core);
  int top = lua_gettop(L);
  lua_pushcfunction(L, &ToStringHelper);
  m_Ref.Push(L);
  ProtectedCall(L, 1, 1);
  size_t n;
  const char* s = lua_tolstring(L, -1, &n);
  // Copied before the stack is cut back, since the characters belong to a Lua string that may be
  // collected once it is popped.
  std::string out(s ? s : "", s ? n : 0);
  lua_settop(L, top);
  return out;
}

void ThrowClosed() {
  throw LuaError("the script environment is closed", "");
}

// Message handler: the message, then the traceback of where the error was raised.
int TracebackHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 leaves this handler itself out of the trace.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

namespace {
[[noreturn]] void ThrowFromTop(lua_State* L) {
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string all = s ? std::string(s, n) : std::string("(error object is not a string)");
  const std::string marker = "\nstack traceback:";
  // Searches from the end, so a message that already quotes an older traceback keeps it. "a.lua:3:
  // bad" followed by the marker splits at 12: the first 12 characters are the message, and the
  // traceback starts after the newline. Lua skips the handler for memory errors, so the marker can
  // be absent.
  size_t at = all.rfind(marker);
  if (at == std::string::npos) throw LuaError(all, "");
  throw LuaError(all.substr(0, at), all.substr(at + 1));
}
}  // namespace

// Expects the function and then its arguments on top. With 2 arguments and a top of 7 the function
// is at 5; the handler is inserted there and the function moves to 6. Removing slot 5 after
// success leaves the results starting where the function was.
void ProtectedCall(lua_State* L, int nargs, int nresults) {
  int fn = lua_gettop(L) - nargs;
  lua_pushcfunction(L, &TracebackHandler);
  lua_insert(L, fn);
  int status = lua_pcall(L, nargs, nresults, fn);
  if (status != LUA_OK) ThrowFromTop(L);  // the caller restores the top
  lua_remove(L, fn);
}

// For an error value already on top of the stack. The text is copied into the exception before
// unwinding runs the destructor, which then cuts the stack back to `base`.
void ThrowCallError(lua_State* L, int base) {
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{L, base};
  ThrowFromTop(L);
}

}  // namespace shoal::lua
