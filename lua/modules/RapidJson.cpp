#include "lua/modules/RapidJson.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/io/Bytes.h"
#include "lua/LuaEnv.h"

namespace shoal::lua {

namespace {

// Registry keys (by address) of the two metatables decoded tables carry.
const char kObjectMeta = 0;
const char kArrayMeta = 0;

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag |
                                 rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag;
// A first pass for texts already known to be well-formed UTF-8: no check of each string byte again
// (the parser's costliest step), and the recursive parser, which does less per token. Nesting stays
// capped by the handler, which bounds the recursion. Only its outright successes are kept: the
// result of a document does not depend on the parser, but its messages and offsets do.
constexpr unsigned kParseFlagsFast = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseInsituFlag;

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct EncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyTableAsArray = false;
};

bool IsNull(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TLIGHTUSERDATA && !lua_touserdata(L, idx);
}

// The value of the metatable's __jsontype: 'o', 'a', or 0.
char JsonType(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return 0;
  char kind = 0;
  if (lua_getfield(L, -1, "__jsontype") == LUA_TSTRING) {
    const char* s = lua_tostring(L, -1);
    if (std::strcmp(s, "array") == 0) kind = 'a';
    if (std::strcmp(s, "object") == 0) kind = 'o';
  }
  lua_pop(L, 2);
  return kind;
}

// Shortest text that reads back as the same double, always with a fraction or exponent so it
// decodes as a float again.
size_t FormatDouble(double d, char* buf, size_t size) {
  auto r = std::to_chars(buf, buf + size - 3, d);
  size_t n = static_cast<size_t>(r.ptr - buf);
  if (!std::memchr(buf, '.', n) && !std::memchr(buf, 'e', n)) {
    buf[n++] = '.';
    buf[n++] = '0';
  }
  return n;
}

template <class W>
class Encoder {
 public:
  Encoder(lua_State* L, W& w, const EncodeOptions& o) : L(L), m_W(w), m_Opt(o) {}

  void Value(int idx, int depth) {
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
      case LUA_TNONE:
        m_W.Null();
        return;
      case LUA_TBOOLEAN:
        m_W.Bool(lua_toboolean(L, idx) != 0);
        return;
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx)) {
          m_W.Int64(lua_tointeger(L, idx));
        } else {
          double d = lua_tonumber(L, idx);
          if (!std::isfinite(d))
            throw EncodeError("cannot encode " + std::string(std::isnan(d) ? "NaN" : "an infinite number"));
          char buf[40];
          size_t n = FormatDouble(d, buf, sizeof buf);
          m_W.RawValue(buf, n, rapidjson::kNumberType);
        }
        return;
      case LUA_TSTRING: {
        size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        m_W.String(s, static_cast<rapidjson::SizeType>(n));
        return;
      }
      case LUA_TTABLE:
        Table(idx, depth + 1);
        return;
      case LUA_TLIGHTUSERDATA:
        if (IsNull(L, idx)) {
          m_W.Null();
          return;
        }
        [[fallthrough]];
      default:
        throw EncodeError(std::string("cannot encode a ") + luaL_typename(L, idx) + " value");
    }
  }

 private:
  void Table(int idx, int depth) {
    idx = lua_absindex(L, idx);
    if (depth > kJsonMaxDepth)
      throw EncodeError("nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    const void* self = lua_topointer(L, idx);
    if (std::find(m_Path.begin(), m_Path.end(), self) != m_Path.end())
      throw EncodeError("cannot encode a table that contains itself");
    if (!lua_checkstack(L, 4)) throw EncodeError("out of stack space");
    m_Path.push_back(self);
    lua_Integer n = 0;
    if (IsArray(idx, n))
      Array(idx, n, depth);
    else
      Object(idx, depth);
    m_Path.pop_back();
  }

  // Arrays: __jsontype "array", or keys exactly 1..n (n > 0; an empty table only when asked).
  bool IsArray(int idx, lua_Integer& n) {
    char kind = JsonType(L, idx);
    if (kind == 'a') {
      n = static_cast<lua_Integer>(lua_rawlen(L, idx));
      return true;
    }
    if (kind == 'o') return false;
    lua_Integer count = 0, max = 0;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      lua_pop(L, 1);
      if (!lua_isinteger(L, -1) || lua_tointeger(L, -1) < 1) {
        lua_pop(L, 1);
        return false;
      }
      ++count;
      max = std::max(max, lua_tointeger(L, -1));
    }
    n = max;
    return count == max && (count > 0 || m_Opt.emptyTableAsArray);
  }

  void Array(int idx, lua_Integer n, int depth) {
    m_W.StartArray();
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      Value(-1, depth);
      lua_pop(L, 1);
    }
    m_W.EndArray();
  }

  // Keys as text: strings as they are, numbers in their shortest form.
  std::string KeyText(int keyIdx) {
    if (lua_type(L, keyIdx) == LUA_TSTRING) {
      size_t n;
      const char* s = lua_tolstring(L, keyIdx, &n);
      return std::string(s, n);
    }
    if (lua_isinteger(L, keyIdx)) return std::to_string(lua_tointeger(L, keyIdx));
    if (lua_type(L, keyIdx) == LUA_TNUMBER) {
      double d = lua_tonumber(L, keyIdx);
      if (!std::isfinite(d)) throw EncodeError("cannot encode a key that is not a finite number");
      char buf[40];
      return std::string(buf, FormatDouble(d, buf, sizeof buf));
    }
    throw EncodeError(std::string("cannot encode a table key of type ") + luaL_typename(L, keyIdx));
  }

  void Object(int idx, int depth) {
    m_W.StartObject();
    if (!m_Opt.sortKeys) {
      lua_pushnil(L);
      while (lua_next(L, idx)) {
        std::string key = KeyText(-2);
        m_W.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        Value(-1, depth);
        lua_pop(L, 1);
      }
    } else {
      // Key texts with the keys themselves kept in a scratch table, so values are found again.
      std::vector<std::pair<std::string, lua_Integer>> keys;
      lua_newtable(L);
      int scratch = lua_gettop(L);
      lua_Integer slot = 0;
      lua_pushnil(L);
      while (lua_next(L, idx)) {
        lua_pop(L, 1);
        keys.emplace_back(KeyText(-1), ++slot);
        lua_pushvalue(L, -1);
        lua_rawseti(L, scratch, slot);
      }
      std::sort(keys.begin(), keys.end());
      for (auto& [text, s] : keys) {
        m_W.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        lua_rawgeti(L, scratch, s);
        lua_rawget(L, idx);
        Value(-1, depth);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    m_W.EndObject();
  }

  lua_State* L;
  W& m_W;
  const EncodeOptions& m_Opt;
  std::vector<const void*> m_Path;
};

EncodeOptions ReadOptions(lua_State* L, int idx) {
  EncodeOptions o;
  if (lua_type(L, idx) != LUA_TTABLE) return o;
  lua_getfield(L, idx, "pretty");
  o.pretty = lua_toboolean(L, -1);
  lua_getfield(L, idx, "sort_keys");
  o.sortKeys = lua_toboolean(L, -1);
  lua_getfield(L, idx, "empty_table_as_array");
  o.emptyTableAsArray = lua_toboolean(L, -1);
  lua_pop(L, 3);
  return o;
}

// Encodes the value at `idx`; on success pushes the text and returns true, else pushes a message.
bool EncodeTo(lua_State* L, int idx, const EncodeOptions& o, std::string* out) {
  try {
    rapidjson::StringBuffer buffer;
    if (o.pretty) {
      rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
      w.SetIndent(' ', 4);
      Encoder<decltype(w)>(L, w, o).Value(idx, 0);
    } else {
      rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
      Encoder<decltype(w)>(L, w, o).Value(idx, 0);
    }
    if (out)
      out->assign(buffer.GetString(), buffer.GetSize());
    else
      lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
    return true;
  } catch (const std::exception& e) {
    std::string msg = std::string("rapidjson.encode: ") + e.what();
    lua_pushlstring(L, msg.data(), msg.size());
    return false;
  }
}

int Encode(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  EncodeOptions o = ReadOptions(L, 2);
  lua_settop(L, 1);
  if (!EncodeTo(L, 1, o, nullptr)) return lua_error(L);
  return 1;
}

// True when [p, end) is well-formed UTF-8 by the parser's own rule, so a text that passes parses the
// same without its check. ASCII goes a word at a time. Needs 3 readable bytes past `end` that are no
// continuation bytes.
bool IsValidUtf8(const char* p, const char* end) {
  struct Discard {
    void Put(char) {}
  } out;
  while (p < end) {
    uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), !(word & 0x8080808080808080ull))) {
      p += 8;
      continue;
    }
    if (!(static_cast<unsigned char>(*p) & 0x80)) {
      ++p;
      continue;
    }
    rapidjson::StringStream in(p);
    if (!rapidjson::UTF8<>::Validate(in, out)) return false;
    p += in.Tell();
  }
  return true;
}

// Builds Lua values straight from the parser's events. A table is sized when it opens from its
// previous sibling at the same depth (records in a list share their shape), so most tables never
// rehash; a wrong guess only costs a resize. Object keys repeat from record to record, so recent
// ones are kept in stack slots and pushed from there instead of being interned again.
class LuaHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LuaHandler> {
 public:
  static constexpr int kKeySlots = 64;  // stack slots the caller reserves, from `keyBase` up
  static constexpr rapidjson::SizeType kKeyMaxLen = 24;

  LuaHandler(lua_State* L, int objectMeta, int arrayMeta, int keyBase)
      : L(L), m_ObjectMeta(objectMeta), m_ArrayMeta(arrayMeta), m_KeyBase(keyBase) {}

  bool Null() {
    if (!Room()) return false;
    lua_pushlightuserdata(L, nullptr);
    return Add();
  }
  bool Bool(bool b) {
    if (!Room()) return false;
    lua_pushboolean(L, b);
    return Add();
  }
  bool Int(int i) {
    if (!Room()) return false;
    lua_pushinteger(L, i);
    return Add();
  }
  bool Uint(unsigned u) {
    if (!Room()) return false;
    lua_pushinteger(L, u);
    return Add();
  }
  bool Int64(int64_t i) {
    if (!Room()) return false;
    lua_pushinteger(L, i);
    return Add();
  }
  bool Uint64(uint64_t u) {
    if (!Room()) return false;
    if (u <= static_cast<uint64_t>(INT64_MAX))
      lua_pushinteger(L, static_cast<lua_Integer>(u));
    else
      lua_pushnumber(L, static_cast<lua_Number>(u));
    return Add();
  }
  bool Double(double d) {
    if (!Room()) return false;
    lua_pushnumber(L, d);
    return Add();
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (!Room()) return false;
    lua_pushlstring(L, s, n);
    return Add();
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (!Room()) return false;
    if (n > kKeyMaxLen) {
      lua_pushlstring(L, s, n);
      return true;
    }
    unsigned h = n;
    if (n) {
      h = (n * 0x9E3779B1u) ^ (static_cast<unsigned char>(s[0]) * 0x85EBCA6Bu) ^
          (static_cast<unsigned char>(s[n - 1]) * 0xC2B2AE35u) ^ (static_cast<unsigned char>(s[n / 2]) << 7);
      h = (h ^ (h >> 15)) % kKeySlots;
    }
    CachedKey& k = m_Keys[h];
    if (k.len == n && std::memcmp(k.text, s, n) == 0) {
      lua_pushvalue(L, m_KeyBase + static_cast<int>(h));
      return true;
    }
    lua_pushlstring(L, s, n);
    lua_copy(L, -1, m_KeyBase + static_cast<int>(h));
    k.len = n;
    std::memcpy(k.text, s, n);
    return true;
  }
  bool StartObject() { return Open(false); }
  bool EndObject(rapidjson::SizeType n) { return Close(n); }
  bool StartArray() { return Open(true); }
  bool EndArray(rapidjson::SizeType n) { return Close(n); }

  bool tooDeep = false;
  bool noStack = false;

 private:
  struct Frame {
    bool array;
    int table;         // stack slot of the table
    lua_Integer next;  // arrays: the last index set
  };
  struct Sizes {
    int array = 0;
    int object = 0;
  };
  struct CachedKey {
    rapidjson::SizeType len = ~0u;  // none yet
    char text[kKeyMaxLen];
  };

  // Keeps free stack slots ahead of the pushes, checking only now and then.
  bool Room() {
    if (--m_Room > 0) return true;
    if (!lua_checkstack(L, 64)) {
      noStack = true;
      return false;
    }
    m_Room = 60;
    return true;
  }

  bool Open(bool array) {
    size_t depth = m_Frames.size();
    if (static_cast<int>(depth) >= kJsonMaxDepth) {
      tooDeep = true;
      return false;
    }
    if (!Room()) return false;
    if (m_Sizes.size() <= depth) m_Sizes.resize(depth + 1);
    const Sizes& guess = m_Sizes[depth];
    lua_createtable(L, array ? guess.array : 0, array ? 0 : guess.object);
    lua_pushvalue(L, array ? m_ArrayMeta : m_ObjectMeta);
    lua_setmetatable(L, -2);
    m_Frames.push_back(Frame{array, lua_gettop(L), 0});
    return true;
  }

  bool Close(rapidjson::SizeType count) {
    bool array = m_Frames.back().array;
    m_Frames.pop_back();
    Sizes& s = m_Sizes[m_Frames.size()];
    (array ? s.array : s.object) = static_cast<int>(std::min<rapidjson::SizeType>(count, 1u << 16));
    return Add();
  }

  // Called with a complete value on top (for objects, its key below it).
  bool Add() {
    if (m_Frames.empty()) return true;
    Frame& f = m_Frames.back();
    if (f.array)
      lua_rawseti(L, f.table, ++f.next);
    else
      lua_rawset(L, f.table);
    return true;
  }

  lua_State* L;
  int m_ObjectMeta;
  int m_ArrayMeta;
  int m_KeyBase;
  int m_Room = 0;
  std::vector<Frame> m_Frames;
  std::vector<Sizes> m_Sizes;  // per depth: member count of the last table closed there
  CachedKey m_Keys[kKeySlots];
};

// Decodes `len` bytes; pushes the value (true) or a message (false).
bool DecodeTo(lua_State* L, const char* text, size_t len) {
  int base = lua_gettop(L);
  try {
    if (!lua_checkstack(L, 2 + LuaHandler::kKeySlots)) throw std::runtime_error("out of stack space");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectMeta);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kArrayMeta);
    for (int i = 0; i < LuaHandler::kKeySlots; ++i) lua_pushnil(L);
    // Parsed in place in a copy: strings are unescaped where they stand instead of being copied
    // through the parser's stack. The copy's first NUL ends the text; the padding serves the
    // UTF-8 check.
    constexpr size_t kPad = 4;
    std::unique_ptr<char[]> copy = std::make_unique_for_overwrite<char[]>(len + kPad);
    std::memcpy(copy.get(), text, len);
    std::memset(copy.get() + len, 0, kPad);
    if (IsValidUtf8(copy.get(), copy.get() + len)) {
      LuaHandler fast(L, base + 1, base + 2, base + 3);
      rapidjson::InsituStringStream in(copy.get());
      rapidjson::Reader reader;
      if (reader.Parse<kParseFlagsFast>(in, fast) && !fast.tooDeep && !fast.noStack && in.Tell() == len) {
        lua_replace(L, base + 1);  // the value, above the two metatables and the key slots
        lua_settop(L, base + 1);
        return true;
      }
      lua_settop(L, base + 2 + LuaHandler::kKeySlots);
      std::memcpy(copy.get(), text, len);  // undoes the unescaping done in place
    }
    LuaHandler handler(L, base + 1, base + 2, base + 3);
    rapidjson::InsituStringStream stream(copy.get());
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<kParseFlags>(stream, handler);
    std::string msg;
    if (handler.tooDeep)
      msg = "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels at offset " +
            std::to_string(reader.GetErrorOffset());
    else if (handler.noStack)
      msg = "out of stack space";
    else if (!ok)
      msg = std::string(rapidjson::GetParseError_En(ok.Code())) + " at offset " + std::to_string(ok.Offset());
    else if (stream.Tell() != len)  // an embedded NUL stopped the parser
      msg = "unexpected character after the value at offset " + std::to_string(stream.Tell());
    if (!msg.empty()) {
      lua_settop(L, base);
      lua_pushlstring(L, msg.data(), msg.size());
      return false;
    }
    lua_replace(L, base + 1);  // the value, above the two metatables and the key slots
    lua_settop(L, base + 1);
    return true;
  } catch (const std::exception& e) {
    lua_settop(L, base);
    lua_pushstring(L, e.what());
    return false;
  }
}

int Decode(lua_State* L) {
  size_t len;
  const char* text = luaL_checklstring(L, 1, &len);
  lua_settop(L, 1);
  if (DecodeTo(L, text, len)) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Reads a whole file; pushes its contents (true) or a message (false).
bool ReadFile(lua_State* L, const char* path) {
  try {
    engine::Bytes bytes = engine::ReadFileBytes(path);
    std::string msg;
    if (!bytes) {
      std::error_code ec;
      bool exists = std::filesystem::exists(path, ec);
      msg = std::string("cannot read '") + path + "': " + (exists ? "not readable" : "no such file");
      lua_pushlstring(L, msg.data(), msg.size());
      return false;
    }
    auto v = bytes->view();
    lua_pushlstring(L, v.data(), v.size());
    return true;
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    return false;
  }
}

int Load(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (ReadFile(L, path)) {
    size_t len;
    const char* text = lua_tolstring(L, 2, &len);
    if (DecodeTo(L, text, len)) return 1;
  }
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Writes beside the target and renames over it, so a failed write leaves the old file whole.
bool WriteFile(lua_State* L, const char* path, const std::string& text) {
  try {
    std::filesystem::path target(path);
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error(std::string("cannot write '") + path + "'");
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.flush();
      if (!out) {
        out.close();
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error(std::string("cannot write '") + path + "'");
      }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
      std::filesystem::remove(tmp, ec);
      throw std::runtime_error(std::string("cannot replace '") + path + "': " + ec.message());
    }
    return true;
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    return false;
  }
}

int Dump(lua_State* L) {
  luaL_checkany(L, 1);
  const char* path = luaL_checkstring(L, 2);
  if (!lua_isnoneornil(L, 3)) luaL_checktype(L, 3, LUA_TTABLE);
  EncodeOptions o = ReadOptions(L, 3);
  lua_settop(L, 2);
  int status;  // -1 encoding failed (raises, as encode does), 0 writing failed, 1 written
  {
    std::string text;
    if (!EncodeTo(L, 1, o, &text))
      status = -1;
    else
      status = WriteFile(L, path, text) ? 1 : 0;
  }
  if (status < 0) return lua_error(L);
  if (status == 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

int MakeTyped(lua_State* L, const void* metaKey) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  } else {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, metaKey);
  lua_setmetatable(L, 1);
  return 1;
}
int MakeObject(lua_State* L) {
  return MakeTyped(L, &kObjectMeta);
}
int MakeArray(lua_State* L) {
  return MakeTyped(L, &kArrayMeta);
}
int IsObject(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && JsonType(L, 1) == 'o');
  return 1;
}
int IsArray(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && JsonType(L, 1) == 'a');
  return 1;
}

void MakeMeta(lua_State* L, const void* key, const char* type) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, type);
  lua_setfield(L, -2, "__jsontype");
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

int OpenRapidJson(lua_State* L) {
  MakeMeta(L, &kObjectMeta, "object");
  MakeMeta(L, &kArrayMeta, "array");
  const luaL_Reg functions[] = {
      {"encode", &Encode},     {"decode", &Decode},     {"load", &Load},
      {"dump", &Dump},         {"object", &MakeObject}, {"array", &MakeArray},
      {"isobject", &IsObject}, {"isarray", &IsArray},   {nullptr, nullptr},
  };
  luaL_newlib(L, functions);
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  lua_pushliteral(L, "rapidjson");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, RAPIDJSON_VERSION_STRING);
  lua_setfield(L, -2, "_VERSION");
  return 1;
}

void AddRapidJson(LuaEnv& env) {
  env.AddModule("rapidjson", &OpenRapidJson);
}

}  // namespace shoal::lua
